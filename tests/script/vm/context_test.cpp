/*
 * Covers the life of a script context: building globals from their prototypes, running
 * initialisers, creating objects by class name, starting plug-ins and terminating. The tests fill
 * the fixture's image with variables, classes or code before loading it, then look at the output,
 * at the globals reached through the image, or at the objects returned. Native objects come from
 * two places here, an exported C function and a plug-in table that also records its starts and
 * stops.
 */
#include "base/io/stream_buffer.h"
#include "pimora/plugin.h"
#include "script/object/types/structure.h"
#include "script/vm/environment/environment.h"
#include "script/vm/machine_fixture.h"

namespace pimora {

// C linkage keeps the symbol name unmangled, so it can be found by name. A null result means that
// the type is not known here. "Exported" is not registered as a class in the test, so the 1.5 can
// come from here alone.
extern "C" RTMObject* rtm_CreateExtendedObject(RTMContext*, const char16_t* type_name) {
  return type_name == std::u16string_view(u"Exported") ? new RTMReal(1.5) : nullptr;
}

namespace {

using ContextTest = MachineFixture;

TEST_F(ContextTest, LoadingBuildsTheVariablesAndRunsTheInitialisers) {
  auto list = std::make_unique<RTMArray>();
  // The mask of the element prototype applies to elements made on demand: storing 300 in element 0
  // keeps 300 - 256 = 44. Element 1 is preset to 5.
  list->SetElementPrototype(std::make_unique<RTMInteger>(0, kUint8Mask));
  list->Elements().Set(1, std::make_unique<RTMInteger>(5, kUint8Mask));
  image.GetGlobals().prototypes.AddVariable(u"list", std::move(list));
  image.GetGlobals().prototypes.AddVariable(u"link", std::make_unique<RTMReference>());
  auto table = std::make_unique<RTMGlobal>();
  table->AddVariable(u"name", std::make_unique<RTMString>(u"constant"));
  image.GetData().prototypes.AddVariable(u"table", std::move(table));

  // Exit ends only its own initialiser, and what it leaves behind must not trouble the next.
  code.Function(u"first").Try(1).New({kInteger, u"left"}).Global(u"list").At(0).Int(300).Assign();
  code.Call(u"Exit").Label(1).Text(u"never").Print();
  code.Function(u"second").Global(u"list").At(0).Global(u"list").At(1);
  code.Load(u"table", RTMStorage::kData).Member(u"name").Print(3).End();
  code.Function(u"failing").Throw(0);
  // `second` is listed again after `failing` to show that an uncaught exception ends the loading:
  // its line appears once, before the error.
  for (const auto* name : {u"first", u"second", u"failing", u"second"}) {
    image.AddInitializer(image.FindFunction(name)->start_address);
  }
  EXPECT_EQ(TakeOutput(Load()), "44 5 constant!処理されない例外が投げられました。");
  EXPECT_TRUE(As<RTMReference>(image.FindGlobal(u"link"))->IsVariable());

  EStreamBuffer dump;
  context.DumpContext(dump);
  const std::string text(dump.GetReadBuffer().begin(), dump.GetReadBuffer().end());
  EXPECT_TRUE(text.starts_with("\n[stack]\n"));
  EXPECT_LT(text.find("\n[global]\n"), text.find("\"link\""));
  EXPECT_LT(text.find("\"link\""), text.find("\n[data]\n"));

  context.Terminate(true);
  EXPECT_EQ(image.FindGlobal(u"list"), nullptr);
}

TEST_F(ContextTest, CreatesObjectsByName) {
  AddClass(u"Colour", kClassEnumerator, {&AddClass(u"String", kClassNative)});
  AddClass(u"Shape", kClassAbstract);
  AddClass(u"Hash");
  RTMClassInfo& endless = AddClass(u"Endless");
  // The class holds a member of its own type, so building one would never finish. Creation has to
  // give up and return null.
  endless.AddMemberVariable(u"self", {0, std::make_unique<RTMStructure>(&endless)});
  ASSERT_OK(context.LoadImage(image, true));  // The linker would refuse it; a file need not.

  const auto create = [&](const char16_t* name) {
    return context.CreateObject(TypeCode::kObject, name);
  };
  EXPECT_TRUE(As<RTMString>(create(u"Colour").get()));
  EXPECT_TRUE(As<RTMReal>(create(u"Exported").get()));
  EXPECT_EQ(create(u"Hash")->Type(), TypeCode::kHash);
  EXPECT_FALSE(create(u"Shape"));
  EXPECT_FALSE(create(u"Endless"));
}

// A plug-in table that notes each call, so a test can see how often the engine starts it.
std::string plugin_notes;

void NoteStart(RTMServiceTable*) { plugin_notes += "up "; }
void NoteStop(RTMServiceTable*) { plugin_notes += "down "; }
RTM_OBJECT* MakeGadget(RTMServiceTable* engine, const char16_t* type_name) {
  if (type_name != std::u16string_view(u"Gadget")) return nullptr;
  return engine->CreateString(engine, u"gadget");
}

constexpr RTMPluginTable kNotingPlugin = {nullptr, NoteStart, NoteStop, MakeGadget};

TEST_F(ContextTest, APluginStartsOnceAndMakesItsNativeClasses) {
  AddClass(u"Gadget", kClassNative);
  EXPECT_EQ(TakeOutput(Load()), "!Gadget クラス情報を初期化できませんでした。");

  RTMEnvironment environment;
  ASSERT_OK(environment.LoadPlugin(u"libm.so.6"));
  // The library just supplies an entry in the plug-in list; the noting table put there is what the
  // engine calls. It must be in place before the context loads.
  environment.GetPlugins()[0]->table = &kNotingPlugin;
  plugin_notes.clear();
  context.SetEnvironment(&environment);
  EXPECT_OK(Load());
  EXPECT_OK(Load());
  context.Terminate(true);
  context.Terminate(true);
  // `environment` is a local and dies before the fixture's context, so the context must let go of
  // it first.
  context.SetEnvironment(nullptr);
  EXPECT_EQ(plugin_notes, "up down ");
}

}  // namespace
}  // namespace pimora
