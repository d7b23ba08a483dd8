// Turns every script under tests/scripts/ into a test. The README there explains the comments.
// The examples of docs/language.md, the fenced blocks marked `vendral`, are run the same way.

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "support/engine_sandbox.h"
#include "support/project_paths.h"

namespace pimora::test {
namespace {

namespace fs = std::filesystem;

// One start of the engine. By default it has no arguments and must end with status 0.
struct PlannedRun {
  std::string arguments;
  int status = 0;
  std::string environment;
};

// What narrows a run to the plain Interpreter, leaving the fast loop out.
constexpr const char* kPlainInterpreterOnly = "PIMORA_PLAIN_INTERPRETER=1";

// The output is that of the runs joined in their order, and the error texts may come from
// whichever run. The final status concerns the last run only.
struct Expectations {
  std::string output;
  std::vector<std::string> error_texts;
  std::vector<PlannedRun> runs;
  int final_status = 0;
};

// Skips the marker and the one blank behind it, so "; expect: 5" gives "5". The minimum covers a
// line that ends with its marker, where substr would otherwise start past the end and throw; such
// a line gives an empty text.
std::optional<std::string> TextAfter(const std::string& line, const std::string& marker) {
  const size_t start = line.find(marker);
  if (start == line.npos) return std::nullopt;
  return line.substr(std::min(line.size(), start + marker.size() + 1));
}

// The colon belongs to each marker, so "; expect error:" is not also taken for "; expect:", nor ";
// failing run:" for "; run:". An expected error asks for status 1 at the end.
Expectations ReadExpectations(const std::string& text) {
  Expectations expected;
  std::istringstream source(text);
  for (std::string line; std::getline(source, line);) {
    if (const auto text = TextAfter(line, "; expect:")) expected.output += *text + '\n';
    if (const auto text = TextAfter(line, "; expect trace:")) expected.error_texts.push_back(*text);
    if (const auto text = TextAfter(line, "; run:")) expected.runs.push_back({*text});
    if (const auto text = TextAfter(line, "; failing run:")) expected.runs.push_back({*text, 1});
    if (const auto text = TextAfter(line, "; plain run:")) {
      expected.runs.push_back({*text, 0, kPlainInterpreterOnly});
    }
    if (const auto text = TextAfter(line, "; expect error:")) {
      expected.error_texts.push_back(*text);
      expected.final_status = 1;
    }
  }
  // A script without run comments is still run once, without arguments.
  if (expected.runs.empty()) expected.runs.emplace_back();
  return expected;
}

// A file that cannot be opened gives an empty text, which the test then rejects for expecting
// nothing.
std::string ReadFile(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), {}};
}

// A script, and the folder of the checkout whose files it may use.
struct Script {
  std::string name;
  std::string text;
  std::string folder;
};

class ScriptTest : public testing::Test {
 public:
  explicit ScriptTest(Script script) : script_(std::move(script)) {}

  void TestBody() override {
    const Expectations expected = ReadExpectations(script_.text);
    // Without this check, a script whose comments are missing or misspelt could pass by printing
    // nothing.
    ASSERT_FALSE(expected.output.empty() && expected.error_texts.empty()) << "expects nothing";

    // The runs share one sandbox, so a later run can load what an earlier one saved.
    const EngineSandbox sandbox;
    if (!script_.folder.empty()) sandbox.CopyFromSource(script_.folder);
    sandbox.Write(script_.name, script_.text);
    std::string output;
    std::string errors;
    for (const PlannedRun& planned : expected.runs) {
      const EngineRun run =
          sandbox.Run(script_.name + ' ' + planned.arguments, planned.environment);
      // Comparing addresses works because the loop goes over the runs by reference; a copy would
      // never be the last element.
      const bool is_last = &planned == &expected.runs.back();
      // Only the last run may be raised to status 1 by an expected error. With runs "save" and
      // "load" and one expected error, save must end with 0 and load with 1.
      EXPECT_EQ(run.status,
                is_last ? std::max(planned.status, expected.final_status) : planned.status)
          << run.errors;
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
  Script script_;
};

void Register(const std::string& suite, const std::string& name, const std::string& file, int line,
              const Script& script) {
  // GoogleTest calls the factory later, when the tests run, so the lambda holds its own copy of
  // the script. It returns ScriptTest* because the fixture type is taken from that return type.
  // The two null pointers say that there is no type or value parameter.
  testing::RegisterTest(suite.c_str(), name.c_str(), nullptr, nullptr, file.c_str(), line,
                        [script]() -> ScriptTest* { return new ScriptTest(script); });
}

void RegisterScripts() {
  const fs::recursive_directory_iterator files(SourceDirectory() + "/tests/scripts");
  // A directory iterator gives no fixed order; the set sorts the paths, so the tests are
  // registered in the same order each time.
  for (const fs::path& file : std::set<fs::path>(begin(files), end(files))) {
    if (file.extension() != ".vds") continue;
    const std::string folder = file.parent_path().lexically_relative(SourceDirectory());
    Register("Script/" + file.parent_path().filename().string(), file.stem(), file, 1,
             {file.filename(), ReadFile(file), folder});
  }
}

// Each example is named for the line on which its block opens.
void RegisterGuideExamples() {
  const std::string guide = SourceDirectory() + "/docs/language.md";
  std::ifstream source(guide);
  std::string example;
  int opening_line = 0;
  int line_number = 0;
  for (std::string line; std::getline(source, line);) {
    ++line_number;
    if (opening_line == 0 && line == "```vendral") {
      opening_line = line_number;
    } else if (opening_line != 0 && line == "```") {
      const std::string name = "line_" + std::to_string(opening_line);
      Register("Guide", name, guide, opening_line, {name + ".vds", example, ""});
      example.clear();
      opening_line = 0;
    } else if (opening_line != 0) {
      example += line + '\n';
    }
  }
}

bool RegisterAll() {
  RegisterScripts();
  RegisterGuideExamples();
  return true;
}

// Initialising this constant registers the tests before main begins, and so before GoogleTest runs
// them. Nothing reads the value.
[[maybe_unused]] const bool kRegistered = RegisterAll();

}  // namespace
}  // namespace pimora::test
