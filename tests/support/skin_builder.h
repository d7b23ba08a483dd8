// Makes skin archives with the engine's own writers. All in the header, because only the test
// programs of the upper layers link those.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/io/memory_file.h"
#include "codec/archive/archive.h"
#include "image/holder/image.h"
#include "image/yav/animation_writer.h"
#include "support/printers.h"

namespace pimora::test {

// Collects files and fragments of XML, and joins them into one archive in Build(). The Add methods
// return the builder itself, so calls can be chained, and the fragments keep the order of those
// calls. Nothing checks the XML or the names in it here. Build() leaves the builder as it was, so
// a test can build, add more and build again.
class SkinBuilder {
 public:
  using Bytes = std::vector<uint8_t>;

  // The entry becomes the resource `id`. `attributes` are further ones for its element.
  SkinBuilder& AddResource(const std::string& tag, const std::string& id, Bytes contents,
                           const std::string& attributes = "") {
    // Use each id once: a second use replaces the stored file but still adds another element. The
    // id also makes the file name, so "red" added as an image becomes <image id='red'
    // src='red.yav' />.
    files_[id + ".yav"] = std::move(contents);
    resources_ += "<" + tag + " id='" + id + "' src='" + id + ".yav' " + attributes + "/>";
    return *this;
  }

  SkinBuilder& AddImage(const std::string& id, Size size,
                        const std::function<Pixel(int32_t x, int32_t y)>& color) {
    PIXImage image;
    // `color` is asked once for each pixel, row by row, and its result is stored unchanged, alpha
    // included. The position goes to SetImagePixel() as it is.
    image.CreateImage(kImageRgba, size.width, size.height, 32);
    for (int32_t y = 0; y < size.height; ++y) {
      for (int32_t x = 0; x < size.width; ++x) SetImagePixel(*image.GetImage(), x, y, color(x, y));
    }
    EMemoryFile file;
    EXPECT_OK(image.SaveImage(file));
    return AddResource("image", id, BytesOf(file));
  }

  // Opaque, in one colour.
  SkinBuilder& AddImage(const std::string& id, Size size, Pixel color) {
    // The mask sets the alpha bits, so callers can write a plain 0xC04040 and still get an opaque
    // image.
    return AddImage(id, size, [color](int32_t, int32_t) { return kAlphaMask | color; });
  }

  // Silence.
  SkinBuilder& AddSound(const std::string& id, uint32_t sample_count,
                        const std::string& attributes = "") {
    EMemoryFile file;
    YAVAnimationWriter writer;
    // The vector starts out as zeros, which is the silence. Its length, the count in the sound
    // header and the count given to WriteSoundData() have to agree; 44100 samples make one second.
    const std::vector<int16_t> samples(sample_count);
    EXPECT_OK(writer.Open(file, YAVAnimationWriter::Title::kSound));
    EXPECT_OK(writer.BeginFileHeader(0, 3, 1));
    EXPECT_OK(writer.WriteSoundInfo({.version = 0x20100,
                                     .transformation = HUXSoundInfoHeader::kLossless,
                                     .architecture = HUXSoundInfoHeader::kHuffmanCoder,
                                     .channel_count = 1,
                                     .sample_rate = 44100,
                                     .sample_count = sample_count,
                                     .bits_per_sample = 16}));
    EXPECT_OK(writer.EndFileHeader());
    EXPECT_OK(writer.BeginStream());
    EXPECT_OK(writer.WriteSoundData(samples.data(), sample_count));
    EXPECT_OK(writer.EndStream(0));
    EXPECT_OK(writer.Close());
    // The bytes are copied out after Close(), when the writer has finished the file.
    return AddResource("sound", id, BytesOf(file), attributes);
  }

  // Both take XML in UTF-8, where ' stands for the double quote.
  SkinBuilder& AddStyles(const std::string& elements) {
    // Styles end up together inside declare_style, whereas pages follow it directly under the skin
    // element.
    styles_ += elements;
    return *this;
  }
  SkinBuilder& AddPages(const std::string& elements) {
    pages_ += elements;
    return *this;
  }

  Bytes Build() const {
    // The order is fixed: resources, then styles, then pages.
    const std::string text = "<?xml version='1.0' encoding='utf-8'?><skin><resource>" + resources_ +
                             "</resource><declare_style>" + styles_ + "</declare_style>" + pages_ +
                             "</skin>";
    // Works on a copy, so that system.inf does not stay behind in the builder and a later Build()
    // starts from the resources alone. Resource files all end in .yav and so cannot collide with
    // that name.
    std::map<std::string, Bytes> files = files_;
    // The index creates an empty entry that the inserter then fills. Every ' becomes a double
    // quote, so id='red' turns into id="red"; an apostrophe cannot be used as plain text in a
    // fragment.
    std::ranges::replace_copy(text, std::back_inserter(files["system.inf"]), '\'', '"');
    return Pack(files);
  }

  // Needs no builder, so a test can also pack files of its own choosing, with or without a
  // system.inf.
  static Bytes Pack(const std::map<std::string, Bytes>& files) {
    TOVAKDirectory directory;
    // All names are entered in the directory before the archive is opened with it. The map gives
    // the same sorted order in both loops, so contents are written in the order of their entries.
    for (const auto& [name, contents] : files) directory.AddFileEntry(name);
    EMemoryFile file;
    TOVAKArchive archive;
    EXPECT_OK(archive.Open(file, &directory));
    for (const auto& [name, contents] : files) {
      EXPECT_OK(archive.OpenFile(name));
      // A short write shows up as a test failure here.
      EXPECT_EQ(archive.Write(contents.data(), contents.size()), contents.size());
    }
    EXPECT_OK(archive.Close());
    return BytesOf(file);
  }

 private:
  // Copies the bytes, because the memory file is a local of the caller and goes away with it.
  static Bytes BytesOf(const EMemoryFile& file) {
    return {file.GetBytes().begin(), file.GetBytes().end()};
  }

  std::map<std::string, Bytes> files_;
  std::string resources_;
  std::string styles_;
  std::string pages_;
};

// Plain blocks of colour, and a style for every control: frame, label, meter, column_meter, push,
// check, radio, vertical, horizontal, line, lines, list and combo. It has no pages.
inline SkinBuilder SampleSkin() {
  // Each image is one flat colour, so a pixel on the screen tells which image was drawn there. The
  // pieces cut out below start at the corner and stay within 64 x 24; keep to that when adding
  // more.
  SkinBuilder skin;
  skin.AddImage("red", {64, 24}, 0xC04040).AddImage("green", {64, 24}, 0x40C040);
  skin.AddImage("blue", {64, 24}, 0x4060E0).AddImage("grey", {64, 24}, 0x808080);
  skin.AddImage("white", {64, 24}, 0xFFFFFF);
  // Shared by the vertical and the horizontal style, which differ only in their arrange element.
  // The buttons use the style 'arrow' declared below.
  const std::string thumbs = R"xml(
      <up_button style='arrow'/><down_button style='arrow'/>
      <normal bar='blue:RECT(0,0,10,10)' column='white:RECT(0,0,10,10)'/>
      <focus bar='green:RECT(0,0,10,10)'/><tracking bar='red:RECT(0,0,10,10)'/>
      <disabled bar='grey:RECT(0,0,10,10)'/>)xml";
  const std::string meter = R"xml(
      <frame left='grey:RECT(0,0,10,10)' right='grey:RECT(0,0,10,10)' way='white:RECT(0,0,10,10)'/>
      <bar left='red:RECT(0,0,10,10)' right='blue:RECT(0,0,10,10)' way='green:RECT(0,0,10,10)'/>)xml";
  // Check and radio share these pictures: white when normal, red when pushed.
  const std::string box = R"xml(
      <normal image='white:RECT(0,0,16,16)'><arrange left='20' line_height='15'/></normal>
      <pushed image='red:RECT(0,0,16,16)'><arrange left='20' line_height='15'/></pushed>)xml";
  // Goes into both the single-line and the multi-line edit style.
  const std::string field =
      "<font size='16' face='IPAGothic'/><caret width='2' color='0FF4060E0H'/>";
  // Styles refer to each other by id: combo uses line, list, frame and vertical, so renaming one
  // of those means changing combo too. In push the colour gives the state: blue is normal, green
  // focus, grey disabled and red pushed.
  return skin
      .AddStyles(R"xml(
    <style id='frame'>
      <image upper_left='red:RECT(0,0,4,4)' upper='blue:RECT(0,0,8,4)' upper_right='red:RECT(0,0,4,4)'
        left='blue:RECT(0,0,4,8)' pane='white:RECT(0,0,8,8)' right='blue:RECT(0,0,4,8)'
        under_left='red:RECT(0,0,4,4)' under='blue:RECT(0,0,8,4)' under_right='red:RECT(0,0,4,4)'/>
    </style>
    <style id='label'>
      <arrange line_height='18'/><text color='0FFFFFFH'/><border color='0' transparency='0'/>
    </style>
    <style id='push'>
      <arrange/><normal image='blue'><arrange align='center' width='64' line_height='19'/></normal>
      <focus image='green'/><disabled image='grey'/><active_pushed image='red'/>
    </style>
    <style id='arrow'><normal image='red:RECT(0,0,10,10)'/></style>
    <style id='list'>
      <arrange type='sel_multiple' line_height='20'/><normal back_color='0FFFFFFFFH'/>
      <focus back_color='0FFC0FFC0H'/><pushed back_color='0FF80A0FFH'/>
    </style>
    <style id='combo'>
      <arrange type='dropdown'/><edit_text style='line'/><list_view style='list'/>
      <drop_button><normal image='green:RECT(0,0,20,24)'/></drop_button>
      <list_frame style='frame'/><list_scroll style='vertical'/>
    </style>)xml")
      .AddStyles("<style id='meter'><arrange/>" + meter + "</style>")
      .AddStyles("<style id='column_meter'>" + meter + "</style>")
      .AddStyles("<style id='check'><arrange type='check'/>" + box + "</style>")
      .AddStyles("<style id='radio'><arrange type='radio'/>" + box + "</style>")
      .AddStyles("<style id='vertical'>" + thumbs + "</style>")
      .AddStyles("<style id='horizontal'><arrange type='horz'/>" + thumbs + "</style>")
      .AddStyles("<style id='line'>" + field +
                 R"xml(<edit top='1' bottom='20' sel_color='0FFFFFFH'/>
        <frame left_image='grey:RECT(0,0,2,24)' right_image='grey:RECT(0,0,2,24)'
          text_way_image='white:RECT(0,0,4,24)'/></style>)xml")
      .AddStyles("<style id='lines'><arrange type='multiline'/>" + field +
                 "<frame/><edit bottom='17' sel_color='0FFFFFFH'/></style>");
}

}  // namespace pimora::test
