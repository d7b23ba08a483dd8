// The fast loop against the plain interpreter, on compiled programs. Whenever a program prints, the
// two must have the same stack and the same globals, down to the bytes of a save.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "base/io/memory_file.h"
#include "platform/text/unicode.h"
#include "script/compiler/compiler_fixture.h"
#include "script/object/method_call.h"
#include "script/object/runtime/save_scope.h"
#include "script/vm/context.h"
#include "support/printers.h"
#include "support/project_paths.h"

namespace pimora::test {
namespace {

using Observations = std::vector<std::string>;
Observations observations;

std::string SavedBytes(RTMContext& context, RTMObject& object) {
  EMemoryFile file;
  if (object.Save(file, context).Failed()) return "cannot be saved";
  std::string bytes(static_cast<size_t>(file.GetLength()), '\0');
  file.Seek(0);
  file.Read(bytes.data(), bytes.size());
  return bytes;
}

class Program {
 public:
  explicit Program(const std::string& source) {
    compiler_.include_files["testing.vdh"] = R"(
      Prototype Integer Observe() native
      Function void Print(Reference value)
        Observe()
      EndFunc)";
    EXPECT_TRUE(compiler_.Compile(source))
        << compiler_.errors.front().message << " in line " << compiler_.errors.front().line_number;
    EXPECT_OK(compiler_.image.ResolveReferences());
    EXPECT_OK(context.LoadImage(compiler_.image, true));
    EXPECT_OK(context.PrepareCall(context.FindFunction(u"main").value(), {}));
    context.SetState(RunState::kRunning);
  }
  ~Program() { context.Terminate(true); }

  Observations RunFast() {
    observations.clear();
    return Finish(context.ExecuteInCurrentState());
  }

  Observations RunPlainly() {
    observations.clear();
    context.SetState(RunState::kRunning);
    ZAMError error;
    while (error.Succeeded() && context.GetState() == RunState::kRunning) {
      error = context.ExecuteInstruction();
    }
    return Finish(error);
  }

 private:
  Observations Finish(ZAMError error) {
    observations.push_back(error.Failed() ? platform::ToUtf8(error.Text()) : "ended");
    observations.push_back(SavedBytes(context, context.GetStack()));
    return observations;
  }

  TestCompiler compiler_;

 public:
  RTMContext context;
};

void ExpectAgreement(const std::string& source) {
  const Observations expected = Program(source).RunPlainly();
  EXPECT_GT(expected.size(), 2U);
  for (const bool locked : {false, true}) {
    SetThreadSafeMode(locked);
    const Observations actual = Program(source).RunFast();
    const auto same = std::ranges::mismatch(actual, expected).in1 - actual.begin();
    EXPECT_TRUE(actual == expected) << "after " << same << " observations, locked " << locked;
  }
  SetThreadSafeMode(false);
}

TEST(FastLoop, AgreesOnTheScriptTests) {
  for (const char* folder : {"control", "declarations", "expressions", "objects"}) {
    for (const auto& file :
         std::filesystem::directory_iterator(SourceDirectory() + "/tests/scripts/" + folder)) {
      SCOPED_TRACE(file.path());
      std::ostringstream source;
      source << std::ifstream(file.path()).rdbuf();
      ExpectAgreement(source.str());
    }
  }
}

// Of two NaNs, an operation keeps the left one, whichever order the compiler gave the operands.
TEST(FastLoop, AgreesOnWhichOfTwoNaNsRemains) {
  ExpectAgreement(R"(
    Include "testing.vdh"
    Function void main()
      Integer zero
      Real x := zero * 0.5
      x /= x
      Real y := -x
      Real sum := x
      sum += y
      Real product := y
      product *= x
      Real both := x * y + y * x
      Print(0)
    EndFunc)");
}

// Calls deeper than the loop keeps frames of its own, with blocks and variables in each, seen from
// the deepest call and again on the way back.
TEST(FastLoop, AgreesOnDeepCalls) {
  ExpectAgreement(R"(
    Include "testing.vdh"
    Function Integer Down(Integer depth)
      Integer here := depth * 2
      For k := 1 To 1
        If depth == 0
          Print(here)
          Return here
        EndIf
        here += Down(depth - 1)
      Next
      If depth % 50 == 0
        Print(here)
      EndIf
      Return here
    EndFunc
    Function void main()
      Print(Down(300))
    EndFunc)");
}

// Random statements over every kind of place. Many fail, by a division or an index, in mid-step.
class RandomProgram {
 public:
  explicit RandomProgram(uint32_t seed) : random_(seed) {}

  std::string Source() {
    std::string source = kPrelude;
    for (int round = 0; round < 40; ++round) {
      source += "Try\nInteger n := " + Pick({"0", "2", "5", "total", "pair.a"}) +
                "\nInt8 small := n\nReal x := n * 0.5\n";
      // A new Array each round, which stays packed until something needs its elements as objects.
      source += "Integer[] packed\npacked += n\npacked += 5\n";
      source += "String s := text\nInteger& alias := " +
                Pick({"n", "list[1]", "pair.b", "packed[1]", "total"}) + "\n";
      for (int count = 0; count < 4; ++count) source += Expand("T", 4) + "\n";
      source += "Print(0)\nCatch(Integer code, String message)\nPrint(1)\nEndTry\n";
    }
    return source + "Print(2)\nEndFunc\n";
  }

 private:
  static constexpr char kPrelude[] = R"(
    Include "testing.vdh"
    Integer total
    Class First
    Public
      Integer a
      Function Integer Get(Integer k)
        Return a += k
      EndFunc
    EndClass
    Class Second
    Public
      Integer b
      Function Integer Mix(Integer k)
        Return b - k
      EndFunc
    EndClass
    Class Pair : Public First, Public Second
    Public
      Real c
      Function Integer Get(Integer k)
        Return a + Mix(k)
      EndFunc
    EndClass
    Function Integer Bump(Integer& value, Uint8 amount)
      value += amount
      Return total += 1
    EndFunc
    Function Integer& Same(Integer& value)
      Return value
    EndFunc
    Function Integer Seen(Integer value, Real real, String label)
      Print(value)
      Return value + label.GetLength()
    EndFunc
    Function Integer Ask(Second& part, Integer k)
      Return part.Mix(k) + part.b
    EndFunc
    Function Integer Root(Integer limit)
      For i := 1 To 9
        For j := i To i
          If j * j > limit
            Return j
          EndIf
        Next
      Next
      Return 0
    EndFunc
    Function void main()
      Integer[6] list
      Hash<Integer> table
      Pair pair
      First first
      String text := "t"
  )";

  std::string Pick(std::initializer_list<const char*> choices) {
    return choices.begin()[random_() % choices.size()];
  }

  // sTatement, Integer, Place, Real, String; "$I" stands for another of that kind.
  std::string Rule(char kind, bool is_leaf) {
    switch (kind) {
      case 'T':
        if (random_() % 8 == 0) {  // Loops whose passes declare, call, jump out, or do none.
          return Pick(
              {"For k := 1 To $I % 4\n$T\nNext", "For k := 0 To 2\nContinue If k == $I\n$T\nNext",
               "For d := 0 To 2\nInteger e := $I\nBreak If e > d\n$P += e\nNext",
               "For k := 1 To 2\nFirst own\nown.a := $I\n$P += own.Get($I)\nNext",
               "For k := 1 To 2\nPair own\nInteger& b := own.b\nb += $I\n$P += Ask(own, b)\n"
               "Print(b)\nNext"});
        }
        return Pick({"$P := $I",
                     "$P += $I",
                     "$P -= $I",
                     "$P *= $I",
                     "$P %= $I",
                     "$P := $R",
                     "small := $I",
                     "small += $I",
                     "x := $R",
                     "x *= $R",
                     "pair.c += $I",
                     "s := $S",
                     "text := $S",
                     "s += $S",
                     "list += $I",
                     "Print($P ? $I : $R)",
                     "packed += $I",
                     "packed[packed.GetLength()] := $I",
                     "Print(packed[$I % 4])",
                     "If $I\n$P := $I\nEndIf",
                     "If $R < $I\nx := 1\nEndIf",
                     "For i := 1 To 3\n$P += i * $I\nNext"});
      case 'P':
        if (is_leaf)
          return Pick({"n", "total", "alias", "pair.a", "pair.b", "table[s]", "packed[0]"});
        return Pick({"n", "total", "list[n]", "list[$I % 7]", "table[$S]", "Same($P)", "pair.b",
                     "packed[$I % 5]", "packed[n]"});
      case 'I':
        if (is_leaf) return Pick({"$P", "$P", "small", "3", "200", "0", "(-7)"});
        return Pick({"$P",
                     "($I + $I)",
                     "($I - $P)",
                     "($P * $I)",
                     "($I / $P)",
                     "($I & $I)",
                     "(-$P)",
                     "(-small + $I)",
                     "(!$P)",
                     "($I < $I)",
                     "($R != $R)",
                     "($S >= $S)",
                     "($I > 3 && $P)",
                     "($P || $I == $I && $P)",
                     "($P === $P)",
                     "Bump($P, $I)",
                     "Seen($I, $I, $S)",
                     "Ask(pair, $I)",
                     "Root($I)",
                     "pair.Get($I)",
                     "first.Get($I)",
                     "Seen(n, x, s)",
                     "($I - String($W).GetLength())"});
      case 'R':
        if (is_leaf) return Pick({"x", "pair.c", "1.25"});
        return Pick({"($R + $I)", "($I * $R)", "($R / $R)", "(-x)", "Real(x.Abs())"});
      case 'W':
        return TextRule();
      default:
        if (is_leaf) return Pick({"s", "text", "\"k\""});
        return Pick({"($S + \"+\")", "(\"<\" + $S)", "String($I)", "String(s.Left($I))", "$W"});
    }
  }

  // Texts that the loop makes without objects but the result: parts and lengths of Strings, with
  // counts out of range and of the wrong type, conversions, sums of temporaries, and tags.
  std::string TextRule() {
    return Pick({"String($S.Right($I))", "String(text.Left(x))", "($S + String($I))",
                 "(String(table[$S]) + s)", "String($I + String($S).GetLength())"});
  }

  std::string Expand(const std::string& kind, int depth) {
    std::string text = Rule(kind.front(), depth <= 1);
    for (size_t at = 0; (at = text.find('$')) != std::string::npos;) {
      text.replace(at, 2,
                   Expand(text.substr(at + 1, 1), depth - 1 - static_cast<int>(random_() % 2)));
    }
    return text;
  }

  std::mt19937 random_;
};

TEST(FastLoop, AgreesOnRandomPrograms) {
  for (uint32_t seed = 0; seed < 25 && !HasFailure(); ++seed) {
    SCOPED_TRACE(seed);
    ExpectAgreement(RandomProgram(seed).Source());
  }
}

// The loop never calls the host, so all its state is in slots when the pause arrives, and an Array
// that it keeps packed is saved as objects.
TEST(FastLoopThreadTest, ASaveMadeInAPauseGoesOnInThePlainInterpreter) {
  const std::string source = R"(
    Integer stop
    Function Integer Add(Integer& sum, Integer amount)
      For k := 1 To amount
        sum += 1
      Next
      Return amount
    EndFunc
    Function Integer main()
      Integer sum
      Integer check
      Real rounds
      Integer[] laps
      Integer count
      While stop == 0
        check := check + Add(sum, 5)
        rounds += 1
        If count < 1000
          laps[count] := 5
          count += 1
        EndIf
      EndWhile
      Integer total
      For k := 0 To count - 1
        total += laps[k]
      Next
      Return 1000 + (sum - check) + (rounds * 5 == sum) + (total - count * 5)
    EndFunc)";
  Program running(source);
  std::thread thread([&] { EXPECT_OK(running.context.ExecuteInCurrentState()); });
  for (int pause = 0; pause < 10; ++pause) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EMemoryFile save;
    EXPECT_OK(running.context.Suspend(platform::kInfinite));
    EXPECT_OK(running.context.SaveContext(save));
    EXPECT_OK(running.context.Resume());

    Program resumed(source);
    save.Seek(0);
    EXPECT_OK(resumed.context.LoadContext(save));
    As<RTMInteger>(resumed.context.GetGlobalTable()->FindVariable(u"stop"))->SetValue(1);
    resumed.RunPlainly();
    const auto* result = As<RTMInteger>(resumed.context.GetResult());
    EXPECT_EQ(result ? result->Value() : 0, 999);
  }
  running.context.SetState(RunState::kStopped);
  thread.join();
}

}  // namespace

extern "C" intptr_t rtm_Observe(RTMContext* context, ValueList* arguments) {
  const SaveScope scope;
  observations.push_back(SavedBytes(*context, context->GetStack()) +
                         SavedBytes(*context, *context->GetGlobalTable()));
  return MethodCall(*context, *arguments).Return().Word();
}

}  // namespace pimora::test
