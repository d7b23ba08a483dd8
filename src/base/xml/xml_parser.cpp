// Reads documents in one forward pass, with one recursive call for each element.
//
// An element in which an error occurs is still read to its end tag; then every enclosing level
// gives up at once.

#include "base/io/stream_buffer.h"
#include "base/text/escapes.h"
#include "base/xml/description.h"
#include "base/xml/xml_stream.h"

namespace pimora {
namespace {

// Keeps the parser, and everything that later walks the tree, well inside a thread's stack.
constexpr int kMaxDepth = 500;

constexpr std::string_view kDeclarationStart = "<?xml";
constexpr std::string_view kDeclarationEnd = "?>";

// What follows an attribute's '='.
EWideString ReadRawValue(EStreamWideString& stream, XMLMode mode) {
  if (stream.AcceptChar(u"\"") == 0) return stream.GetWord();
  return stream.GetStringUntil(u'"', static_cast<int>(mode));
}

ZAMTextEncoding DeclaredEncoding(std::string_view document, ZAMTextEncoding encoding) {
  document.remove_prefix(kDeclarationStart.size());
  const size_t end = document.find(kDeclarationEnd);
  // A declaration that is never closed says nothing reliable, so the caller's encoding stands.
  if (end == std::string_view::npos) return encoding;

  EXMLStreamWideString declaration(document.substr(0, end));
  // Reads name and value pairs until a token has no '=' after it, which is also how the end of the
  // declaration shows. If the encoding is given twice, the last one counts.
  for (;;) {
    const EWideString name = declaration.GetToken();
    if (declaration.AcceptChar(u"=") == 0) return encoding;
    const EWideString value = ReadRawValue(declaration, XMLMode::kEntities);
    if (name == u"encoding") encoding = zamGetEncodingIndex(value);
  }
}

}  // namespace

// Parses the content of one node.
class XMLParser {
 public:
  XMLParser(EDescription& node, EStreamWideString& stream, XMLMode mode, int depth)
      : node_(node), stream_(stream), mode_(mode), depth_(depth) {}

  ZAMError Parse() {
    // The document node has depth 0, so elements may nest 500 deep. The parser for level 501
    // reports the error, and its failure ends the levels above it.
    if (depth_ > kMaxDepth) {
      ReportError(u"タグの入れ子が深すぎます。");
      return result_;
    }
    while (!is_done_ && !stream_.AtEnd()) {
      const char16_t ch = stream_.PeekChar();
      stream_.Advance();
      if (ch == u'<') {
        // Stores the text before the markup is read, so that text and elements become children in
        // document order.
        EndTextRun();
        ParseMarkup();
      } else if (ch == u'&') {
        ParseEntity();
        // A decoded character counts as visible even if it is a blank, so blanks after it on the
        // line are kept.
        line_has_content_ = true;
      } else {
        AddTextCharacter(ch);
      }
    }
    // The stream can end without an end tag, as it does for the document node, and text may still
    // be pending then.
    EndTextRun();
    return result_;
  }

 private:
  enum class TagForm { kOpen, kEmpty };

  bool Accept(char16_t ch) {
    if (stream_.IsEndOfStream() || stream_.PeekChar() != ch) return false;
    stream_.Advance();
    return true;
  }

  // Only records the failure. The loop in Parse goes on, and nothing later sets result_ back to
  // success.
  void ReportError(std::u16string_view message) {
    node_.OnError(message);
    result_ = zamErrGeneral;
  }

  // Line breaks and indentation are layout; blanks count only after something visible.
  void AddTextCharacter(char16_t ch) {
    // Line breaks are dropped and not turned into blanks: "a b", a break, a tab and "c d" become
    // "a bc d". Blanks at the end of a line are kept, since the line has content by then.
    if (ch != u' ' && ch != u'\t') line_has_content_ = !IsWhiteSpace(ch);
    if (line_has_content_) text_ += ch;
  }

  // An empty run adds no child, so an element with nothing but layout between its tags stays
  // childless.
  void EndTextRun() {
    if (text_.IsEmpty()) return;
    std::unique_ptr<EDescription> run = node_.CreateDescription();
    run->contents_ = text_;
    node_.children_.Add(std::move(run));
    text_.SetLength(0);
  }

  void ParseEntity() {
    if (Accept(u'#')) {
      ParseCharacterReference();
      return;
    }
    const EWideString name = stream_.GetToken();
    // A known name without its semicolon is still decoded, and an unknown one goes back into the
    // text with its '&'. Both cases only warn and do not fail the parse.
    if (const char16_t character = FindXMLEntity(name)) {
      text_ += character;
      if (!Accept(u';'))
        node_.OnWarning(u"特殊文字の終端はセミコロンで終わらなければなりません。\n");
    } else {
      node_.OnWarning(u"& 記号は &amp; と記述しなければなりません。\n");
      text_ += u"&" + name;
    }
  }

  void ParseCharacterReference() {
    const int radix = stream_.GetNumberRadix();
    if (radix == EStreamWideString::kNoNumber) {
      node_.OnWarning(u"&#xxx; 構文で文字コードの指定が不正です。\n");
      // The two characters already consumed are put back as text; whatever follows is then read as
      // ordinary content.
      text_ += u"&#";
      return;
    }
    text_ += static_cast<char16_t>(stream_.GetInteger(radix));
    if (!Accept(u';')) node_.OnWarning(u"&#xxx; 構文がセミコロンで閉じられていません。\n");
  }

  // What follows a '<'.
  void ParseMarkup() {
    if (Accept(u'/')) {
      ParseEndTag();
    } else if (stream_.GetRest().starts_with(EDescription::kCommentTag)) {
      ParseComment();
    } else if (Accept(u'!') || Accept(u'?')) {
      // Document types and processing instructions are dropped here, and so is the XML
      // declaration, which ReadDescription leaves in the stream.
      stream_.SkipToChar(u'>');
      stream_.Advance();
    } else if (!Accept(u'>')) {
      ParseElement();
    }
  }

  void ParseEndTag() {
    const EWideString name = stream_.GetToken();
    if (node_.HasTag(name)) {
      if (!Accept(u'>')) ReportError(u"</" + name + u"> の閉じ括弧がありません。");
      is_done_ = true;
    } else {
      ReportError(u"</" + name + u"> に対応するタグがありません。");
      stream_.SkipToChar(u'>');
    }
  }

  void ParseComment() {
    constexpr std::u16string_view kCommentEnd = u"-->";
    std::u16string_view text = stream_.GetRest();
    // The search starts behind the opening mark, so that its own dashes cannot count as the end. A
    // comment that is never closed takes the rest of the document.
    const size_t end = text.find(kCommentEnd, EDescription::kCommentTag.size());
    if (end != std::u16string_view::npos) text = text.substr(0, end + kCommentEnd.size());
    // The contents keep both comment marks but not the '<', which the writer puts back.
    node_.AddElement(std::make_unique<EDescription>(EDescription::kCommentTag))->SetContents(text);
    stream_.Advance(text.size());
  }

  void ParseElement() {
    EDescription& element = *node_.AddElement(stream_.GetToken());
    // An empty element has no end tag, so starting a parser for it would swallow what follows its
    // tag.
    if (ParseAttributes(element) == TagForm::kEmpty) return;
    if (XMLParser(element, stream_, mode_, depth_ + 1).Parse().Failed()) {
      result_ = zamErrGeneral;
      is_done_ = true;
    }
  }

  // Errors in the tag are recorded for the enclosing node, whose parser is running here. After a
  // bad attribute the element still counts as open, and its contents are read.
  TagForm ParseAttributes(EDescription& element) {
    while (!stream_.IsEndOfStream() && !Accept(u'>')) {
      if (Accept(u'/')) {
        if (!Accept(u'>')) ReportError(u"書式中に不正な / 記号を見つけました。");
        return TagForm::kEmpty;
      }
      TokenKind kind = TokenKind::kEnd;
      const EWideString name = stream_.GetToken(&kind);
      if (kind != TokenKind::kWord) {
        ReportError(u"<" + element.tag_ + u"> タグに不正なタグ属性 '" + name +
                    u"' が指定されています。");
        stream_.SkipToChar(u'>');
        break;
      }
      element.attributes_.SetByTag(name, std::make_unique<EWideString>(ParseValue()));
    }
    return TagForm::kOpen;
  }

  EWideString ParseValue() {
    // An attribute without '=' is kept, with an empty value.
    if (!Accept(u'=')) return {};
    // The raw value is cut out first and decoded afterwards; the other way round, an encoded quote
    // would end the value early.
    EWideString value = ReadRawValue(stream_, mode_);
    if (mode_ == XMLMode::kBackslashes) {
      zamDecodeCEscapes(value);
    } else {
      zamDecodeXMLEntities(value);
    }
    return value;
  }

  EDescription& node_;
  EStreamWideString& stream_;
  const XMLMode mode_;
  const int depth_;
  EWideString text_;
  bool line_has_content_ = false;
  bool is_done_ = false;
  ZAMError result_;
};

// Adds to what the node already holds; ReadDescription empties the node before it calls this.
ZAMError EDescription::ParseDescription(EStreamWideString& stream, XMLMode mode) {
  return XMLParser(*this, stream, mode, 0).Parse();
}

ZAMError EDescription::ReadDescription(EStreamBuffer& buffer, XMLMode mode,
                                       ZAMTextEncoding encoding) {
  const EStreamBuffer::EView bytes = buffer.GetReadBuffer();
  const std::string_view document(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Backslash mode ignores a declaration. In the other modes a declaration selects entities, and
  // kDeclared without one falls back to backslashes.
  if (mode != XMLMode::kBackslashes && document.starts_with(kDeclarationStart)) {
    encoding = DeclaredEncoding(document, encoding);
    mode = XMLMode::kEntities;
  } else if (mode == XMLMode::kDeclared) {
    mode = XMLMode::kBackslashes;
  }

  EXMLStreamWideString stream;
  const ZAMError decoded = zamDecodeText(stream, document, encoding);
  // `document` points into the buffer, so this must wait until the text is decoded. The buffer is
  // emptied even when decoding fails.
  buffer.Clear();
  RETURN_IF_ERROR(decoded);

  // Only reached once decoding has succeeded, so a failure there leaves the old tree as it was. A
  // failed parse leaves what was read up to then.
  RemoveAllAttributes();
  DeleteAllElements();
  return ParseDescription(stream, mode);
}

}  // namespace pimora
