// Compiling a generated program beside luac on its twin, and how the time grows with the source.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "compare.h"
#include "script/compiler/compiler.h"
#include "script/object/source_stream.h"
#include "script/vm/image/execution_image.h"

namespace pimora::bench {
namespace {

// Both are 20 lines long. '#' stands for the function's number and '$' for the one before.
constexpr std::string_view kFunction = R"(Function Integer f#(Integer a, Integer b)
  Integer sum := 0
  String text := "text #"
  For i := 1 To a
    If i mod 3 == 0 land b > 2
      sum += i * (a - b) + #
    ElseIf i < b
      sum -= f$(i, b - 1) / 2
    Else
      text += "x"
    EndIf
  Next
  While sum > 1000
    sum := sum / 2 - 1
    Break If sum == b
  EndWhile
  a := (a + b) * (a - b)
  b := f$(f$(a, 1), sum)
  Return sum + sizeof text
EndFunc
)";

constexpr std::string_view kLuaFunction = R"(function f#(a, b)
  local sum = 0
  local text = "text #"
  for i = 1, a do
    if i % 3 == 0 and b > 2 then
      sum = sum + i * (a - b) + #
    elseif i < b then
      sum = sum - f$(i, b - 1) // 2
    else
      text = text .. "x"
    end
  end
  while sum > 1000 do
    sum = sum // 2 - 1
    if sum == b then break end
  end
  a = (a + b) * (a - b)
  b = f$(f$(a, 1), sum)
  return sum + text:len()
end
)";

constexpr int kLinesPerFunction = 20;

// Repeats the template with rising numbers: 20,000 lines give f0 to f999. A remainder of less than
// one function is dropped.
std::string Generate(std::string_view function, int line_count) {
  std::string source;
  for (int number = 0; number < line_count / kLinesPerFunction; ++number) {
    for (const char character : function) {
      if (character == '#' || character == '$') {
        // The first function has none before it, so f0 calls itself; f1 calls f0, f2 calls f1 and
        // so on. No call names a missing function.
        source += std::to_string(character == '#' ? number : std::max(number - 1, 0));
      } else {
        source += character;
      }
    }
  }
  return source;
}

// Uses a fresh image and compiler each time, so no pass profits from an earlier one. The steps
// depend on their order, and the chain stops at the first failure. The image is declared before
// the compiler that is given it, and so is destroyed after it.
bool Compile(const EWideString& text) {
  RTMExecutionImage image;
  RTMCompiler compiler;
  RTMSourceStream source(text);
  return compiler.Initialize(image, u"bench").Succeeded() &&
         compiler.CompileSource(source, u"bench").Succeeded() &&
         compiler.FinishCompile().Succeeded() && compiler.GetErrorCount() == 0 &&
         image.ResolveReferences().Succeeded();
}

Workload Compiling(const std::string& source) {
  // The text is converted once here, which keeps the conversion out of the timing.
  return [text = EWideString(source.c_str())](benchmark::State& state) {
    for (auto _ : state) {
      if (!Compile(text)) state.SkipWithError("the source does not compile");
    }
  };
}

Workload CompilingWithLuac(const std::string& source) {
  return [source](benchmark::State& state) {
    std::string path = std::filesystem::temp_directory_path() / "pimora_bench_XXXXXX";
    // mkstemp() creates the file and replaces the X's in `path` with its unique ending. The
    // descriptor is closed at once because the file is reopened by name.
    close(mkstemp(path.data()));
    // The unnamed stream is destroyed at the end of the statement, which flushes the source to
    // disk before luac reads it.
    std::ofstream(path) << source;
    // With -p, luac only parses and writes no output. Command() loops over the state itself, so
    // writing and removing the file go untimed.
    Command("luac5.4 -p " + path)(state);
    std::filesystem::remove(path);
  };
}

std::string NestedCalls(int depth) {
  std::string calls = "1";
  // Wraps from the inside out: a depth of 2 gives "f0(f0(1, 2), 2)".
  for (int level = 0; level < depth; ++level) calls = "f0(" + calls + ", 2)";
  return Generate(kFunction, kLinesPerFunction) + calls + "\n";
}

}  // namespace

void RegisterComparisons() {
  const Workload program = Compiling(Generate(kFunction, 20'000));
  Compare("compile 20,000 lines", program, "luac",
          CompilingWithLuac(Generate(kLuaFunction, 20'000)), 20);
  // Four times the lines may take five times as long, a quarter above linear growth.
  Compare("compile 80,000 lines", Compiling(Generate(kFunction, 80'000)), "20,000 lines", program,
          5);
  // Twice the depth may take four times as long. A compiler whose work doubled at each level would
  // need about 2^10 = 1024 times.
  Compare("compile 20 nested calls", Compiling(NestedCalls(20)), "10 nested calls",
          Compiling(NestedCalls(10)), 4);
}

}  // namespace pimora::bench
