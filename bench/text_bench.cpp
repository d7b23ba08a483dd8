// Text conversion beside iconv, and XML parsing beside expat.

#include <expat.h>
#include <iconv.h>

#include <string>

#include "base/io/stream_buffer.h"
#include "base/text/encoding.h"
#include "base/xml/description.h"
#include "compare.h"

namespace pimora::bench {
namespace {

Workload Iconv(const char* from, const char* to, const EString& input) {
  return [=](benchmark::State& state) {
    // iconv_open takes the target first. The converter is kept for all passes without a reset,
    // which suits ISO-2022-JP because the text ends in ASCII and so leaves no shift state behind.
    iconv_t converter = iconv_open(to, from);
    // Four bytes for each byte of input leave room to spare: an ASCII byte becomes two in UTF-16,
    // and a two-byte kana becomes three in UTF-8.
    std::string output(4 * input.size(), '\0');
    for (auto _ : state) {
      // iconv moves the pointers and lowers the counts, so all four are set again in each pass. It
      // takes a pointer to non-const input but does not write there.
      char* in = const_cast<char*>(input.data());
      char* out = output.data();
      size_t in_left = input.size();
      size_t out_left = output.size();
      iconv(converter, &in, &in_left, &out, &out_left);
      // Input left over means that iconv met something it could not convert, or ran out of room.
      if (in_left != 0) state.SkipWithError("iconv stopped early");
    }
    iconv_close(converter);
  };
}

void CompareConversions(ZAMTextEncoding encoding) {
  // A line has 28 characters, 11 of them Japanese, so the whole text is 560,000 bytes in UTF-16
  // and 500,000 in UTF-8.
  const EWideString text =
      EWideString(u"Message(\"こんにちは、広い世界。\", 42);\n").Repeat(10'000);
  EString bytes;
  EString units;
  zamEncodeText(bytes, text, encoding).Ignore();
  // iconv reads bytes, so it gets the text as UTF-16 bytes, while our encoder takes the wide
  // string.
  zamEncodeText(units, text, ZAMTextEncoding::kUTF16).Ignore();
  const char* name = zamGetEncodingName(encoding);

  const auto decode = [=](benchmark::State& state) {
    EWideString output;
    for (auto _ : state) zamDecodeText(output, bytes, encoding).Ignore();
  };
  const auto encode = [=](benchmark::State& state) {
    EString output;
    for (auto _ : state) zamEncodeText(output, text, encoding).Ignore();
  };
  // The name goes to iconv_open as well, so it must be one that iconv knows. Naming UTF-16LE fixes
  // the byte order and keeps a byte order mark out of the output.
  Compare(std::string("decode ") + name, decode, "iconv", Iconv(name, "UTF-16LE", bytes), 1);
  Compare(std::string("encode ") + name, encode, "iconv", Iconv("UTF-16LE", name, units), 1);
}

// Each item has attributes, nested text and an entity, so a parser meets each of these in
// proportion to the count.
EString Document(int item_count) {
  const EString item =
      "\t<item id=\"ID_BUTTON\" x=\"120\" y=\"48\" image=\"skin/button_normal.png\">\r\n"
      "\t\t<label>はじめから &amp; つづきから</label>\r\n\t</item>\r\n";
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><form>" + item.Repeat(item_count) + "</form>";
}

Workload OurParsing(int item_count) {
  // The document is built once, when the workload is made, and stays outside the timing.
  return [document = Document(item_count)](benchmark::State& state) {
    for (auto _ : state) {
      // A new buffer in each pass makes every parse start at the first byte.
      EStreamBuffer bytes(document.data(), document.size());
      if (EDescription().ReadDescription(bytes).Failed()) state.SkipWithError("not parsed");
    }
  };
}

// Expat only reports what it meets, while we also build the tree and free it.
void CompareParsing(int item_count) {
  const EString document = Document(item_count);
  const auto expat = [=](benchmark::State& state) {
    for (auto _ : state) {
      // A parser that has finished a document cannot take another without a reset, so each pass
      // makes its own. The null encoding leaves the choice to the document's declaration.
      XML_Parser parser = XML_ParserCreate(nullptr);
      // The handlers do nothing, but with them expat has to prepare names, attributes and text for
      // a caller.
      XML_SetStartElementHandler(parser, [](void*, const char*, const char**) {});
      XML_SetCharacterDataHandler(parser, [](void*, const char*, int) {});
      if (XML_Parse(parser, document.data(), document.GetLength(), XML_TRUE) != XML_STATUS_OK) {
        state.SkipWithError("not parsed");
      }
      XML_ParserFree(parser);
    }
  };
  Compare("parse XML, " + std::to_string(item_count) + " items", OurParsing(item_count), "expat",
          expat, 3);
}

}  // namespace

void RegisterComparisons() {
  using enum ZAMTextEncoding;
  for (const ZAMTextEncoding encoding : {kShiftJIS, kUTF8, kISO2022JP, kEUCJP}) {
    CompareConversions(encoding);
  }
  CompareParsing(500);
  CompareParsing(50'000);
  // A hundred times the items: linear growth gives 100, and quadratic 10,000.
  Compare("parse XML, 50000 items", OurParsing(50'000), "500 items", OurParsing(500), 150);
}

}  // namespace pimora::bench
