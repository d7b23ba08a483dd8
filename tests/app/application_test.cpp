/*
 * Runs the engine as a process of its own and checks its output, error text and exit status.
 * WriteImage() compiles a script inside the test and stores the image in the sandbox;
 * WriteResource() stores encoded data for packing into the executable. Each test lays out its
 * files first and then starts the engine on them, directly, through an XML document or as a packed
 * game.
 */
#include <gmock/gmock.h>

#include <filesystem>

#include "app/application_compiler.h"
#include "app/runtime.h"
#include "base/io/raw_file.h"
#include "base/thread/sync_object.h"
#include "codec/entropy/encode_context.h"
#include "script/object/source_stream.h"
#include "script/vm/image/execution_image.h"
#include "support/engine_sandbox.h"
#include "support/printers.h"
#include "support/project_paths.h"
#include "support/scoped_variable.h"

namespace pimora::test {
namespace {

using testing::HasSubstr;

// Index 0 is the first word after the name of the script or document, not that name.
constexpr char16_t kEchoSource[] =
    uR"(
Include "testing.vdh"
Function void main(Reference arguments)
  Print("arguments: " + arguments[0])
EndFunc
)";

class Application : public testing::Test {
 protected:
  // The references must be resolved before the image is written. The file is a temporary, closed
  // at the end of its statement, so the engine finds it complete.
  void WriteImage(const std::string& name, const char16_t* text = kEchoSource) {
    const EngineRuntime runtime;
    RTMExecutionImage image;
    RTMSourceStream source(text);
    EPimoraCompiler compiler(sandbox_.WidePath());
    ASSERT_OK(compiler.Initialize(image, u"echo"));
    ASSERT_OK(compiler.CompileSource(source, u"echo"));
    ASSERT_OK(compiler.FinishCompile());
    ASSERT_OK(image.ResolveReferences());
    ASSERT_OK(image.WriteImage(*OpenRawFile(sandbox_.WidePath(name), kCreateForUpdate)));
  }

  // The file is declared before the encoder that writes to it and so outlives it. The end mark and
  // Finish() have to come after the data, in this order.
  void WriteResource(const std::string& name, const std::string& contents) {
    const auto file = OpenRawFile(sandbox_.WidePath(name), kOpenForWriting);
    TOVAKEncodeContext encoder(4096);
    encoder.AttachOutputFile(file.get());
    encoder.PrepareDictionaryEncoder();
    encoder.Encode(contents.data(), contents.size());
    encoder.EncodeDictionaryEnd();
    ASSERT_OK(encoder.Finish());
  }

  EngineSandbox sandbox_;
};

TEST_F(Application, RunsAnImageDirectlyOrThroughItsEnvironment) {
  WriteImage("echo.bin");
  // The image lies one folder above the document, and the file path with its ".." is what leads
  // there.
  sandbox_.Write("game/Start.XML", R"x(<script src="echo.bin"><file path="$(CURRENT)\.."/>
                                       <display boot_name="a/b"/></script>)x");
  EXPECT_EQ(sandbox_.Run("echo.bin 'a b'").output, "arguments: a b\n");
  EXPECT_EQ(sandbox_.Run("game/Start.XML 表").output, "arguments: 表\n");

  // The test and the engine must share this folder to see the same lock. The test holds the mutex
  // named after boot_name, so the engine takes itself for a second instance and leaves quietly
  // with status 0.
  const ScopedVariable same_locks("XDG_RUNTIME_DIR", sandbox_.Path("home").c_str());
  ZAMMutexObject first_instance;
  ASSERT_OK(first_instance.Create(true, u"PIMORA_a/b"));
  const EngineRun second = sandbox_.Run("game/Start.XML x");
  EXPECT_EQ(std::tuple(second.status, second.output, second.errors), std::tuple(0, "", ""));
}

TEST_F(Application, RunsAGamePackedIntoTheExecutable) {
  WriteImage("echo.bin");
  WriteResource("script", sandbox_.Read("echo.bin"));
  // The document names no script, so the engine has to take the one in the other section.
  WriteResource("document", "<script/>");
  const CommandResult packed = RunCommand(
      "cd " + sandbox_.Path() +
      " && objcopy --add-section IDR_PIMORA=document --add-section IDR_SCRIPT=script '" +
      BinaryDirectory() + "/pimora' game && XDG_RUNTIME_DIR=$PWD PIMORA_UNATTENDED=1 ./game first");
  // Started without the sandbox's Run(), the game shows its line end as "\r\n".
  EXPECT_EQ(packed.output, "arguments: first\r\n");
}

TEST_F(Application, APluginOfTheEnvironmentSuppliesNativeClassesAndGlobals) {
  // The script has only prototypes, and it is compiled without the plugin. The module named in the
  // document supplies the code when the engine runs.
  WriteImage("count.bin",
             uR"(
Include "testing.vdh"
Class Native Counter
  Public
  Prototype Integer GetCount()
  Prototype Integer Add(Integer amount)
EndClass
Counter total
Function void main()
  total.Add(5)
  Print(total.GetCount())
EndFunc
)");
  sandbox_.Write("count.xml", R"x(<script src="count.bin"><file path="$(CURRENT)"/>
                                  <module file="plugins/counter.so"/></script>)x");
  const EngineRun run = sandbox_.Run("count.xml");
  EXPECT_EQ(run.output, "5\n") << run.errors;
  EXPECT_EQ(run.status, 0);
}

// The engine's folder holds host.vdh and input_codes.vdh, so a script of a folder of its own can
// include them.
TEST_F(Application, AnyScriptIncludesTheHostDeclarationsShippedBesideTheEngine) {
  // With a copy in the script's own folder, the test would pass without the engine's folder being
  // searched.
  ASSERT_FALSE(std::filesystem::exists(sandbox_.Path("host.vdh")));
  sandbox_.Write("keys.vds", R"(Include "host.vdh"
Include "input_codes.vdh"
Function void main()
  File out
  out.Open("", FileWrite)
  out.WriteText(String(KeyF5) + " " + String(KeyEscape) + " " + String(MouseWheelForward))
EndFunc
)");
  const EngineRun run = sandbox_.Run("keys.vds");
  // 116 and 27 are the Windows virtual-key codes of F5 and Escape.
  EXPECT_EQ(run.output, "116 27 40\n") << run.errors;
  EXPECT_EQ(run.status, 0);
}

TEST_F(Application, SaysWhyItCannotStart) {
  sandbox_.Write("empty.xml", "<config/>");
  sandbox_.Write("lost.xml", "<script src=\"lost.bin\"/>");
  // The document names itself as the script. The path lets it be found, so it is the loading that
  // fails, unlike in lost.xml, where the file is missing.
  sandbox_.Write("wrong.xml", R"x(<script src="wrong.xml"><file path="$(CURRENT)"/></script>)x");
  sandbox_.Write("stop.vds", "Function void main()\n@Error \"stop here\"\nEndFunc\n");
  const std::pair<const char*, const char*> kCases[] = {
      {"", "設定ファイルが見つかりません。"},
      {"empty.xml", "設定ファイルの読み込みに失敗しました。"},
      {"lost.xml", "スクリプトファイルが見つかりません。"},
      {"wrong.xml", "スクリプトファイルの読み込みに失敗しました。"},
      {"lost.vds", "lost.vds を開けませんでした。"},
      {"stop.vds", "stop.vds(2):\nstop here"}};
  for (const auto& [arguments, message] : kCases) {
    const EngineRun run = sandbox_.Run(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.errors,
                HasSubstr(std::string("初期化中にエラーが発生しました。\n\n") + message));
  }
}

}  // namespace
}  // namespace pimora::test
