// Writes documents: one node to a line, indented with tabs, with long attribute lists wrapped.

#include "base/io/file_object.h"
#include "base/text/escapes.h"
#include "base/xml/description.h"

namespace pimora {
namespace {

constexpr int kLineWidth = 80;
constexpr size_t kFlushLength = size_t{16} * 1024;

// Text with a line break is given lines of its own instead of standing between the tags.
bool FitsOnTagLine(const EDescription& child) {
  return child.IsTextRun() &&
         child.GetContents().view().find_first_of(u"\r\n") == std::u16string_view::npos;
}

// `indent` is the nesting depth, or kNoLineBreaks where the text has to stay on the line it is in.
EWideString WithEntities(std::u16string_view text, int indent) {
  EWideString escaped;
  zamEncodeXMLEntities(escaped, text, indent);
  return escaped;
}

}  // namespace

// Gathers whole lines and writes them in batches. Nothing is written after the first failure.
class XMLWriter {
 public:
  XMLWriter(ZAMFileObject& file, XMLMode mode, ZAMTextEncoding encoding)
      : file_(file), mode_(mode), encoding_(encoding) {}

  ZAMError WriteDocument(const EDescription& node, int indent) {
    if (mode_ == XMLMode::kDeclared) WriteDeclaration();
    WriteNode(node, indent);
    Flush();
    return result_;
  }

 private:
  // Being ASCII, it comes out the same in every encoding that has a name here.
  void WriteDeclaration() {
    const char* name = zamGetEncodingName(encoding_);
    pending_ += u"<?xml version=\"1.0\" encoding=\"";
    pending_ += EWideString(name != nullptr ? name : "utf-16") + u"\"?>";
    EndLine();
  }

  // A node that has no tag and is no text, such as a document node, adds no line of its own; its
  // children keep the indentation it was given.
  void WriteNode(const EDescription& node, int indent) {
    if (node.IsComment()) {
      WriteLine(indent, u"<" + node.contents_);
    } else if (node.IsTextRun()) {
      WriteLine(indent, WithEntities(node.contents_, indent));
    } else if (node.tag_.IsEmpty()) {
      WriteChildren(node, indent);
    } else {
      WriteElement(node, indent);
    }
  }

  void WriteChildren(const EDescription& node, int indent) {
    for (const EDescription* child : node.children_) WriteNode(*child, indent);
  }

  void WriteElement(const EDescription& element, int indent) {
    StartLine(indent);
    pending_ += u"<" + element.tag_;
    for (const auto* attribute : element.attributes_) {
      WriteAttribute(attribute->GetTag(), *attribute->GetValue(), indent);
    }

    if (element.children_.IsEmpty()) {
      pending_ += u"/>";
      EndLine();
      return;
    }
    pending_ += u'>';
    // A single short or long run without breaks stays between its tags. Otherwise the children go
    // on lines of their own, which the parser can undo because it drops breaks and indentation.
    if (element.GetElementCount() == 1 && FitsOnTagLine(*element.GetElementAt(0))) {
      pending_ += WithEntities(element.GetElementAt(0)->contents_, kNoLineBreaks);
    } else {
      EndLine();
      WriteChildren(element, indent + 1);
      StartLine(indent);
    }
    pending_ += u"</" + element.tag_ + u'>';
    EndLine();
  }

  void WriteAttribute(const EWideString& name, EWideString value, int indent) {
    if (mode_ == XMLMode::kBackslashes) {
      zamEncodeCEscapes(value);
    } else {
      value = WithEntities(value, kNoLineBreaks);
    }
    const EWideString attribute = u" " + name + u"=\"" + value + u'"';
    // Each tab counts as two columns: once in the length of the line and once in the lowered
    // limit. At indent 3 the limit is 77 with three tabs included, which leaves fewer than 74
    // characters for the tag. Lines break only between attributes, so an overlong value still
    // stays in one piece.
    if (pending_.GetLength() - line_start_ + attribute.GetLength() >= kLineWidth - indent) {
      EndLine();
      StartLine(indent);
      pending_ += u' ';
    }
    pending_ += attribute;
  }

  void WriteLine(int indent, std::u16string_view text) {
    StartLine(indent);
    pending_ += text;
    EndLine();
  }

  void StartLine(int indent) {
    line_start_ = pending_.GetLength();
    for (int i = 0; i < indent; ++i) pending_ += u'\t';
  }

  // A flush happens only after a line break, so a batch never ends inside a surrogate pair, and
  // StartLine sets line_start_ anew before it is used again.
  void EndLine() {
    pending_ += u"\r\n";
    if (pending_.size() >= kFlushLength) Flush();
  }

  void Flush() {
    EString bytes;
    // The first error stays in result_ and blocks both steps in later calls. The pending text is
    // dropped even then, so it cannot pile up.
    if (result_.Succeeded()) result_ = zamEncodeText(bytes, pending_, encoding_);
    if (result_.Succeeded()) result_ = SuccessIf(file_.WriteExactly(bytes.data(), bytes.size()));
    pending_.SetLength(0);
  }

  ZAMFileObject& file_;
  const XMLMode mode_;
  const ZAMTextEncoding encoding_;
  EWideString pending_;
  // Index into pending_, so it means nothing once a flush has emptied the text.
  int line_start_ = 0;
  ZAMError result_;
};

ZAMError EDescription::WriteDescription(ZAMFileObject& file, int indent, XMLMode mode,
                                        ZAMTextEncoding encoding) const {
  return XMLWriter(file, mode, encoding).WriteDocument(*this, indent);
}

}  // namespace pimora
