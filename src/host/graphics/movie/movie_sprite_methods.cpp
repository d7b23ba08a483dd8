// MovieSprite as a script value.

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "host/graphics/movie/movie_sprite.h"
#include "script/object/method_table.h"

namespace pimora {
namespace {

// Hands OpenMovie the context of this call, as Load does with its own context when it reopens a
// saved movie.
ZAMError Open(RTMMovieSprite& movie, MethodCall& call, std::u16string name) {
  return call.ReturnResult(movie.OpenMovie(name, &call.Context()));
}

ZAMError Close(RTMMovieSprite& movie, MethodCall& call) {
  movie.CloseMovie();
  return call.Return();
}

ZAMError Start(RTMMovieSprite& movie, MethodCall& call, uint32_t flags,
               std::optional<int32_t> group) {
  // Without a group the movie gets kNotPlaying, the same value that CommitAllReference passes when
  // it resumes a movie after a load.
  return call.ReturnResult(movie.PlayMovie(flags, group.value_or(RTMResource::kNotPlaying)));
}

ZAMError Halt(RTMMovieSprite& movie, MethodCall& call) {
  movie.StopMovie();
  return call.Return();
}

ZAMError Seek(RTMMovieSprite& movie, MethodCall& call, uint32_t frame) {
  return call.Return(movie.SeekFrame(frame).Code());
}

// The getter is a template argument, so Report<&X> is a function of its own for each getter, and
// the table below can name it as it names the others.
template <auto kGetter>
ZAMError Report(RTMMovieSprite& movie, MethodCall& call) {
  return call.Return((movie.*kGetter)());
}

}  // namespace

const MethodTable& RTMMovieSprite::Methods() {
  // Built at the first call and shared by all sprites after that. The counts include the sprite
  // itself: OpenMovie takes 2, the sprite and a name, and PlayMovie takes 1 to 3.
  static const MethodTable table(
      {
          Method<Open>(u"OpenMovie", 2),
          Method<Close>(u"CloseMovie", 1),
          Method<Start>(u"PlayMovie", 1, 3),
          Method<Halt>(u"StopMovie", 1),
          Method<Report<&RTMMovieSprite::IsMoviePlaying>>(u"IsMoviePlaying", 1),
          Method<Seek>(u"SeekFrame", 1, 2),
          Method<Report<&RTMMovieSprite::GetCurrentFrame>>(u"GetCurrentFrame", 1),
          Method<Report<&RTMMovieSprite::GetTotalFrame>>(u"GetTotalFrame", 1),
          Method<Report<&RTMMovieSprite::GetTotalTime>>(u"GetTotalTime", 1),
      },
      {.bad_index = u"定義されていない MovieSprite 型のメンバ関数を呼び出しています。"},
      RTMSprite::Methods(), MethodOrder::kOwnFirst);
  return table;
}

RTMObject* RTMMovieSprite::CastByTypeName(std::u16string_view type_name) {
  return type_name == kTypeName ? this : RTMSprite::CastByTypeName(type_name);
}

// The copy is a new sprite; neither the open movie nor its name passes to it.
ValuePtr RTMMovieSprite::Duplicate() { return std::make_unique<RTMMovieSprite>(); }

// Load reads these fields back in the same order: the Sprite's payload, the name, the state, the
// frame and one spare word.
ZAMError RTMMovieSprite::Save(ZAMFileObject& file, RTMValueContext& context) {
  RETURN_IF_ERROR(RTMSprite::Save(file, context));
  RETURN_IF_ERROR(RTMString(name_).Save(file, context));
  BinaryWriter out(file);
  out.WriteI32(static_cast<int32_t>(GetState()));
  // The frame is asked for when there is a player; otherwise kNoFrame is stored.
  out.WriteI32(player_ ? GetCurrentFrame() : kNoFrame);
  out.WriteI32(0);  // Reserved.
  return out.Result();
}

// A movie that is no longer there leaves the sprite empty, which is no reason to lose the game.
ZAMError RTMMovieSprite::Load(ZAMFileObject& file, RTMValueContext& context) {
  // Everything left from before goes first. Were the restored fields not reset, a load that ends
  // without a movie would let CommitAllReference act on an old frame or state.
  CloseMovie();
  restored_state_ = State::kClosed;
  restored_frame_ = kNoFrame;
  RETURN_IF_ERROR(RTMSprite::Load(file, context));
  RTMString name;
  RETURN_IF_ERROR(name.Load(file, context));

  BinaryReader in(file);
  const auto state = static_cast<State>(in.ReadI32());
  const int32_t frame = in.ReadI32();
  in.Skip(sizeof(int32_t));
  // Checked before the movie is opened, so a file that ends early gives an error and its state and
  // frame are not used.
  RETURN_IF_ERROR(in.Result());

  if (!name.View().empty() && OpenMovie(name.View(), &context).Succeeded()) {
    restored_state_ = state;
    restored_frame_ = frame;
  }
  return zamErrSuccess;
}

ZAMError RTMMovieSprite::CommitAllReference(RTMValueContext& context) {
  RETURN_IF_ERROR(RTMSprite::CommitAllReference(context));
  // Taking the values with std::exchange clears them, so a second commit neither seeks nor plays
  // again. The seek comes before the play, so that playing goes on from the saved frame. A failure
  // of either is ignored and does not fail the load.
  const int32_t frame = std::exchange(restored_frame_, kNoFrame);
  if (frame >= 0) SeekFrame(frame).Ignore();
  if (std::exchange(restored_state_, State::kClosed) == State::kPlaying) {
    PlayMovie(play_flags_, kNotPlaying).Ignore();
  }
  return zamErrSuccess;
}

}  // namespace pimora
