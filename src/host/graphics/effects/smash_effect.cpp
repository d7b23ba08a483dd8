/*
 * Cuts the image into pieces once, in the constructor, and then works out their state anew for
 * each degree. Cut and AddPiece fill pieces_, Launch gives each piece its velocity, spin and
 * delay, and SetDegree runs Move and Dissolve to prepare what Draw shows. Random numbers are drawn
 * only in Launch, so a degree puts the pieces in the same places whenever it comes back. Whether
 * there is a shape decides how they vanish: with one, each piece has a picture of its own to
 * dissolve, and without one Draw fades them all alike.
 */
#include "host/graphics/effects/smash_effect.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/math/rounding.h"
#include "engine/render3d/render_context.h"
#include "image/raster/image_filters.h"
#include "platform/threads/clock.h"

namespace pimora {
namespace {

// Odd, which together with the factor 5 in NextRandom lets the 32-bit state take every value
// before it repeats.
constexpr uint32_t kRandomIncrement = 1990322289;
// The nMeshDivision that makes Cut advance by half a piece and shift the rows.
constexpr int32_t kBrickPattern = 1;
constexpr float kUpright = 90;

// Falls back to the plain view when there is no shape, or when the dissolved picture could not be
// made.
const PIXImageBuffer* ShownImage(const SmashEffect::Piece& piece) {
  return piece.dissolved ? piece.dissolved.get() : piece.view.get();
}

// How many seconds' worth of its starting velocity a piece has covered, when it loses the fraction
// `deceleration` of its speed in each second, a hundredth of a second at a time.
double DistanceFactor(double seconds, double deceleration) {
  // Without deceleration the factor is simply the time. This also spares the formula below a
  // division by zero.
  if (seconds <= 0 || deceleration == 0) return seconds;
  const double kept = 1 - deceleration;
  // A deceleration below 0 or above 1 gives no travel from the velocity at all; gravity still acts
  // in Move.
  if (kept >= 1 || kept < 0) return 0;
  // The sum of a geometric series of steps of 0.01 seconds. A deceleration of 0.5 gives 0.5 /
  // 0.69, about 0.72, after one second.
  return (1 - std::pow(kept, seconds)) / ((1 - std::pow(kept, 0.01)) * 100);
}

E3DMatrix RotationBy(const E3DVector& degrees) {
  const auto sine = [](float angle) {
    return static_cast<float>(std::sin(angle * (std::numbers::pi / 180)));
  };
  const auto cosine = [](float angle) {
    return static_cast<float>(std::cos(angle * (std::numbers::pi / 180)));
  };
  // Turns about different axes do not commute, so another order would change the pose of a piece
  // that spins about more than one.
  E3DMatrix matrix;
  matrix.RotateZ(sine(degrees.z), cosine(degrees.z));
  matrix.RotateX(sine(degrees.x), cosine(degrees.x));
  matrix.RotateY(sine(degrees.y), cosine(degrees.y));
  return matrix;
}

}  // namespace

SmashEffect::SmashEffect(const ESpriteServer& sprite, const EffectParam& param, ImageRef shape)
    : ImageEffect(sprite, param), shape_(std::move(shape)), random_(platform::TickCount()) {
  const PIXImageBuffer* const image = sprite.GetImage();
  // With no image there are no pieces, and the later calls have nothing to loop over.
  if (image == nullptr) return;
  Cut(*image);
  const Point origin = Point{image->width / 2, image->height / 2} + param.ptSmashPoint;
  for (Piece& piece : pieces_) {
    Launch(piece, {static_cast<float>(origin.x), static_cast<float>(origin.y), 0});
  }
  // Sets the places and fills the dissolved pictures, which Launch leaves untouched.
  SetDegree(0);
}

// Cutting

void SmashEffect::Cut(const PIXImageBuffer& image) {
  const Size size = shape_ ? shape_->Dimensions() : Size{param_.nMeshSize, param_.nMeshSize};
  // A size of zero would keep the loops below from ever advancing.
  if (size.IsEmpty()) return;
  // In the brick pattern, pieces of 32 by 32 start every 16 rows, and the offset alternates
  // between 0 and 16. The minimum of 1 keeps a piece one pixel high from stopping the loop.
  // Otherwise the offset returns to 0 after each row.
  const Size step = param_.nMeshDivision == kBrickPattern
                        ? Size{std::max(size.width / 2, 1), std::max(size.height / 2, 1)}
                        : size;

  int64_t offset = 0;
  for (int64_t y = 0; y < image.height; y += step.height) {
    if (y + size.height > image.height && offset != 0) break;
    for (int64_t x = offset; x < image.width; x += size.width) {
      const Point corner = {static_cast<int32_t>(x), static_cast<int32_t>(y)};
      // Pieces at the right and lower edges are clipped to the image, so they can be smaller than
      // the rest.
      AddPiece(image, Rect::At(corner, size).Intersection(image.Bounds()));
    }
    offset += step.width;
    if (offset >= size.width) offset = 0;
  }
}

void SmashEffect::AddPiece(const PIXImageBuffer& image, const Rect& rect) {
  Piece piece;
  piece.view = CreateImageBufferReference(image, &rect);
  if (!piece.view) return;
  if (shape_) piece.dissolved = CreateImageBuffer(kImageRgba, rect.Width(), rect.Height(), 32);
  // Halves are rounded down. Drawing turns the piece about this point, and `rest` is the same
  // point in the image's coordinates.
  piece.half_size = {(rect.right - rect.left) / 2, (rect.bottom - rect.top) / 2};
  const Point middle = rect.Corner() + piece.half_size;
  piece.rest = {static_cast<float>(middle.x), static_cast<float>(middle.y), 0};
  pieces_.push_back(std::move(piece));
}

// The push gives a speed of (1 / sqrt(distance) + 1) * rSmashPower: with a power of 100 it is 150
// at distance 4 and 110 at distance 100. The delay grows with the distance, so the break spreads
// outwards from the origin.
void SmashEffect::Launch(Piece& piece, const E3DVector& origin) {
  const E3DVector outward = piece.rest - origin;
  const double distance = GetVectorLength(outward);
  // The piece at the very origin has no direction to be pushed in.
  const double push =
      distance > 0 ? (1 / std::sqrt(distance) + 1) * param_.rSmashPower / distance : 0;
  piece.velocity = outward * static_cast<float>(push) + param_.vVelocity;
  piece.delay = RoundDoubleToInt(param_.rSmashDelay * distance);
  piece.spin = param_.vRevSpeed;

  piece.velocity.x += NextRandom() * param_.rRandomPower;
  piece.velocity.y += NextRandom() * param_.rRandomPower;
  // A flat piece shows neither depth nor turns about x and y, so only 3D draws random numbers for
  // them.
  if (Is3D()) piece.velocity.z += NextRandom() * param_.rRandomPower;
  piece.spin.z += NextRandom() * param_.vRevRandom.z;
  if (Is3D()) {
    piece.spin.x += NextRandom() * param_.vRevRandom.x;
    piece.spin.y += NextRandom() * param_.vRevRandom.y;
  }
}

// From -1 up to 1.
float SmashEffect::NextRandom() {
  // The unsigned state wraps round by design. The upper 16 bits are used because the low ones of
  // such a generator repeat after a short while. An upper half of 2500 gives 500 - 1000, so -0.5.
  random_ = random_ * 5 + kRandomIncrement;
  return static_cast<float>(static_cast<int32_t>((random_ >> 16) % 2000) - 1000) / 1000;
}

// Flying

void SmashEffect::SetDegree(int32_t degree) {
  // Despite its name, nMilliSecPerDegree is the time of the whole run up to kFullDegree: 2000 at
  // degree 64 gives 500 milliseconds.
  const int64_t time = int64_t{param_.nMilliSecPerDegree} * degree / kFullDegree;
  for (Piece& piece : pieces_) {
    Move(piece, time);
    if (piece.dissolved) Dissolve(piece, degree);
  }
}

void SmashEffect::Move(Piece& piece, int64_t time) const {
  // Until its delay is over, a piece has 0 seconds behind it and stays at `rest`.
  const double seconds = static_cast<double>(std::max<int64_t>(time - piece.delay, 0)) / 1000;
  const auto travel = static_cast<float>(DistanceFactor(seconds, param_.rDeceleration));
  // Deceleration slows only the velocity. The fall grows with the square of the time, and the spin
  // stays even.
  piece.position = piece.rest + piece.velocity * travel +
                   param_.vGravity * static_cast<float>(seconds * seconds);
  piece.angles = piece.spin * static_cast<float>(seconds);
}

void SmashEffect::Dissolve(Piece& piece, int32_t degree) const {
  int64_t own_degree = degree;
  if (param_.nMilliSecPerDegree != 0) {
    // The delay in degrees: 500 of 2000 milliseconds are 64 degrees, by which this piece lags
    // behind.
    own_degree -= int64_t{piece.delay} * kFullDegree / param_.nMilliSecPerDegree;
  }
  const int64_t remaining = kFullDegree - std::clamp<int64_t>(own_degree, 0, kFullDegree);
  // Quick at first and slow towards the end: degree 128 gives 256 - 64 = 192. The threshold falls
  // from kFullDegree to -kFullDegree * range; with a range of 1 it is 256 - 192 * 2 = -128 here.
  const int64_t progress = kFullDegree - remaining * remaining / kFullDegree;
  const int64_t range = param_.nAlphaRange;
  const int32_t threshold = SaturateCoordinate(kFullDegree - progress * (range + 1));

  const ZAMError result =
      MergeAlphaChannel(*piece.dissolved, piece.view.get(), shape_.get(),
                        kAlphaPremultiplied | kAlphaMaskOffset | kAlphaMaskScale, threshold,
                        SaturateCoordinate(range * 16));
  // The piece is shown whole from its view from now on, and SetDegree no longer tries to dissolve
  // it.
  if (result.Failed()) piece.dissolved = nullptr;
}

// Drawing

void SmashEffect::Draw(OXN_RENDER_CONTEXT& target, const PIXImageBuffer&, int32_t degree) {
  // With a shape the pieces already carry their own alpha, so fading them as well would make them
  // vanish twice over.
  const uint32_t transparency = shape_ ? 0 : FadeAt(degree);
  if (transparency >= kInvisible) return;
  for (const Piece& piece : pieces_) {
    if (Is3D()) {
      DrawInSpace(target, piece, transparency);
    } else {
      DrawFlat(target, piece, transparency);
    }
  }
}

void SmashEffect::DrawFlat(OXN_RENDER_CONTEXT& target, const Piece& piece,
                           uint32_t transparency) const {
  // Pieces fly in the image's own coordinates; the sprite's place puts them where it stands.
  Point corner = FlatRectangle().Corner() +
                 Point{RoundFloatToInt(piece.position.x), RoundFloatToInt(piece.position.y)};
  const AffineAxes axes =
      ComputeAffineAxes(corner, &piece.half_size, 1, 1, piece.angles.z, kUpright);
  // FlatRectangle has already turned a fixed-point position into pixels, so that flag must go, or
  // the corner would be read as a fraction of itself.
  target.GetDrawContext().DrawImage(
      {.flags = sprite_.GetParameter().nFlags & ~(kSpriteOwnFlags | kDrawFixedPoint),
       .x = corner.x,
       .y = corner.y,
       .image = ShownImage(piece),
       .transparency = transparency,
       .matrix = &axes});
}

void SmashEffect::DrawInSpace(OXN_RENDER_CONTEXT& target, const Piece& piece,
                              uint32_t transparency) const {
  const SpriteParam& placement = sprite_.GetParameter();
  const Point corner = FlatRectangle().Corner();
  const E3DVector place = {static_cast<float>(corner.x), static_cast<float>(corner.y),
                           target.GetView().scale};
  const E3DMatrix rotation = RotationBy(piece.angles);
  const ImagePolygon polygon = {
      .flags = (placement.nFlags & kImagePolygonUseDepth) | kImagePolygonInImageSpace,
      .transparency = transparency,
      .colors = {placement.rgbLightColor, placement.rgbDimColor},
      .image = ShownImage(piece),
      .translation = piece.position + place,
      .anchor = {static_cast<float>(piece.half_size.x), static_cast<float>(piece.half_size.y)},
      .matrix = &rotation};
  // A piece that cannot be drawn is passed over, and the others still appear.
  if (target.DrawImagePolygon(polygon).Succeeded()) target.DrawPrimitive().Ignore();
}

}  // namespace pimora
