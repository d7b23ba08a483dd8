#include <gtest/gtest.h>

#include <cstring>

#include "base/io/memory_file.h"
#include "host/system/files/save_file.h"
#include "support/engine_sandbox.h"
#include "support/printers.h"

namespace pimora::test {
namespace {

// Three chains of 1000 sprites, each short enough for any engine to save, the second and third
// hung from a sprite of their own. The test then hangs them from the end of the chain before, as
// a save made where trees could be deeper would have them: 2998 sprites one inside another.
constexpr std::string_view kScript = R"vds(
Option loose type
Include "host.vdh"
Include "testing.vdh"
Variable Array chain

Function void main(Array arguments)
  Variable File file
  If arguments[0] == "load"
    file.Open("deep.sav", FileRead)
    file.LoadContext()
    Print("not loaded")
    Return
  EndIf
  Integer i := 0
  While i < 3000
    Sprite link
    chain.Push(link)
    If i % 1000 != 0
      chain[i - 1].AddSprite(0, chain[i])
    EndIf
    i := i + 1
  EndWhile
  file.Open("deep.sav", FileCreate | FileWrite)
  file.SaveContext()
  Print("resumed")
EndFunc
)vds";

std::vector<uint8_t> ReadBody(const std::string& save) {
  EMemoryFile file(std::vector<uint8_t>(save.begin(), save.end()));
  UXCFile container;
  std::vector<uint8_t> body;
  EXPECT_OK(OpenSaveContainer(container, file));
  EXPECT_OK(ReadSaveBody(container, SaveKind::kContext, body));
  return body;
}

std::string WriteSave(std::span<const uint8_t> body) {
  EMemoryFile file;
  const uint8_t no_title[] = {0xFF};
  EXPECT_OK(WriteSaveContainer(file, no_title, SaveKind::kContext, body));
  return {file.GetBytes().begin(), file.GetBytes().end()};
}

// Points the one saved parent that is element `from` of the global Array at element `to`. A parent
// is saved as its place: a path of two steps, the global's index and the element's.
void MoveParent(std::vector<uint8_t>& body, int32_t from, int32_t to) {
  int found = 0;
  for (int32_t global = 0; global < 8; ++global) {
    const int32_t path[] = {2, global, from};
    const auto* const pattern = reinterpret_cast<const uint8_t*>(path);
    for (size_t at = 0; at + sizeof(path) <= body.size(); ++at) {
      if (std::memcmp(&body[at], pattern, sizeof(path)) != 0) continue;
      std::memcpy(&body[at + 8], &to, sizeof(to));
      ++found;
    }
  }
  ASSERT_EQ(found, 1) << "parent " << from;
}

TEST(SavedSpriteTree, DeeperThanScriptsMayNestFailsToLoadInsteadOfLoadingCut) {
  const EngineSandbox sandbox;
  sandbox.Write("main.vds", kScript);
  const EngineRun saving = sandbox.Run("main.vds save");
  ASSERT_EQ(saving.output, "resumed\n") << saving.errors;

  std::vector<uint8_t> body = ReadBody(sandbox.Read("deep.sav"));
  MoveParent(body, 1000, 999);
  MoveParent(body, 2000, 1999);
  sandbox.Write("deep.sav", WriteSave(body));

  const EngineRun loading = sandbox.Run("main.vds load");
  EXPECT_EQ(loading.output, "") << "the game went on with a tree that it never had";
  EXPECT_NE(loading.errors.find("オブジェクトの入れ子が深すぎます。"), std::string::npos)
      << loading.errors;
  EXPECT_EQ(loading.status, 1);
}

}  // namespace
}  // namespace pimora::test
