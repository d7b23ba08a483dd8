// The XML examples of docs/forms.md are the very files that the scripts in tests/scripts/forms/
// pack and load, so the document shows only what is known to work.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/project_paths.h"

namespace pimora::test {
namespace {

std::string ReadSource(const std::string& path) {
  std::ifstream stream(SourceDirectory() + "/" + path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), {}};
}

std::vector<std::string> XmlBlocks(const std::string& document) {
  std::vector<std::string> blocks;
  std::istringstream source(document);
  std::string block;
  bool inside = false;
  for (std::string line; std::getline(source, line);) {
    if (!inside && line == "```xml") {
      inside = true;
    } else if (inside && line == "```") {
      blocks.push_back(std::exchange(block, {}));
      inside = false;
    } else if (inside) {
      block += line + '\n';
    }
  }
  return blocks;
}

TEST(FormsDocument, ShowsTheFilesThatTheScriptsLoad) {
  const std::vector<std::string> files = {ReadSource("tests/scripts/forms/system.inf"),
                                          ReadSource("tests/scripts/forms/keys.xml")};
  EXPECT_EQ(XmlBlocks(ReadSource("docs/forms.md")), files);
}

}  // namespace
}  // namespace pimora::test
