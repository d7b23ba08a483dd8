// Turns every script under tests/scripts/ into a test. The README there explains the comments.

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "support/engine_sandbox.h"
#include "support/project_paths.h"

namespace pimora::test {
namespace {

namespace fs = std::filesystem;

struct Expectations {
  std::string output;
  std::vector<std::string> error_texts;
  std::vector<std::string> runs;
  int final_status = 0;
};

std::optional<std::string> TextAfter(const std::string& line, const std::string& marker) {
  const size_t start = line.find(marker);
  if (start == line.npos) return std::nullopt;
  return line.substr(std::min(line.size(), start + marker.size() + 1));
}

Expectations ReadExpectations(const fs::path& script) {
  Expectations expected;
  std::ifstream source(script);
  for (std::string line; std::getline(source, line);) {
    if (const auto text = TextAfter(line, "; expect:")) expected.output += *text + '\n';
    if (const auto text = TextAfter(line, "; expect trace:")) expected.error_texts.push_back(*text);
    if (const auto text = TextAfter(line, "; run:")) expected.runs.push_back(*text);
    if (const auto text = TextAfter(line, "; expect error:")) {
      expected.error_texts.push_back(*text);
      expected.final_status = 1;
    }
  }
  if (expected.runs.empty()) expected.runs.emplace_back();
  return expected;
}

class ScriptTest : public testing::Test {
 public:
  explicit ScriptTest(fs::path script) : script_(std::move(script)) {}

  void TestBody() override {
    const Expectations expected = ReadExpectations(script_);
    ASSERT_FALSE(expected.output.empty() && expected.error_texts.empty()) << "expects nothing";

    const EngineSandbox sandbox;
    sandbox.CopyFromSource(script_.parent_path().lexically_relative(SourceDirectory()));
    std::string output;
    std::string errors;
    for (const std::string& arguments : expected.runs) {
      const EngineRun run = sandbox.Run(script_.filename().string() + ' ' + arguments);
      const bool is_last = &arguments == &expected.runs.back();
      EXPECT_EQ(run.status, is_last ? expected.final_status : 0) << run.errors;
      output += run.output;
      errors += run.errors;
    }

    EXPECT_EQ(output, expected.output);
    for (const auto& text : expected.error_texts) EXPECT_THAT(errors, testing::HasSubstr(text));

    // A sanitizer's exit status is also 1, so it could pass for an expected error.
    EXPECT_THAT(errors, testing::Not(testing::ContainsRegex("Sanitizer|runtime error")));
    // The engine's heap lists at exit whatever a run left unreleased.
    EXPECT_THAT(errors, testing::Not(testing::HasSubstr("解放されていないメモリブロック")));
  }

 private:
  fs::path script_;
};

bool RegisterScripts() {
  const fs::recursive_directory_iterator files(SourceDirectory() + "/tests/scripts");
  for (const fs::path& script : std::set<fs::path>(begin(files), end(files))) {
    if (script.extension() != ".vds") continue;
    const std::string suite = "Script/" + script.parent_path().filename().string();
    testing::RegisterTest(suite.c_str(), script.stem().c_str(), nullptr, nullptr, script.c_str(), 1,
                          [script]() -> ScriptTest* { return new ScriptTest(script); });
  }
  return true;
}

[[maybe_unused]] const bool kRegistered = RegisterScripts();

}  // namespace
}  // namespace pimora::test
