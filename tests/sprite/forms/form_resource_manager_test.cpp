/*
 * Packs small skins in memory, loads them and compares what they yield, and the messages they
 * collect, with what is expected. The tests follow a skin from its archive and description through
 * resources and text styles to finished pages of controls. A skin without a usable description
 * fails to load, while a bad resource or control is reported or silently left out and the rest
 * goes on. Where a page is needed, Form builds it from markup over the sample skin.
 */
#include "sound/hux/sound_stream.h"
#include "sprite/form_fixture.h"

namespace pimora::test {
namespace {

TEST(Skin, FailsOnlyWithoutADescription) {
  // Each case gets one step further: the bytes are no archive, the archive lacks system.inf, and
  // the description has no skin tag.
  const std::pair<SkinBuilder::Bytes, const char*> cases[] = {
      {{1, 2, 3}, "VELK 書庫ファイルを開けませんでした"},
      {SkinBuilder::Pack({{"other", {1}}}), "system.inf を開けませんでした"},
      {SkinBuilder::Pack({{"system.inf", {'<', 'a'}}}), "<skin> タグが見つかりません"},
  };
  for (const auto& [bytes, message] : cases) {
    EXPECT_EQ(platform::ToUtf8(TalkativeSkin().Load(bytes).Text()), message);
  }
}

TEST(Skin, LoadsResourcesAndResolvesReferences) {
  SkinBuilder builder;
  builder.AddImage("a", {40, 30}, 0)
      .AddResource("image", "bad", {1})
      .AddResource("sound", "mute", {1});
  // The limit for decoding on load lies between 99999 and 100000, while "kept" is tiny and stays
  // undecoded because of its dynamic attribute.
  builder.AddSound("short", 99999).AddSound("long", 100000).AddSound("kept", 9, "way='dynamic'");
  TalkativeSkin skin;
  ASSERT_OK(skin.Load(builder.Build()));
  EXPECT_EQ(skin.errors, (Lines{"image タグ : bad.yav を読み込めませんでした。",
                                "sound タグ : mute.yav を読み込めませんでした。"}));
  const auto is_decoded = [&](std::u16string_view id) {
    return CastTo<HUXSoundStream>(skin.FindResource(id))->GetMode() ==
           HUXSoundStream::Mode::kDecoded;
  };
  EXPECT_TRUE(is_decoded(u"short") && !is_decoded(u"long") && !is_decoded(u"kept"));

  // 10H is hexadecimal and gives a width of 16. A rectangle is clipped to the 40 x 30 picture: of
  // 10 x 10 from (-5, 25), 5 x 5 remain, and from x = 40 nothing does. The image that failed to
  // load still has a 16 x 16 picture, and a sound has none.
  const std::pair<const char16_t*, Size> cases[] = {
      {u"a", {40, 30}},
      {u"a:OTHER", {40, 30}},
      {u"bad", {16, 16}},
      {u"a:RECT(0,0,3)", {}},
      {u"a:RECT( 1, 2 ,10H,4)", {16, 4}},
      {u"a:RECT(-5,25,10,10)", {5, 5}},
      {u"a:RECT(40,0,1,1)", {}},
      {u"short", {}},
  };
  for (const auto& [reference, size] : cases) {
    const ImageRef view = skin.GetImageView(reference);
    EXPECT_EQ(view ? view->Dimensions() : Size{}, size) << platform::ToUtf8(reference);
  }
}

TEST(Skin, ReadsTextStyles) {
  EDescription element;
  element.AddElement(u"font")->SetAttrString(u"face", u"No Such Face;IPAGothic;Last");
  element.AddElement(u"shadow");
  TextStyleParam style;
  EFormResourceManager::ReadTextStyle(style, element);
  EXPECT_TRUE(style.font.face == u"IPAGothic");
  EXPECT_EQ(style.shadow_offset, (Point{1, 1}));
  EXPECT_EQ(style.area, (Rect{0, 0, 639, 479}));
}

TEST(Skin, BuildsEveryKindOfControl) {
  Form form(
      R"xml(<image rsrc='green:RECT(0,0,20,20)' x='290' y='5'/>
    <static_text style='label' x='8' y='6' width='130' height='42' text='日本語の文章と English text.'/>
    <static_frame style='frame' width='152' height='56'/>
    <progress_bar style='meter' x='160' y='5' width='120'><command><bar range='9' pos='6'/></command>
    </progress_bar>
    <button style='push' x='160' y='25' text='開始'/><object id='o' style='inner' x='230' y='25'/>
    <button style='check' y='62' width='70' height='20' text='Check'/>
    <scroll_bar style='horizontal' x='160' y='62' width='120'/>
    <edit_text id='e' style='line' y='88' width='150' text='編集 edit'/>
    <list_view id='l' style='list' y='120' width='130' height='60'/>
    <combo_list id='c' style='combo' x='160' y='88' width='140' height='90'/>)xml",
      SampleSkin().AddPages("<page id='inner' bg='grey'><button id='b' style='radio'/></page>"));
  EXPECT_EQ(form.skin.errors, Lines{});
  // The object counts once, since its button belongs to the page inside it.
  EXPECT_EQ(form.page.GetSpriteCount(), 11);
  // The object stands at (230, 25), so this point is (5, 5) in its inner page and hits the radio
  // button there.
  form.Click(235, 30);
  EXPECT_EQ(form.Reports(), Lines{"p\\o\\b 0 0"});
  EXPECT_EQ(form.Shown(235, 30), Form::kRed);
  EXPECT_EQ(form.Shown(280, 30), Form::kGrey);
}

TEST(Skin, LeavesOutWhatCannotBeBuilt) {
  Form form(R"xml(<button style='none'/><image rsrc='red:RECT(99,0,1,1)'/><scroll_bar style='push'/>
    <list_view style='list' width='-1'/><static_frame style='frame' width='99999999'/><unknown/>
    <object style='lost'/><object style='loop'/>)xml",
            SampleSkin().AddPages(
                "<page id='lost' bg='x'/><page id='loop' width='1' height='1'>"
                "<object style='loop'/><object style='loop'/><object style='loop'/></page>"));
  // The page that contains itself repeats its message, so only the first five are compared. If
  // there were fewer, resize would add empty lines and the comparison would fail.
  form.skin.errors.resize(5);
  EXPECT_EQ(
      form.skin.errors,
      (Lines{"button : none スタイルが見つかりません。",
             "image タグ : red:RECT(99,0,1,1) 矩形が画像サイズを超えています。",
             "scroll_bar スタイル :  つまみ画像の指定が不正です。",
             "x画像リソースが見つかりません。", "object : ネスト回数が１６回を超えました。"}));
  EXPECT_EQ(form.page.GetSpriteCount(), 1);
  // Starting at -1 keeps the outer page out of the count.
  int depth = -1;
  for (ESprite* page = &form.page; page; page = page->AsInterface()->GetSpriteAt(0)) ++depth;
  EXPECT_EQ(depth, 16);
}

}  // namespace
}  // namespace pimora::test
