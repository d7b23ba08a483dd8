// The tree itself: copying, attributes as text, children and paths.

#include "base/xml/description.h"

namespace pimora {
namespace {

// Removes and returns the first tag of `path`; empty when none is left.
std::u16string_view TakePathStep(std::u16string_view& path) {
  while (path.starts_with(u'\\')) path.remove_prefix(1);
  // Without a further backslash, find() gives npos and the step is the whole rest.
  // "\config\\window" gives "config", then "window", then an empty step, because the loop above
  // skips runs of backslashes.
  const std::u16string_view step = path.substr(0, path.find(u'\\'));
  path.remove_prefix(step.size());
  return step;
}

// Stops at the first null from GetElementAt(), which marks the end of the children.
template <class Predicate>
int FindChild(const EDescription& node, int start, Predicate accepts) {
  for (int i = start; const EDescription* child = node.GetElementAt(i); ++i) {
    if (accepts(*child)) return i;
  }
  return -1;
}

// A match at 2 sets `*next` to 3, ready to be the next `start`. No match sets it to -1 and relies
// on GetElementAt(-1) being null.
EDescription* ChildAndNextIndex(const EDescription& node, int index, int* next) {
  if (next != nullptr) *next = index < 0 ? -1 : index + 1;
  return node.GetElementAt(index);
}

}  // namespace

std::unique_ptr<EDescription> EDescription::CreateDescription() const {
  return std::make_unique<EDescription>();
}

EDescription& EDescription::operator=(const EDescription& other) {
  if (this == &other) return *this;

  // `other` may lie inside this tree, so the old children go last.
  ETaggedArray<EWideString> attributes;
  for (const auto* attribute : other.attributes_) {
    attributes.SetByTag(*attribute, std::make_unique<EWideString>(*attribute->GetValue()));
  }
  EOwningPtrArray<EDescription> children;
  for (const EDescription* original : other.children_) {
    // The factory is this node's own, so the copies are of its kind and not of the original's.
    // When called from the copy constructor it is the base version, as virtual calls there do not
    // reach subclasses.
    std::unique_ptr<EDescription> child = CreateDescription();
    *child = *original;
    // Assignment leaves parent_ alone, so the link has to be made here.
    child->parent_ = this;
    children.Add(std::move(child));
  }
  tag_ = other.tag_;
  contents_ = other.contents_;
  attributes_ = std::move(attributes);
  children_ = std::move(children);
  return *this;
}

void EDescription::Merge(const EDescription& other) {
  if (this == &other) return;
  contents_ = other.contents_;
  for (const auto* attribute : other.attributes_) SetAttrString(*attribute, *attribute->GetValue());
  for (int i = 0; const EDescription* child = other.GetElementAt(i); ++i) {
    // Children of `other` that share a tag all end up in one child here: items with id 1 and id 2
    // leave a single item with id 2.
    FindOrCreateElement(child->tag_)->Merge(*child);
  }
}

void EDescription::SetComment(View text) {
  // "note" becomes "!--note-->"; the opening '<' is not part of the contents.
  contents_ = EWideString(kCommentTag) + text + u"-->";
  tag_ = kCommentTag;
}

// Attributes

EWideString EDescription::GetAttributeNameAt(int index) const {
  const auto* attribute = attributes_.GetAt(index);
  return attribute != nullptr ? attribute->GetTag() : EWideString();
}

EWideString EDescription::GetAttributeValueAt(int index) const {
  const auto* attribute = attributes_.GetAt(index);
  return attribute != nullptr ? *attribute->GetValue() : EWideString();
}

EWideString EDescription::GetAttrString(View name, View default_value) const {
  // An attribute that is present but empty gives the empty text, not the default.
  const EWideString* value = attributes_.FindTag(name);
  return value != nullptr ? value->view() : default_value;
}

void EDescription::SetAttrString(View name, View value) {
  attributes_.SetByTag(name, std::make_unique<EWideString>(value));
}

// Children

int EDescription::FindElement(int start, View tag) const {
  return FindChild(*this, start, [tag](const EDescription& child) { return child.HasTag(tag); });
}

EDescription* EDescription::GetElement(int start, View tag, int* next) const {
  return ChildAndNextIndex(*this, FindElement(start, tag), next);
}

EDescription* EDescription::FindElementWithAttribute(int start, View name, View value, View tag,
                                                     int* next) const {
  const int index = FindChild(*this, start, [&](const EDescription& child) {
    // A missing attribute reads as empty, so an empty `value` also accepts children that lack
    // `name`.
    return (tag.empty() || child.HasTag(tag)) &&
           (name.empty() || child.GetAttrString(name) == value);
  });
  return ChildAndNextIndex(*this, index, next);
}

EDescription* EDescription::FindOrCreateElement(int start, View tag) {
  EDescription* child = GetElement(start, tag);
  // The search begins at `start` but a new child goes to the end, so a match before `start` does
  // not prevent a second child with that tag.
  return child != nullptr ? child : AddElement(tag);
}

EDescription* EDescription::AddElement(std::unique_ptr<EDescription> child) {
  return InsertElement(GetElementCount(), std::move(child));
}

EDescription* EDescription::AddElement(View tag) {
  EDescription* child = AddElement(CreateDescription());
  child->tag_ = tag;
  return child;
}

// An index out of range is clamped: -1 inserts at the front, and one past the count appends.
// `child` must not be null.
EDescription* EDescription::InsertElement(int index, std::unique_ptr<EDescription> child) {
  EDescription* inserted = child.get();
  inserted->parent_ = this;
  children_.InsertAt(std::clamp(index, 0, GetElementCount()), std::move(child));
  return inserted;
}

EWideString EDescription::GetElementText(View tag, View default_value) const {
  const EDescription* node = tag.empty() ? this : GetElement(tag);
  const EDescription* first = node != nullptr ? node->GetElementAt(0) : nullptr;
  // Only the first child counts: text that follows another element gives the default.
  return first != nullptr && first->IsTextRun() ? first->contents_.view() : default_value;
}

ZAMError EDescription::SetElementText(View tag, View text) {
  EDescription* node = tag.empty() ? this : FindOrCreateElement(tag);
  // An untagged child without children is a text run, so a node that was empty always passes the
  // check below. Failure is therefore possible only for a node that already had children, and
  // changes nothing.
  EDescription* first = node->children_.IsEmpty() ? node->AddElement(u"") : node->GetElementAt(0);
  if (!first->IsTextRun()) return zamErrGeneral;
  first->contents_ = text;
  return zamErrSuccess;
}

bool EDescription::CompareElements(const EDescription& x, const EDescription& y, View tag,
                                   View attribute) {
  if (!tag.empty() && (x.tag_ != tag || y.tag_ != tag)) return false;
  if (attribute.empty()) return x.tag_ > y.tag_;
  const EWideString* x_value = x.attributes_.FindTag(attribute);
  const EWideString* y_value = y.attributes_.FindTag(attribute);
  // Values compare as text, so "10" comes before "9". Equal values, or two missing ones, give
  // false and have no order.
  return y_value != nullptr && (x_value == nullptr || *x_value > *y_value);
}

int EDescription::SortElements(View tag, View attribute, Comparator comparator) {
  // A selection sort, because the order may be partial: nodes outside it must stay where they are.
  if (comparator == nullptr) comparator = CompareElements;
  const int count = GetElementCount();
  for (int place = 0; place < count; ++place) {
    int least = place;
    for (int i = place + 1; i < count; ++i) {
      // With tag "item" and attribute "id", the children item 2, note, item 1 become item 1, note,
      // item 2: the note compares false with both and is never chosen. Swapping can reverse nodes
      // that compare equal, so their order is not kept.
      if (comparator(*GetElementAt(least), *GetElementAt(i), tag, attribute)) least = i;
    }
    children_.Swap(place, least);
  }
  return count;
}

// Paths

const EDescription* EDescription::FindPath(View path) const {
  const EDescription* node = this;
  // An empty path gives this node. Each step takes the first child with the tag and never tries a
  // later one, so "a\b" fails if the first "a" has no "b", even when a second "a" does.
  for (View step; node != nullptr && !(step = TakePathStep(path)).empty();) {
    node = node->GetElement(step);
  }
  return node;
}

EDescription* EDescription::FindPath(View path) {
  // as_const selects the const overload; without it this would call itself for ever. The cast is
  // allowed because this node is not const.
  return const_cast<EDescription*>(std::as_const(*this).FindPath(path));
}

EDescription* EDescription::FindOrCreatePath(View path) {
  EDescription* node = this;
  // Once a step is missing, it and all later ones are created, each as the last child of the node
  // before.
  for (View step; !(step = TakePathStep(path)).empty();) node = node->FindOrCreateElement(step);
  return node;
}

}  // namespace pimora
