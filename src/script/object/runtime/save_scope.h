// A Reference is saved as the path to its referent, so saving needs to know which container holds
// each value. Values do not track that. Instead PrepareSave walks the containers and notes it here,
// and the notes last only as long as the outermost SaveScope on this thread: a value that has since
// moved or died can never be looked up.
//
// Whatever saves or dumps opens a scope for itself. Open one around a series of such calls to
// share one walk among them, and change no container meanwhile.
//
// A value saved alone comes back without the stack and the tables around it, so the paths of the
// References that lead into it start from the value itself: the outermost scope notes which it is.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace pimora {

class RTMObject;
class RTMValueContext;

class SaveScope {
 public:
  struct Place {
    RTMObject* owner = nullptr;
    int32_t index = 0;
  };

  SaveScope();
  SaveScope(const SaveScope&) = delete;
  SaveScope& operator=(const SaveScope&) = delete;
  ~SaveScope();

  // Calls object.PrepareSave(), at most once per outermost scope.
  void Prepare(RTMObject& object);
  // Prepares a value that is saved on its own, unless it is part of a larger save.
  void PrepareSavedValue(RTMObject& value);
  // Notes where `member` is stored, and prepares it.
  void PrepareMember(RTMObject& member, Place place);

  std::optional<Place> FindPlace(const RTMObject& object) const;
  size_t PlaceCount() const;
  // The value saved alone in this scope, if any.
  const RTMObject* SavedValue() const;

 private:
  struct Notes;

  static thread_local Notes* notes_;
  const std::unique_ptr<Notes> own_notes_;  // In the outermost scope only.
};

}  // namespace pimora
