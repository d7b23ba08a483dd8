// The skin that docs/forms.md shows, examples/skin/system.inf, loads and builds its page.
#include <fstream>
#include <iterator>

#include "sprite/controls/edit/text_edit.h"
#include "sprite/form_fixture.h"
#include "support/project_paths.h"

namespace pimora::test {
namespace {

// A file that cannot be opened reads as no bytes at all, which BuildsItsPage catches before it
// packs the skin.
SkinBuilder::Bytes ReadExample() {
  std::ifstream source(SourceDirectory() + "/examples/skin/system.inf", std::ios::binary);
  return {std::istreambuf_iterator<char>(source), {}};
}

// The picture that the description cuts up, in three bands of colour.
SkinBuilder::Bytes ExamplePicture() {
  PIXImage picture;
  picture.CreateImage(kImageRgba, 80, 64, 32);
  for (int32_t y = 0; y < 64; ++y) {
    // Rows 0 to 23, 24 to 47 and 48 to 63 get a colour each, so row 24 is the first of the second
    // band.
    const Pixel color = y < 24 ? 0x4060E0 : y < 48 ? 0x40C040 : 0xFFFFFF;
    // The three colours have no alpha bits, so without the mask the RGBA picture would be fully
    // transparent.
    for (int32_t x = 0; x < 80; ++x) SetImagePixel(*picture.GetImage(), x, y, kAlphaMask | color);
  }
  EMemoryFile file;
  EXPECT_OK(picture.SaveImage(file));
  return {file.GetBytes().begin(), file.GetBytes().end()};
}

TEST(ExampleSkin, BuildsItsPage) {
  const SkinBuilder::Bytes description = ReadExample();
  ASSERT_FALSE(description.empty());
  TalkativeSkin skin;
  ASSERT_OK(
      skin.Load(SkinBuilder::Pack({{"system.inf", description}, {"ui.yav", ExamplePicture()}})));
  const EDescription* const title = skin.FindForm(u"title");
  ASSERT_NE(title, nullptr);

  ESpriteInterface page;
  ASSERT_OK(skin.BuildPageBackground(page, *title));
  ASSERT_OK(skin.BuildPageControls(page, *title));
  // Building can succeed and still have left something out with a message, so the list must be
  // empty too.
  EXPECT_EQ(skin.errors, Lines{});
  EXPECT_EQ(page.GetRectangle(), (Rect{0, 0, 200, 120}));

  const std::pair<std::u16string_view, Rect> controls[] = {
      {u"ID_HEADING", {0, 8, 200, 32}},
      {u"ID_START", {60, 40, 140, 64}},
      {u"ID_NAME", {40, 76, 160, 92}},
      {u"ID_LAMP", {4, 100, 20, 116}},
  };
  // Comparing the count first makes a control that the table does not name fail the test as well.
  ASSERT_EQ(page.GetSpriteCount(), std::size(controls));
  for (const auto& [id, rectangle] : controls) {
    const ESpriteInterface* const control = page.FindSpriteByID(id, false);
    ASSERT_NE(control, nullptr) << platform::ToUtf8(id);
    EXPECT_EQ(control->GetRectangle(), rectangle) << platform::ToUtf8(id);
  }
  // The field's <command> was sent to it: twelve characters at most, on one line.
  auto& name = *CastTo<ETextEditSprite>(page.FindSpriteByID(u"ID_NAME", false));
  // Cut after twelve characters, the text ends in the space behind "that"; the tab comes later and
  // goes with the rest.
  name.SetText(u"A name that is much too long\tfor the field");
  EXPECT_EQ(platform::ToUtf8(name.GetSpriteText()), "A name that ");
}

}  // namespace
}  // namespace pimora::test
