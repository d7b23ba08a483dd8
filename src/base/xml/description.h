// EDescription: one node of an XML tree, the form of every structured text that the engine reads or
// writes (settings, forms, file lists, protocol messages).
//
// What a node is follows from its fields:
//
//   element    a tag, attributes sorted by name, and children in document order
//   text run   no tag and no children; the text is its contents
//   comment    the tag "!--"; its contents run from the '!' through the '>'
//   container  no tag, with children: the node that a document is read into and written from
//
// Tags are compared ignoring ASCII case, attribute names exactly. Whatever is missing gives the
// caller's default, null or -1. The dialect is a tolerant subset of XML without namespaces, DTDs or
// CDATA, in which line breaks and indentation are not part of the text.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/error.h"
#include "base/ptr_array.h"
#include "base/text/encoding.h"

namespace pimora {

class EStreamBuffer;
class EStreamWideString;
class ZAMFileObject;

// How attribute values are escaped. Text always uses entities.
enum class XMLMode {
  kEntities = 0,     // Reading honours the encoding in an XML declaration.
  kBackslashes = 1,  // Reading looks for no declaration.
  // Written: a declaration, then entities. Read: entities after a declaration, else backslashes.
  kDeclared = 2,
};

class EDescription : public ZAMObject {
  ZAM_CLASS(EDescription, ZAMObject);

  using View = std::u16string_view;

  static constexpr View kCommentTag = u"!--";
  // What GetAttrHex gives for a value without digits.
  static constexpr uint32_t kNoHexValue = 0x80000000;

  EDescription() = default;
  explicit EDescription(View tag) : tag_(tag) {}

  // Copies are deep. The node's own parent is not part of its value.
  EDescription(const EDescription& other) : ZAMObject() { *this = other; }
  EDescription& operator=(const EDescription& other);

  // Takes over the contents and attributes of `other`, and merges each of its children into the
  // first child with the same tag, which is created if need be.
  void Merge(const EDescription& other);

  // Hooks for subclasses: the factory of child nodes, and the parser's complaints.
  virtual std::unique_ptr<EDescription> CreateDescription() const;
  virtual void OnError(View /*message*/) {}
  virtual void OnWarning(View /*message*/) {}

  // Documents. After a syntax error (zamErrGeneral) the part that was read stays in the tree.

  // Consumes the buffer and replaces this node's attributes and children.
  ZAMError ReadDescription(EStreamBuffer& buffer, XMLMode mode = XMLMode::kDeclared,
                           ZAMTextEncoding encoding = ZAMTextEncoding::kShiftJIS);
  // Appends what follows the stream's position, up to this node's end tag. The stream is an
  // EXMLStreamWideString as a rule.
  ZAMError ParseDescription(EStreamWideString& stream, XMLMode mode = XMLMode::kEntities);
  // Writes this node and its subtree, indented with tabs, in lines that end with CR LF.
  ZAMError WriteDescription(ZAMFileObject& file, int indent = 0, XMLMode mode = XMLMode::kDeclared,
                            ZAMTextEncoding encoding = ZAMTextEncoding::kShiftJIS) const;

  // The node itself.

  // Null at the top, and for text runs that were parsed.
  EDescription* GetParent() const { return parent_; }
  const EWideString& GetTagName() const { return tag_; }
  void SetTagName(View tag) { tag_ = tag; }
  bool HasTag(View tag) const { return EqualsNoCase(tag_, tag); }
  const EWideString& GetContents() const { return contents_; }
  void SetContents(View contents) { contents_ = contents; }
  void SetComment(View text);
  bool IsComment() const { return tag_ == kCommentTag; }
  bool IsTextRun() const { return tag_.IsEmpty() && children_.IsEmpty(); }

  // Attributes.

  int GetAttributeCount() const { return attributes_.GetCount(); }
  EWideString GetAttributeNameAt(int index) const;
  EWideString GetAttributeValueAt(int index) const;
  int FindAttribute(View name) const { return attributes_.IndexOfTag(name); }
  void RemoveAttributeAt(int index) { attributes_.DeleteAt(index); }
  void RemoveAttribute(View name) { RemoveAttributeAt(FindAttribute(name)); }
  void RemoveAllAttributes() { attributes_.DeleteAll(); }

  // Numbers are decimal, or carry the suffix H or O; white space inside them is passed over. A
  // digit that does not fit the radix gives the default.
  virtual int32_t GetAttrInteger(View name, int32_t default_value = 0) const;
  virtual double GetAttrReal(View name, double default_value = 0) const;
  // Hexadecimal digits without a suffix.
  virtual uint32_t GetAttrHex(View name, uint32_t default_value = 0) const;
  virtual EWideString GetAttrString(View name, View default_value = {}) const;

  // Decimal from -32768 to 32768, otherwise hexadecimal with the suffix H.
  virtual void SetAttrInteger(View name, int32_t value);
  virtual void SetAttrReal(View name, double value);
  virtual void SetAttrHex(View name, uint32_t value);
  virtual void SetAttrString(View name, View value);

  // Children. An empty tag selects text runs.

  const EOwningPtrArray<EDescription>& GetElements() const { return children_; }
  int GetElementCount() const { return children_.GetCount(); }
  EDescription* GetElementAt(int index) const { return children_.GetAt(index); }

  // The first child from `start` on that has the tag. `next` receives the index after it, or -1.
  int FindElement(int start, View tag) const;
  EDescription* GetElement(int start, View tag, int* next = nullptr) const;
  EDescription* GetElement(View tag) const { return GetElement(0, tag); }
  // The same for a child whose attribute has a given value. An empty `name` or `tag` accepts any.
  EDescription* FindElementWithAttribute(int start, View name, View value, View tag = {},
                                         int* next = nullptr) const;
  EDescription* FindOrCreateElement(int start, View tag);
  EDescription* FindOrCreateElement(View tag) { return FindOrCreateElement(0, tag); }

  // Each returns the child, which this node now owns.
  EDescription* AddElement(std::unique_ptr<EDescription> child);
  EDescription* AddElement(View tag);
  EDescription* InsertElement(int index, std::unique_ptr<EDescription> child);

  // The child keeps this node as its parent until it is added elsewhere.
  std::unique_ptr<EDescription> DetachElementAt(int index) { return children_.DetachAt(index); }
  void DeleteElementAt(int index) { children_.DeleteAt(index); }
  void DeleteAllElements() { children_.DeleteAll(); }

  // The text run that opens the child with `tag`, or this node when `tag` is empty. Setting creates
  // both as needed, and fails when something other than text comes first.
  EWideString GetElementText(View tag = {}, View default_value = {}) const;
  ZAMError SetElementText(View tag, View text);

  // Whether `x` belongs after `y`. This one orders by an attribute, with the nodes that lack it
  // last, or without one by tag. When `tag` is given, nodes with other tags have no order.
  static bool CompareElements(const EDescription& x, const EDescription& y, View tag,
                              View attribute);
  using Comparator = decltype(&CompareElements);
  // Returns the number of children.
  int SortElements(View tag = {}, View attribute = {}, Comparator comparator = nullptr);

  // Settings, addressed by a path of tags such as "config\window" and a name. A short value on one
  // line is kept as an attribute and any other as the text of a child; readers accept both.

  const EDescription* FindPath(View path) const;
  EDescription* FindPath(View path);
  EDescription* FindOrCreatePath(View path);

  EWideString GetValueString(View path, View name, View default_value = {}) const;
  int32_t GetValueInteger(View path, View name, int32_t default_value = 0) const;
  double GetValueReal(View path, View name, double default_value = 0) const;
  // Appends to `buffer`; fails for malformed Base64.
  ZAMError GetValueBinary(EStreamBuffer& buffer, View path, View name) const;

  void SetValueString(View path, View name, View text);
  void SetValueInteger(View path, View name, int32_t value);
  void SetValueReal(View path, View name, double value);
  void SetValueBinary(View path, View name, const void* data, size_t size);

 private:
  friend class XMLParser;
  friend class XMLWriter;

  void RemoveValueElement(View name);

  EDescription* parent_ = nullptr;
  EWideString tag_;
  EWideString contents_;
  ETaggedArray<EWideString> attributes_;  // No value is null.
  EOwningPtrArray<EDescription> children_;
};

}  // namespace pimora
