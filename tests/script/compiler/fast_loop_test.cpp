// The fast loop against the plain interpreter, on compiled programs. Whenever a program prints, the
// two must have the same stack and the same globals, down to the bytes of a save.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "base/io/memory_file.h"
#include "platform/text/unicode.h"
#include "script/compiler/compiler_fixture.h"
#include "script/object/method_call.h"
#include "script/object/runtime/save_scope.h"
#include "script/vm/context.h"
#include "script/vm/interpreter/fast/decoder.h"
#include "script/vm/interpreter/fast/handlers.h"
#include "support/printers.h"
#include "support/project_paths.h"

namespace pimora::test {
namespace {

using Observations = std::vector<std::string>;
Observations observations;
// Where the native Observe stops the run, as a host would to save it: after that many observations.
size_t stop_after_observations = SIZE_MAX;

std::string SavedBytes(RTMContext& context, RTMObject& object) {
  EMemoryFile file;
  if (object.Save(file, context).Failed()) return "cannot be saved";
  std::string bytes(static_cast<size_t>(file.GetLength()), '\0');
  file.Seek(0);
  file.Read(bytes.data(), bytes.size());
  return bytes;
}

// Every program here ends by its own counts, so a run past these bounds has lost its way, as a
// wrong end of a pass makes it loop for ever: it fails rather than hangs. The plain run counts its
// instructions. The fast loop, which runs the same program faster than the plain Interpreter, is
// stopped as a host would stop it once it has run many times as long as the last plain run did.
constexpr uint64_t kMostPlainInstructions = 100'000'000;
constexpr int kFastRunSlack = 20;
constexpr std::chrono::seconds kLeastFastRunBound{10};
std::chrono::steady_clock::duration last_plain_run_time{};

// Stops a run that goes on past its deadline, as a host would stop it. One thread watches each run
// in turn, so that the many short runs after loads start no thread of their own.
class RunWatch {
 public:
  static RunWatch& Instance() {
    static RunWatch watch;
    return watch;
  }
  RunWatch(const RunWatch&) = delete;
  RunWatch& operator=(const RunWatch&) = delete;
  ~RunWatch() {
    {
      const std::scoped_lock lock(mutex_);
      quitting_ = true;
    }
    changed_.notify_one();
    watcher_.join();
  }

  void Start(RTMContext& context, std::chrono::steady_clock::duration bound) {
    {
      const std::scoped_lock lock(mutex_);
      context_ = &context;
      deadline_ = std::chrono::steady_clock::now() + bound;
      exceeded_ = false;
    }
    changed_.notify_one();
  }
  // Whether the run ended within its bound.
  bool End() {
    const std::scoped_lock lock(mutex_);
    context_ = nullptr;
    return !exceeded_;
  }

 private:
  RunWatch() : watcher_([this] { Watch(); }) {}

  void Watch() {
    std::unique_lock lock(mutex_);
    while (!quitting_) {
      if (!context_) {
        changed_.wait(lock);
        continue;
      }
      // A run that has ended, or another one, has moved the deadline.
      const auto deadline = deadline_;
      if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && context_ &&
          deadline_ == deadline) {
        exceeded_ = true;
        context_->SetState(RunState::kStopped);
        context_ = nullptr;
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  RTMContext* context_ = nullptr;
  std::chrono::steady_clock::time_point deadline_;
  bool exceeded_ = false;
  bool quitting_ = false;
  std::thread watcher_;
};

class Program {
 public:
  explicit Program(const std::string& source) : source_(source) {
    compiler_->include_files["testing.vdh"] = R"(
      Prototype Integer Observe() native
      Function void Print(Reference value)
        Observe()
      EndFunc)";
    EXPECT_TRUE(compiler_->Compile(source)) << compiler_->errors.front().message << " in line "
                                            << compiler_->errors.front().line_number;
    EXPECT_OK(compiler_->image.ResolveReferences());
    EXPECT_OK(context.LoadImage(compiler_->image, true));
    EXPECT_OK(context.PrepareCall(context.FindFunction(u"main").value(), {}));
    context.SetState(RunState::kRunning);
  }
  // The same code again. The image holds the live globals, so each context needs one of its own.
  explicit Program(const Program& other) : Program(other.source_) {}
  ~Program() { context.Terminate(true); }

  Observations RunFast() {
    observations.clear();
    RunWatch::Instance().Start(context,
                               std::max<std::chrono::steady_clock::duration>(
                                   kLeastFastRunBound, kFastRunSlack * last_plain_run_time));
    const ZAMError error = context.ExecuteInCurrentState();
    EXPECT_TRUE(RunWatch::Instance().End()) << "the fast loop ran past its bound";
    return Finish(error);
  }

  Observations RunPlainly() {
    observations.clear();
    const auto start = std::chrono::steady_clock::now();
    context.SetState(RunState::kRunning);
    ZAMError error;
    uint64_t instructions = 0;
    while (error.Succeeded() && context.GetState() == RunState::kRunning) {
      if (++instructions > kMostPlainInstructions) {
        ADD_FAILURE() << "the plain run went past " << kMostPlainInstructions << " instructions";
        break;
      }
      error = context.ExecuteInstruction();
    }
    last_plain_run_time = std::chrono::steady_clock::now() - start;
    return Finish(error);
  }

  // What the run has observed, then how it ended and its stack.
  Observations Finish(ZAMError error) {
    observations.push_back(error.Failed() ? platform::ToUtf8(error.Text()) : "ended");
    observations.push_back(SavedBytes(context, context.GetStack()));
    return observations;
  }

 private:
  const std::string source_;
  std::unique_ptr<TestCompiler> compiler_ = std::make_unique<TestCompiler>();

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

// A main that runs `Walk(form)` for each form from 1 to `forms`, printing what a failure says.
std::string WalkingEachForm(int forms) {
  return R"(
    Function void main()
      For form := 1 To )" +
         std::to_string(forms) + R"(
        Try
          Print(Walk(form))
        Catch(Integer code, String message)
          Print(message)
        EndTry
      Next
    EndFunc
  )";
}

// The same on the first programs of a generator, whose constructor takes the seed.
template <typename Generator>
void ExpectAgreementOnPrograms() {
  for (uint32_t seed = 0; seed < 25 && !::testing::Test::HasFailure(); ++seed) {
    SCOPED_TRACE(seed);
    ExpectAgreement(Generator(seed).Source());
  }
}

// One test a folder, so that the sanitizers' builds run them side by side, each within its limit.
class ScriptTestsOfAFolder : public testing::TestWithParam<const char*> {};

TEST_P(ScriptTestsOfAFolder, AgreeInBothInterpreters) {
  for (const auto& file :
       std::filesystem::directory_iterator(SourceDirectory() + "/tests/scripts/" + GetParam())) {
    SCOPED_TRACE(file.path());
    std::ostringstream source;
    source << std::ifstream(file.path()).rdbuf();
    ExpectAgreement(source.str());
  }
}

INSTANTIATE_TEST_SUITE_P(FastLoop, ScriptTestsOfAFolder,
                         testing::Values("control", "declarations", "expressions", "objects"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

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

// Calls far deeper than the native stack could hold a frame for each. A call that passes a String
// ends its copy of the argument after the callee's steps have run, so the compiler cannot make the
// handler's last call a jump; only the cut of the chain of handlers bounds the native stack.
TEST(FastLoop, AgreesOnCallsDeeperThanTheNativeStack) {
  ExpectAgreement(R"(
    Include "testing.vdh"
    Function Integer Down(String text, Integer depth)
      If depth == 0
        Return 0
      EndIf
      Return Down(text, depth - 1) + 1
    EndFunc
    Function void main()
      Print(Down("a", 120000))
    EndFunc)");
}

// Passes that declare nothing, nested where the frames are about to run out: the fast loop counts
// them on its records only while there is room for as many as it could count, so it gives up
// where the plain interpreter runs out, after as many passes as it.
TEST(FastLoop, AgreesWhereQuietPassesRunOutOfFrames) {
  std::string passes;
  std::string ends;
  for (int depth = 0; depth < 48; ++depth) {
    passes += "For q" + std::to_string(depth) + " := 1 To 1\ndeepest += 1\n";
    ends += "Next\n";
  }
  const size_t depth = RTMStack::kMaxFrames - 40;
  ExpectAgreement(R"(
    Include "testing.vdh"
    Integer deepest
    Function void Down(Integer depth)
      If depth > 0
        Down(depth - 1)
        Return
      EndIf
      )" + passes +
                  ends + R"(
    EndFunc
    Function void main()
      Try
        Down()" + std::to_string(depth) +
                  R"()
      Catch(Integer code, String message)
        Print(deepest)
        Print(message)
      EndTry
    EndFunc)");
}

// A computation, copy or compare just before a call or a return that gives up where it would alone:
// a narrow temporary, a Real, a NaN, the most negative value divided by -1, and a divisor of zero,
// each within a called function.
TEST(FastLoop, AgreesWhereAStepBeforeACallOrAReturnGivesUp) {
  constexpr char kFunctions[] = R"(
    Include "testing.vdh"
    Function Integer Id(Integer v)
      Return v
    EndFunc
    Function Int8 Narrow(Int8 v)
      Return v
    EndFunc
    Function Integer Widened(Int8 v)
      Return Narrow(v) + 100
    EndFunc
    Function Integer Below(Real r)
      If r < 1.0
        Return 1
      EndIf
      Return 2
    EndFunc
    Function Real Mixed(Integer n, Real r)
      Return n + r
    EndFunc
    Function Integer Quotient(Integer a, Integer b)
      Return Id((a - 1) / b)
    EndFunc
    Function Integer Remainder(Integer a, Integer b)
      Return (a + 1) % b
    EndFunc
  )";
  for (const char* main : {R"(
        Function void main()
          Integer total
          For i := 1 To 30
            total += Id(i * 3) + Widened(i * 7) + Below(i * 0.1)
            Print(total)
          Next
          Print(Mixed(3, 0.25))
          Print(Remainder(-9223372036854775807 - 2, -1))
          Print(Quotient(-9223372036854775807, -1))
          Print(Quotient(7, 0))
        EndFunc)",
                           R"(
        Function void main()
          Integer zero
          Real nan := zero * 0.5
          nan /= nan
          Print(Below(nan))
          Print(Remainder(5, zero))
        EndFunc)"}) {
    ExpectAgreement(std::string(kFunctions) + main);
  }
}

// Virtual calls deeper than the loop keeps frames of its own, through a base that lies at an offset
// and on a call site that meets three classes, with a block and a narrowed parameter in each frame.
constexpr char kDeepVirtualCalls[] = R"(
  Include "testing.vdh"
  Class Base
  Public
    Integer seen
    Function Integer Walk(Int8 k, Integer depth)
      seen += k
      Return k
    EndFunc
  EndClass
  Class Other
  Public
    Integer pad
    Function Integer Walk(Int8 k, Integer depth)
      Integer here := k
      For i := 1 To 1
        If depth > 0
          here += Walk(k + 100, depth - 1)
        EndIf
      Next
      If depth % 40 == 0
        Print(here)
      EndIf
      Return here + pad
    EndFunc
  EndClass
  Class Both : Public Base, Public Other
  Public
    Function Integer Walk(Int8 k, Integer depth)
      If depth > 0
        Return Other::Walk(k, depth)
      EndIf
      Print(k)
      Return k
    EndFunc
  EndClass
  Class Last : Public Other
  Public
    Function Integer Walk(Int8 k, Integer depth)
      Integer& alias := pad
      alias += 1
      Return Other::Walk(k, depth) - alias
    EndFunc
  EndClass
  Function Integer Through(Other& one, Integer k, Integer depth)
    Return one.Walk(k, depth)
  EndFunc
  Function void main()
    Both both
    Other other
    Last last
    Integer sum
    For round := 0 To 5
      sum += Through(both, round * 90, 3)
      sum += Through(other, round, 2)
      sum += Through(last, -round * 70, 1)
    Next
    Print(sum)
    Print(Through(both, 7, 200))
    Print(Through(last, 9, 150))
    Print(Through(other, 11, 130))
  EndFunc)";

TEST(FastLoop, AgreesOnDeepVirtualCalls) { ExpectAgreement(kDeepVirtualCalls); }

// Virtual calls whose parameters are not all Integers, with Reals rounded into Integers, on call
// sites that meet three classes.
TEST(FastLoop, AgreesOnVirtualCallsOfEveryParameterKind) {
  ExpectAgreement(R"(
    Include "testing.vdh"
    Class A
    Public
      Integer n
      Function Integer Take(Int8 k, Real r, String s, Integer& out)
        out += k
        Return k + r + s.GetLength() + n
      EndFunc
      Function Integer Round(Integer k)
        Return k
      EndFunc
    EndClass
    Class B : Public A
    Public
      Function Integer Take(Int8 k, Real r, String s, Integer& out)
        s += "b"
        out -= k
        Return A::Take(k + 1, r * 2, s, out) + 1
      EndFunc
    EndClass
    Class C : Public B
    Public
      Function Integer Round(Integer k)
        Return k * 10
      EndFunc
    EndClass
    Function Integer Use(A& one, Integer i, Integer& out)
      Return one.Take(i * 60, i * 0.5, "w", out) + one.Round(i * 0.5 + 0.5) + one.Round(-i * 0.5)
    EndFunc
    Class T
    Public
      Integer t
      Function Integer F(Integer k)
        Return k + 1
      EndFunc
    EndClass
    Class L : Public T
    Public
      Function Integer F(Integer k)
        Return k + 2
      EndFunc
    EndClass
    Class R : Public T
    Public
      Integer r
    EndClass
    Class D : Public L, Public R
    EndClass
    Function Integer Twice(T& one, Integer k)
      Return one.F(k)
    EndFunc
    Function void main()
      D d
      L& left := d
      R& right := d
      T& through_left := left
      T& through_right := right
      For i := 1 To 3
        Print(Twice(through_left, i) * 10 + Twice(through_right, i))
      Next
      A a
      B b
      C c
      Integer out
      Integer sum
      For i := -7 To 7
        sum += Use(a, i, out)
        sum += Use(b, i, out)
        sum += Use(c, i, out)
        Print(sum)
      Next
      Print(out)
    EndFunc)");
}

std::string PickOne(std::mt19937& random, std::initializer_list<const char*> choices) {
  return choices.begin()[random() % choices.size()];
}

// What every generator of random programs has: its stream of choices, from its seed, so that a
// seed always gives the same program.
class ProgramGenerator {
 protected:
  explicit ProgramGenerator(uint32_t seed) : random_(seed) {}

  std::string Pick(std::initializer_list<const char*> choices) { return PickOne(random_, choices); }
  std::string Pick(std::initializer_list<std::string> choices) {
    return choices.begin()[random_() % choices.size()];
  }

  std::mt19937 random_;
};

// Random statements over every kind of place. Many fail, by a division or an index, in mid-step.
// Each kind of construct has a function of its own; "$I" in a choice stands for another Integer,
// and likewise $T (statement), $P (Integer place), $R (Real) and $S (String).
class RandomProgram : public ProgramGenerator {
 public:
  explicit RandomProgram(uint32_t seed, int rounds = 40)
      : ProgramGenerator(seed), rounds_(rounds) {}

  std::string Source() {
    // Each kind of construct brings the declarations that its statements use.
    std::string source = std::string(kPrelude) + kInstances + kCalls + kArrays + kMain;
    for (int round = 0; round < rounds_; ++round) {
      source += "Try\nInteger n := " + Pick({"0", "2", "5", "total", "pair.a", "square.size"}) +
                "\nInt8 small := n\nReal x := n * 0.5\n";
      // A new Array each round, which stays packed until something needs its elements as objects.
      source += "Integer[] packed\npacked += n\npacked += 5\nReal[] reals\nreals += x\n";
      source += "String s := text\nInteger& alias := " +
                Pick({"n", "list[1]", "pair.b", "packed[1]", "total", "points[1].px"}) + "\n";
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
      Function Integer Twice()
        Return a * 2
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
    Function Integer Three(Integer a, Int8 b, Integer c)
      If c > 0
        Return Three(b, a, c - 1) + b
      EndIf
      Print(b)
      Return a - b
    EndFunc
    Function Integer Poly(First& one, Integer k)
      Return one.Get(k) + one.a
    EndFunc
    Function Integer Two(Integer a, Int16 b)
      Return Three(a, b, 1) - b
    EndFunc
    Function Integer Four(Integer a, Integer b, Integer c, Integer d)
      Return a - b + Two(c, d)
    EndFunc
    Function Integer Make(Integer k)
      String word := "m"
      word += "x"
      If k > 2
        First own
        own.a := k
        Return own.a + word.GetLength()
      EndIf
      Return k + word.GetLength()
    EndFunc
  )";
  // Virtual calls, instances with and without a destructor, structures.
  static constexpr char kInstances[] = R"(
    Class Shape
    Public
      Integer size
      Prototype Integer Area() abstract
      Function void Grow(Integer amount)
        size := (size + amount) % 100
      EndFunc
      Function Integer Scaled(Integer k)
        Return Area() * k + size
      EndFunc
      Function Integer Spread(Integer k, Integer m)
        size := (size + k - m) % 100
        Return Area() - m
      EndFunc
      Function Integer Deep(Integer n)
        If n <= 0
          Return Area()
        EndIf
        Return Deep(n - 1) + size
      EndFunc
      Function Integer Weighed(Real weight, Integer k)
        Return Area() * weight + k
      EndFunc
      Function Integer Toward(Shape& other, Real weight, Integer k)
        size := (size + other.size + k) % 100
        Return other.Weighed(weight, k) - size
      EndFunc
    EndClass
    Class Square : Public Shape
    Public
      Function Integer Area()
        Return size * size
      EndFunc
    EndClass
    Class Triangle : Public Shape
    Public
      Integer base
      Function Integer Area()
        base += 1
        Return size * base / 2
      EndFunc
      Function void Grow(Integer amount)
        Shape::Grow(amount + base)
      EndFunc
      Function Integer Weighed(Real weight, Integer k)
        base += k
        Return Shape::Weighed(weight * 2, base)
      EndFunc
    EndClass
    Class Guarded : Public Square
    Public
      Function void ~Guarded()
        total += size
      EndFunc
      Function Integer Area()
        Return Square::Area() + 1
      EndFunc
    EndClass
    Class Sized : Public Square
    Public
      Function void Sized(Integer given)
        size := given % 100
      EndFunc
    EndClass
    Structure Point
      Integer px
      Integer py
      Real pr
    EndStruct
    Square square
    Triangle triangle
    Guarded guarded
    Point[] points
    Function Shape& Choose(Integer k)
      If k % 3 == 0
        Return square
      EndIf
      If k % 3 == 1
        Return triangle
      EndIf
      Return guarded
    EndFunc
    Function Integer Visit(Shape& shape, Integer amount)
      shape.Grow(amount)
      Return shape.Area()
    EndFunc
    Function Integer Nest(Integer n)
      Square own
      own.size := n
      If n <= 0
        Return own.Area()
      EndIf
      Return Nest(n - 1) + Visit(own, n)
    EndFunc
    Function Integer Risky(Integer k)
      Guarded held
      held.size := k % 50
      Return held.Area() / k
    EndFunc
  )";
  // Parameters of every kind, recursion and a call in place of the caller. The last argument or the
  // result computed just before the call or the return, which may then give up: for a divisor of
  // zero, a Real, a narrow result, a packed element passed by reference, or an instance that the
  // return must end.
  static constexpr char kCalls[] = R"(
    Function Integer Fib(Integer n)
      If n < 2
        Return n
      EndIf
      Return Fib(n - 1) + Fib(n - 2)
    EndFunc
    Function Integer Mixed(Integer i, Real r, String label, Integer& out)
      out += i
      Return r * 2 + label.GetLength()
    EndFunc
    Function Real Scale(Real r, Integer k)
      Return r * k + 0.5
    EndFunc
    Function String Tagged(String words, Integer k)
      Return words + String(k % 10)
    EndFunc
    Function Integer Gcd(Integer a, Integer b)
      If b == 0
        Return a
      EndIf
      Return Gcd(b, a % b)
    EndFunc
    Function Real Halves(Real r, Integer k)
      If k < 1
        Return r
      EndIf
      Return Halves(r * 0.5, k - 1) + r
    EndFunc
    Function Int8 Narrow(Int8 v)
      Return v
    EndFunc
    Function Integer Widened(Int8 v)
      Return Narrow(v) * 50
    EndFunc
    Function Integer Owned(Integer k)
      First own
      If k < 2
        Return k
      EndIf
      Return Owned(k - 1) * 2
    EndFunc
    Function Integer CountDown(Integer n, Integer& steps)
      steps += 1
      If n <= 0
        Return steps
      EndIf
      Return Leave CountDown(n - 1, steps)
    EndFunc
    Function Integer Scan(Integer limit, Integer& seen)
      For i := 0 To 3
        For j := 0 To 3
          seen += j
          Continue If j == i
          If i * j > limit
            Return i * 10 + j
          EndIf
          Break If j > limit
        Next
        Continue If i == limit
        seen -= 1
      Next
      Return seen
    EndFunc
  )";
  // Arrays passed by reference, read, grown and passed down a recursion.
  static constexpr char kArrays[] = R"(
    Function Integer Sum(Integer[]& values)
      Integer sum
      For i := 0 To values.GetLength() - 1
        sum += values[i]
      Next
      Return sum
    EndFunc
    Function void Fill(Integer[]& values, Integer count)
      For i := 1 To count % 4
        values += i
      Next
    EndFunc
    Function Real Mean(Real[]& values)
      Real sum
      For value | values[i]
        sum += value
      Next
      Return sum / (values.GetLength() + 1)
    EndFunc
    Function Integer Tower(Integer n, Integer[]& values)
      Integer length := values.GetLength()
      If n <= 0
        Return length
      EndIf
      values += n
      Return Tower(n - 1, values) + values[n % (length + 1)]
    EndFunc
  )";
  static constexpr char kMain[] = R"(
    Function void main()
      Integer[6] list
      Hash<Integer> table
      Pair pair
      First first
      String text := "t"
      points[2].py := 1
      Integer& kept := total
      Hash<Real> weights
      Shape&[] cast
      cast[0] ::= square
      cast[1] ::= new Guarded
      cast[2] ::= triangle
  )";

  std::string Rule(char kind, bool is_leaf) {
    switch (kind) {
      case 'T':
        return Statement();
      case 'P':
        return Place(is_leaf);
      case 'I':
        return is_leaf ? IntegerLeaf() : IntegerExpression();
      case 'R':
        return is_leaf ? RealLeaf() : RealExpression();
      case 'W':
        return TextRule();
      default:
        if (is_leaf) return Pick({"s", "text", "\"k\""});
        return Pick({
            "($S + \"+\")",
            "(\"<\" + $S)",
            "String($I)",
            "String(s.Left($I))",
            "Tagged($S, $I)",
            "$W",
        });
    }
  }

  // Texts that the loop makes without objects but the result: parts and lengths of Strings, with
  // counts out of range and of the wrong type, conversions, sums of temporaries, and tags.
  std::string TextRule() {
    return Pick({
        "String($S.Right($I))",
        "String(text.Left(x))",
        "($S + String($I))",
        "(String(table[$S]) + s)",
        "String($I + String($S).GetLength())",
        "String($S.Middle($I))",
        "String(s.Middle($I, x))",
        "String($S.Find($S, $I) + $S.Find(text))",
    });
  }

  std::string RealLeaf() { return Pick({"x", "pair.c", "1.25", "points[1].pr", "reals[0]"}); }

  // Reals in locals, members, elements of Arrays and Hashes, and results.
  std::string RealExpression() {
    return Pick({
        "($R + $I)",
        "($I * $R)",
        "($R / $R)",
        "(-x)",
        "Real(x.Abs())",
        "Scale($R, $I)",
        "points[$I % 3].pr",
        "reals[$I % 3]",
        "weights[$S]",
        "Mean(reals)",
    });
  }

  std::string Statement() {
    switch (random_() % 19) {
      case 0:
        return Loop();
      case 1:
      case 2:
        return ArrayStatement();
      case 3:
        return InstanceStatement();
      case 4:
        return RealStatement();
      case 5:
        return SwitchStatement();
      case 6:
        return CastStatement();
      default:
        return SimpleStatement();
    }
  }

  std::string SimpleStatement() {
    return Pick({
        "$P := $I",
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
        "If $I\n$P := $I\nEndIf",
        "If $R < $I\nx := 1\nEndIf",
        "If $S.Right($I) < \"k\"\n$P += 1\nEndIf",
        "If $S.Middle($I, $I) == \"t\"\n$P += 1\nEndIf",
        "If $S.Left($I) < text\n$P += 1\nEndIf",
        "If $I > 0 && $P < $I && small != $I\n$P += 1\nEndIf",
        "If ($P > $I || small < $I) && $I != 0 && x < $R\n$P -= 1\nElse\n$P += 2\nEndIf",
        "For k := 0 To 3\nIf k > 0 && k < 3 && $I != k || k == small\n$P += k\nEndIf\nNext",
        "For i := 1 To 3\n$P += i * $I\nNext",
        "Try\n$T\nCatch(Integer code, String message)\n$P += 1\nEndTry",
    });
  }

  // Loops whose passes declare, call, jump out, or do none.
  std::string Loop() {
    return Pick({
        "For k := 1 To $I % 4\n$T\nNext",
        "For k := 0 To 2\nContinue If k == $I\n$T\nNext",
        "For d := 0 To 2\nInteger e := $I\nBreak If e > d\n$P += e\nNext",
        "For k := 1 To 2\nFirst own\nown.a := $I\n$P += own.Get($I)\nNext",
        "For k := 1 To 2\nPair own\nInteger& b := own.b\nb += $I\n$P += Ask(own, b)\n"
        "Print(b)\nNext",
        "Begin\nInteger w\nWhile w < 3\nw += 1\n$T\nEndWhile\nEnd",
        // Nested passes that declare nothing, left by Break and Continue at either depth, with
        // calls and observations inside, and a callee that returns from within such passes.
        "For k := 0 To 2\nFor m := k To 2\nContinue If m == $I\n$P += m\nBreak If $P > 50\n"
        "Print(m)\nNext\nNext",
        "For k := 1 To 3\nIf k == $I\nBreak\nEndIf\nFor m := 1 To k\nContinue If m == 2\n$T\n"
        "Next\nNext",
        "For k := 1 To 2\nFor m := 1 To 2\n$P += Scan($I % 4, $P)\nNext\nPrint(k)\nNext",
        "For k := 0 To 1\nFor m := 0 To 1\n$T\nNext\nInteger late := k\n$P += late\nNext",
        // Counted loops whose counter, step and bound are variables, which the body may change.
        "For k := small - 2 To small\n$T\nNext",
        "For k := small % 4 By k -= 1 While k > -2\n$T\nNext",
        "For k := small - 3 To small\nk += 1\n$T\nNext",
        "Begin\nInteger stride := 1 + small * small % 3\nInteger top := small % 8\n"
        "For k := -2 By k += stride While k < top\n$T\nNext\nEnd",
        "For k := small - 1 To small\nInteger e := k\n$P += e\nNext",
        // Constant steps either way, whose passes end on other tests than `k <= bound`, and
        // counters that wrap past either end of the Integers.
        "For k := small + 4 To small Step -2\n$T\nNext",
        "For k := small - 6 To small Step 3\nInteger e := k\n$P += e\nNext",
        "For k := 9223372036854775806 - small % 3 By k += 2 While k > 0\n$T\nNext",
        "For k := -9223372036854775807 + small % 2 By k -= 3 While k < 0\nInteger e := k % 7\n"
        "$P += e\nNext",
        "Begin\nInt8 narrow := 120 + small % 3\nFor By narrow += 3 While narrow > 100\n$T\nNext\n"
        "$P += narrow\nEnd",
        // Bounds of the form `variable ± constant`, with passes that declare numbers and
        // References, an object now and then, or nothing, and change the bound's variable.
        "For k := small - 3 To small - 1\n$T\nNext",
        "For k := 0 To small % 4 + 1\nInteger e := k * $I\nReal r := e * 0.5\n$P += e\nx += r\n"
        "Next",
        "For k := small - 2 To small + 1\nInteger& e := list[k % 6]\nReal r := $R\n$T\nNext",
        "For k := 1 To small % 5 + 2\nInteger e := $I\nsmall -= 1\n$P += e + k\nNext",
        "For k := small + 2 By k -= 1 While k > small - 1\nInteger e := k\n$P += e\nNext",
        "For k := 0 To small % 3 + 1\nInteger e := k\nIf e == $I\nString w := $S\n"
        "$P += w.GetLength()\nEndIf\n$P += e\nNext",
        // Bounds read from a global, which the pass may change, kept short by a count of passes.
        "Begin\nInteger passes\nFor k := total - 2 To total\n$T\npasses += 1\n"
        "Break If passes > 4\nNext\nEnd",
        "For k := total To total + 2\nInteger e := k\ntotal -= 1\nx += e\nNext",
        "For k := 0 To total\nBreak If k > 3\nInteger e := k * $I\n$T\nNext",
    });
  }

  // A packed Array of Integers, used every way the loop handles it, and then in ways that make
  // its elements objects: a method, a Print, a Reference that stays.
  std::string ArrayStatement() {
    return Pick({
        "packed += $I",
        "packed[packed.GetLength()] := $I",
        "Print(packed[$I % 4])",
        "packed[$I % 3] := $I",
        "packed[n % 2] += $I",
        "packed[$I % 2] -= $I",
        "packed[1] *= $I",
        "packed[$I % 2] /= $I",
        "table[String(packed[0])] := packed[$I % 2]",
        "kept ::= packed[$I % 3]",
        "kept += $I",
        "$P += kept",
        "$P += Bump(packed[$I % 3], $I)",
        "$P += Seen(packed[0], packed[1], s)",
        "For i := 0 To packed.GetLength() - 1\nInteger& e := packed[i]\ne += $I\nNext",
        "For e | packed[i]\n$P += e * i\nNext",
        "$P += Sum(packed)",
        "Fill(packed, $I)",
        "$P += Tower($I % 4, packed)",
        "$P += Integer(packed.Find($I))",
        "packed.Swap(0, 1)",
        "Print(packed)",
        "Begin\nInteger[] copy := packed\ncopy[0] += $I\n$P += copy[0] + copy.GetLength()\n"
        "End",
    });
  }

  // An Array of Reals, structure members and Hash values that are Reals.
  std::string RealStatement() {
    return Pick({
        "reals += $R",
        "reals[$I % 3] := $R",
        "reals[$I % 2] += $R",
        "reals[1] *= $R",
        "For r | reals[i]\nx += r * i\nNext",
        "Begin\nReal& at := reals[$I % 2]\nat -= $R\nEnd",
        "points[$I % 3].pr += $R",
        "weights[$S] += $R",
        "x := Mean(reals)",
    });
  }

  // Virtual calls through a base Reference with several receivers at one call site, with Integer,
  // Real and Reference parameters, members read and written in methods, and instances and
  // structures declared in blocks and loops.
  std::string InstanceStatement() {
    return Pick({
        "For k := 0 To 3\n$P += Visit(Choose(k + $I), k)\nNext",
        "For k := 1 To 2\nSquare own\nown.size := $I\n$P += Visit(own, k)\nNext",
        "For k := 1 To 2\nTriangle own\n$P += own.Scaled($I) + Visit(own, k)\nNext",
        "If $I\nGuarded held\nheld.size := $I % 50\n$P += held.Area()\nEndIf",
        "For k := 1 To 2\nGuarded held\nheld.Grow(k + $I)\n$P += Visit(held, k)\nNext",
        "Begin\nShape& chosen := Choose($I)\nchosen.Grow($I)\n$P += chosen.Scaled($I)\nEnd",
        "square.Grow($I)",
        "triangle.size := $I",
        "For k := 0 To 3\nShape& one := Choose(k + $I)\n"
        "$P += one.Toward(Choose(k), $R, k) + one.Weighed($R, $I)\nNext",
        "Begin\nShape& made := new Triangle\nmade.Grow($I)\n$P += Visit(made, $I)\n"
        "made ::= new Guarded\n$P += made.Scaled($I)\nEnd",
        "Begin\nPoint own\nown.px := $I\nown.pr := $R\n$P += own.px * 2\n"
        "points[$I % 3] := own\nEnd",
        "For k := 0 To 2\nPoint& at := points[k]\nat.px += $I\nat.pr *= 0.5\nNext",
        "points[$I % 4].py += $I",
        "For at | points[i]\nat.py += i\n$P += at.px\nNext",
        "points[$I % 4] := points[1]",
    });
  }

  // Switches of every shape: dense and sparse Integers, Strings, a Real against Integers and Reals,
  // cases of two types, none at all, nested ones and ones in loops, with Break, falling through and
  // Default, and on a local whose values lie before, between and beyond its cases.
  std::string SwitchStatement() {
    return Pick({
        "Switch $I % 5\nCase 0\n$P += 1\nBreak\nCase 1\nCase 2\n$T\nBreak\nCase 4\n$P -= 2\n"
        "Default\n$P += 3\nEndSwitch",
        "Switch $I\nCase -7\n$P += 1\nCase 200\n$T\nBreak\nCase 4294967296\n$P := 9\nEndSwitch",
        "Switch $S\nCase \"k\"\n$P += 1\nBreak\nCase \"t\"\nCase \"k+\"\n$T\nDefault\n$P -= 1\n"
        "EndSwitch",
        "Switch $R\nCase 0\n$P += 1\nBreak\nCase 1\n$T\nCase 2.5\n$P += 2\nEndSwitch",
        "Switch $I % 3\nCase 1\n$P += 1\nBreak\nCase \"1\"\n$P += 2\nBreak\nDefault\n$T\nEndSwitch",
        "Switch small\nEndSwitch",
        "Switch small\nDefault\n$P += small\nEndSwitch",
        "Switch packed[$I % 3]\nCase 5\nSwitch $I % 2\nCase 0\n$P += 1\nBreak\nDefault\n$T\n"
        "EndSwitch\nBreak\nCase 0\n$P -= 1\nDefault\nPrint($P)\nEndSwitch",
        "For k := 0 To 3\nSwitch k\nCase 1\nBreak\nCase 2\n$P += k\nBreak\nDefault\n$T\nEndSwitch\n"
        "Next",
        "For k := -1 To 6\nSwitch k\nCase 0\n$P += 1\nCase 2\nSwitch small\nCase 3\n$T\nBreak\n"
        "Case 1\n$P -= k\nEndSwitch\nBreak\nCase 5\n$P -= k\nDefault\nsmall := k % 4\n"
        "EndSwitch\nNext",
        "For k := 0 To 2\nSwitch Fib(k + $I % 4)\nCase 1\nCase 2\nBreak\nCase 3\n$P -= k\nBreak\n"
        "Default\n$P += k\nEndSwitch\n$P += 1\nNext",
        // A state that comes back 2^32 past a case, and an unsigned one with its Default first.
        "Begin\nInteger state := 1\nUint8 octet := $I\nFor k := 0 To 6\nSwitch state\nCase 1\n"
        "state := 4294967298\nBreak\nCase 2\n$P += k\nstate := 1\nBreak\nDefault\nstate := 2\n"
        "EndSwitch\nSwitch octet\nDefault\n$P -= 1\nCase 255\n$T\nBreak\nCase 1\n$P += k\n"
        "Case 0\noctet += $I\nEndSwitch\nNext\nEnd",
    });
  }

  // An Array of References to instances of several classes, stepped through with For-each and
  // virtual calls, its elements rebound, removed or left empty on the way, and bound to a declared
  // Reference, through a window of a base class too.
  std::string CastStatement() {
    return Pick({
        "For shape | cast[i]\n$P += shape.Area() + i\nNext",
        "For shape | cast[i]\nshape.Grow($I)\n$P += Visit(shape, i)\nNext",
        "For shape | cast[i] From 1\n$P += shape.Scaled($I)\nNext",
        "For shape | cast[i]\nIf i == $I % 4\nshape ::= triangle\nEndIf\n$P += shape.size\nNext",
        "For shape | cast[i]\ncast[i] ::= Choose(i + $I)\n$P += shape.Area()\nNext",
        "For shape | cast[i]\nIf i == $I % 3\ncast.Remove(i, 1)\nEndIf\n$P += shape.size + i\nNext",
        "Begin\nShape& held := cast[$I % 4]\n$P += held.Scaled($I)\nEnd",
        "For k := 0 To 2\nSquare& part := guarded\nShape& whole := part\n$P += whole.Area() + k\n"
        "Next",
        "cast[$I % 5] ::= Choose($I)",
        "cast[$I % 6] ::= new Sized($I)",
        "Print(cast)",
    });
  }

  std::string Place(bool is_leaf) {
    if (is_leaf) {
      return Pick({
          "n",
          "total",
          "alias",
          "pair.a",
          "pair.b",
          "table[s]",
          "packed[0]",
          "square.size",
          "points[0].py",
      });
    }
    return Pick({
        "n",
        "total",
        "list[n]",
        "list[$I % 7]",
        "table[$S]",
        "Same($P)",
        "pair.b",
        "packed[$I % 5]",
        "packed[n % 8]",
        "points[$I % 3].px",
        "triangle.base",
        "packed[packed.GetLength() - 1]",
    });
  }

  std::string IntegerLeaf() { return Pick({"$P", "$P", "small", "3", "200", "0", "(-7)"}); }

  std::string IntegerExpression() {
    if (random_() % 4 == 0) return Call();
    return Pick({
        "$P",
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
        "($I > 0 && $P < $I && $I != $P)",
        "(($P > $I || small < $I) && $I != 0 && $P)",
        "($I > 0 && $I + $P)",
        "($P || $I * $I)",
        "($P === $P)",
        "($S == $S)",
        "($S < $S)",
        "($S.Left($I) == \"k\")",
        "Integer(s.GetLength())",
        "Integer(packed.GetLength())",
        "($I - String($W).GetLength())",
        "Integer($S.Find($S))",
        "Integer(s.Find(\"b\", $I % 4))",
        "($S.Middle($I % 5, $I % 3) < $S)",
        "($S.Right($I) != s)",
        "Integer(($I % 1000).Format(10, $I % 8))",
    });
  }

  // Calls with Integer, Real, String and Reference parameters, recursion, and arguments that are
  // elements and members.
  std::string Call() {
    return Pick({
        "Bump($P, $I)",
        "Seen($I, $I, $S)",
        "Ask(pair, $I)",
        "Root($I)",
        "pair.Get($I)",
        "first.Get($I)",
        "Seen(n, x, s)",
        "Fib($I % 7)",
        "Visit(Choose($I), $I)",
        "Mixed($I, $R, $S, $P)",
        "Mixed(pair.a, pair.c, text, points[$I % 3].px)",
        "Mixed(packed[0], points[1].pr, s, packed[1])",
        "Choose($I).Area()",
        "square.Scaled($I)",
        "Visit(triangle, pair.b)",
        "Sum(packed)",
        "CountDown($I % 40, $P)",
        "Scan($I % 5, $P)",
        "Choose($I).Deep($I % 6)",
        "Nest($I % 5)",
        "Risky($I)",
        "Sized($I).Area()",
        "Visit(Sized($I), $I)",
        "square.Scaled(triangle.base)",
        "Three($I, $P, $I % 3)",
        "Poly(first, $I)",
        "Poly(pair, $I)",
        "Make($I)",
        "Two($I, $I)",
        "Two($R, $I)",
        "Two(x, $R)",
        "Choose($I).Spread($I, $I)",
        "square.Spread(n, $I)",
        "Gcd($I, $I)",
        "Gcd(n, small)",
        "Gcd($I, $I % n)",
        "Gcd(x, n - 1)",
        "Owned($I % 4)",
        "Widened($I)",
        "Integer(Halves($R, $I % 3))",
        "Integer(Halves(x, n))",
        "Bump(packed[$I % 2], n - 1)",
        "Four($I, $P, $I, 3)",
        "first.Twice()",
        "pair.Twice()",
    });
  }

  std::string Expand(const std::string& kind, int depth) {
    std::string text = Rule(kind.front(), depth <= 1);
    for (size_t at = 0; (at = text.find('$')) != std::string::npos;) {
      text.replace(at, 2,
                   Expand(text.substr(at + 1, 1), depth - 1 - static_cast<int>(random_() % 2)));
    }
    return text;
  }

  const int rounds_;
};

// String lengths and parts with counts of every kind and receivers of every kind, tags looked up
// under String variables in Hashes of every element kind, through References and with other keys,
// a variable that takes the text of a temporary, and with it the temporary's cursor, and numbers
// appended to sums as their texts.
TEST(FastLoop, AgreesOnTextQueriesAndTags) {
  ExpectAgreement(R"(
    Include "testing.vdh"
    Class Box
    Public
      String word
      Hash<Integer> counts
    EndClass
    Class Held
    Public
      Integer a
    EndClass
    Function Integer Count(Hash<Integer>& h, String& key)
      h[key] += 1
      Return h[key]
    EndFunc
    Function void main()
      String s := "ab😀c"
      Integer big := 4294967298
      Real half := 1.5
      Int8 narrow := -2
      Uint8 wide := 250
      Print(s.GetLength())
      For k := -6 To 7
        Print(s.Left(k))
        Print(s.Right(k))
        Print(s.Left(k + big))
        Print(s.Right(k < 0))
      Next
      Print(s.Left(half) + s.Right(half) + s.Left(narrow) + s.Right(wide))
      Try
        Print(s.Right("2"))
      Catch(Integer code, String message)
        Print(message)
      EndTry
      Try
        Print(s.Left())
      Catch(Integer code, String message)
        Print(message)
      EndTry
      Try
        Print(s.GetLength(1))
      Catch(Integer code, String message)
        Print(message)
      EndTry
      String empty
      Print(empty.Left(2) + empty.Right(-1) + empty.Left(0))
      Print(empty.GetLength())
      String& r := s
      Print(r.Left(2) + r.Right(1))
      Print(r.GetLength())
      Box box
      box.word := "xyz"
      Print(box.word.Left(2) + box.word.Right(1))
      String[] words
      words += "first"
      Print(words[0].Left(3) + words[0].Right(2))
      Hash<String> names
      names["a"] := "alpha"
      String key := "a"
      Print(names[key].Left(2))
      Print(names[key])
      key := "missing"
      Print(names[key])
      Print(names.GetLength())
      Hash<Real> weights
      weights[key] += 1.5
      weights[key] *= 3
      Print(weights[key])
      Hash<Integer> table
      Integer n := 0
      Try
        Print(table[n])
      Catch(Integer code, String message)
        Print(message)
      EndTry
      table["z"] := 9
      Print(table[n])
      String& rkey := key
      table[rkey] += 3
      Print(table[key])
      Hash<Integer>& alias := table
      alias[key] += 4
      Print(alias[key])
      Print(Count(table, key))
      Print(Count(alias, rkey))
      box.counts[key] += 1
      Print(box.counts[key])
      Hash<Held> helds
      helds[key].a += 2
      Print(helds[key].a)
      String tag
      For k := 0 To 20
        table[tag] := k
        tag += "é"
      Next
      tag := ""
      For k := 0 To 20
        Print(table[tag])
        tag += "é"
      Next
      tag := "abcdefgh"
      For k := 0 To 8
        String part := tag.Left(k)
        table[part] += k
        part := tag.Right(k)
        table[part] += 100
      Next
      Print(table)
      Print(table.GetLength())
      String scanned := "12 34"
      Print(scanned.NextInteger())
      String rest := scanned.GetCEncoded()
      Print(rest.NextInteger())
      Integer lowest := -9223372036854775807 - 1
      String number := lowest
      Print(number)
      number := 0
      Print(number + String(lowest + 1) + String(-1))
      For k := -2 To 2
        Print("n" + String(k * 4611686018427387904) + String(lowest + k) + s + String(k))
        Print(String(k) + String(big * k) + (s + "|") + String(narrow * k) + String(half * k))
      Next
      For k := 1 To 3
        String& owned := new String
        owned := "own" + String(k)
        Print(owned.Left(k) + owned.Right(k - 1))
        Print(owned.GetLength())
        String& again := owned
        table[owned] += k
        Print(table[again])
        words += String(owned.Right(2))
        box.word := words[k].Left(1)
      Next
      Print(words)
      Print(box.word)
    EndFunc)");
}

TEST(FastLoop, AgreesOnRandomPrograms) { ExpectAgreementOnPrograms<RandomProgram>(); }

// Searches and middle parts of Strings, and Integers formatted, with every shape of argument:
// absent, out of range, wide, Real, of the wrong type, or too many; patterns with a NUL or empty,
// receivers and arguments that are temporaries, References and elements, narrow Integers and the
// lowest one; and parts compared where they are found, with constants and with variables.
constexpr char kSearchesMiddlePartsAndFormats[] = R"(
    Include "testing.vdh"
    Function void main()
      String s := "ab😀cab"
      String[] words
      words += "cab"
      String& r := s
      String nul := "a-"
      nul.SetChar(1, 0)
      Integer big := 4294967298
      Real half := 1.5
      For k := -2 To 8
        Print(s.Find("ab", k) + s.Find("", k) * 10 + r.Find(words[0], k + big) * 100)
        Print(s.Middle(k) + "|" + s.Middle(1, k) + "|" + r.Middle(k, half))
        If s.Middle(k, 2) == "ab"
          Print(k)
        EndIf
        If s.Middle(k, 2) >= r
          Print(k + 100)
        EndIf
        Print((s.Left(k) == s) + (s.Right(k) < nul) * 2)
      Next
      Print(s.Find(nul, 1) + (s + "x").Find("x") + s.Find(s.Middle(4)) + s.Find("😀", half))
      Print(words[0].Middle(1) + (s + "!").Middle(6, 1) + s.Middle(big + 1, 1))
      Int8 narrow := -2
      Uint8 wide := 250
      Integer lowest := -9223372036854775807 - 1
      For k := -3 To 3
        Print(narrow.Format() + "|" + wide.Format(16, k) + "|" + (lowest + k).Format(k * 4, 21))
        Print((k * 99).Format(k + 2, k * 3) + "|" + (k - 40).Format(-16) + "|" + k.Format(10, half))
      Next
      Print(lowest.Format(2) + "|" + big.Format(36) + "|" + big.Format(10, 300))
      Print(big.Format(10, 256))
      For k := 0 To 6
        Try
          If k == 0
            Print(big.Format(10, 2, 1))
          ElseIf k == 1
            Print(big.Format("10"))
          ElseIf k == 2
            Print(s.Find(2))
          ElseIf k == 3
            Print(s.Middle("1"))
          ElseIf k == 4
            Print(s.Find("a", 0, 1))
          ElseIf k == 5
            Print(s.Middle())
          Else
            Print(s.Left(1) < half)
          EndIf
        Catch(Integer code, String message)
          Print(message)
        EndTry
      Next
    EndFunc)";

TEST(FastLoop, AgreesOnSearchesMiddlePartsAndFormats) {
  ExpectAgreement(kSearchesMiddlePartsAndFormats);
}

// A save of a run, with what the run had observed when it was made.
struct SavedPoint {
  std::string bytes;
  size_t observed = 0;
};

SavedPoint Save(RTMContext& context) {
  EMemoryFile file;
  EXPECT_OK(context.SaveContext(file));
  return {.bytes = std::string(file.GetBytes().begin(), file.GetBytes().end()),
          .observed = observations.size()};
}

// Loads the save into a context of the same program and runs it on in the fast loop: it must
// observe what the uninterrupted run observed after the save.
void ExpectResumedIn(Program& resumed, const SavedPoint& point, const Observations& expected) {
  EMemoryFile file;
  file.Write(point.bytes.data(), point.bytes.size());
  file.Seek(0);
  ASSERT_OK(resumed.context.LoadContext(file));
  resumed.context.SetState(RunState::kRunning);
  const Observations actual = resumed.RunFast();
  const Observations rest(expected.begin() + static_cast<ptrdiff_t>(point.observed),
                          expected.end());
  const auto same = std::ranges::mismatch(actual, rest).in1 - actual.begin();
  EXPECT_TRUE(actual == rest) << "after " << point.observed << " + " << same << " observations";
}

// The same in a new context.
void ExpectResumed(const Program& program, const SavedPoint& point, const Observations& expected) {
  Program resumed(program);
  ExpectResumedIn(resumed, point, expected);
}

// Short programs, saved before every instruction that the plain Interpreter runs: the fast loop
// must take up a run anywhere, inside calls, blocks, loops and steps alike. Most saves are loaded
// into a context that has run the program before, as a game loads one; each tenth, into a new one.
void ExpectGoesOnFromASaveBeforeEveryInstruction(const std::string& source) {
  Program plain(source);
  Program reused(plain);
  const Observations expected = reused.RunPlainly();
  observations.clear();
  for (int step = 0;
       plain.context.GetState() == RunState::kRunning && !::testing::Test::HasFailure(); ++step) {
    SCOPED_TRACE(step);
    const SavedPoint point = Save(plain.context);
    const Observations so_far = std::exchange(observations, {});
    if (step % 10 == 0) {
      ExpectResumed(plain, point, expected);
    } else {
      ExpectResumedIn(reused, point, expected);
    }
    observations = so_far;
    if (plain.context.ExecuteInstruction().Failed()) break;
  }
  EXPECT_TRUE(plain.Finish(zamErrSuccess) == expected);
}

// The same on the first programs of a generator, whose constructor takes the seed.
template <typename Generator>
void ExpectGoesOnFromASaveBeforeEveryInstructionOfPrograms(uint32_t count) {
  for (uint32_t seed = 0; seed < count && !::testing::Test::HasFailure(); ++seed) {
    SCOPED_TRACE(seed);
    ExpectGoesOnFromASaveBeforeEveryInstruction(Generator(seed).Source());
  }
}

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstruction) {
  for (uint32_t seed = 0; seed < 3 && !HasFailure(); ++seed) {
    SCOPED_TRACE(seed);
    ExpectGoesOnFromASaveBeforeEveryInstruction(RandomProgram(seed, 4).Source());
  }
}

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstructionOfSearchesMiddlePartsAndFormats) {
  ExpectGoesOnFromASaveBeforeEveryInstruction(kSearchesMiddlePartsAndFormats);
}

// The same within steps that take a variable plus a constant as the key, and that bind declared
// References to elements, among them packed ones and ones that do not exist yet.
TEST(FastLoop, GoesOnFromASaveAmongKeysPlusConstants) {
  for (const bool locked : {false, true}) {
    SetThreadSafeMode(locked);
    ExpectGoesOnFromASaveBeforeEveryInstruction(R"(
      Include "testing.vdh"
      Structure Body
        Integer x
        Real m
      EndStruct
      Function Integer Walk(Body[]& bodies, Integer[]& values, Integer count)
        Integer total
        For i := 0 To count - 1
          Body& a := bodies[i]
          For j := i + 1 To count
            Body& b := bodies[j]
            Integer& cell := values[j - 1]
            cell += a.x
            values[j + 1] := values[i + 2] + b.x
            total += values[j - 4294967297] * 2
            a.m += b.m * 0.5
          Next
        Next
        Print(total)
        Return total
      EndFunc
      Function void main()
        Body[] bodies
        Integer[] values
        For i := 0 To 4
          Body& body := bodies[i]
          body.x := i
          body.m := i + 0.5
          values += i
        Next
        Try
          Print(Walk(bodies, values, 2))
          Print(Walk(bodies, values, 6))
        Catch(Integer code, String message)
          Print(message)
        EndTry
        Print(values)
      EndFunc)");
  }
  SetThreadSafeMode(false);
}

// The same within chains of && and ||, whose middle terms are converted to a truth twice: of
// compares, of numbers and of Strings, tested by If and While and kept as a value.
TEST(FastLoop, GoesOnFromASaveInChainsOfAndsAndOrs) {
  ExpectGoesOnFromASaveBeforeEveryInstruction(R"(
      Include "testing.vdh"
      Function Integer Inside(Integer x, Integer y, Integer size)
        If (x != 0 || y != 0) && x >= 0 && x < size && y >= 0 && y < size
          Return 1
        EndIf
        Return 0
      EndFunc
      Function void main()
        Integer count
        String word := "k"
        For y := -1 To 1
          For x := -1 To 2
            count += Inside(x, y, 2)
            Integer kept := x && y && word || x > y
            Print(kept)
          Next
        Next
        Integer k := 0
        While k < 5 && count > 0 && word != ""
          k += 1
        EndWhile
        Print(count * 10 + k)
      EndFunc)");
}

// Small forms of what games do often: sparks in an Array of Structures with Real members, stepped
// by For-each, the dead ones replaced by the last and removed; a board in two dimensions whose
// cells count their neighbours, and a flood fill with a queue; and items kept by name in a Hash of
// instances, moved between Arrays of References and sorted by a comparison that calls a method.
constexpr char kGameConstructs[] = R"(
  Include "testing.vdh"
  Structure Spark
    Real x
    Real vy
    Real life
  EndStruct
  Class Item
  Public
    String name
    Integer value
    Integer count
    Function Integer Worth()
      Return value * count
    EndFunc
  EndClass
  Function Boolean ListedBefore(Item& first, Item& second)
    If first.Worth() != second.Worth()
      Return first.Worth() > second.Worth()
    EndIf
    Return first.name < second.name
  EndFunc
  Function void main()
    Spark[] sparks
    For frame := 1 To 3
      Spark& made := sparks[sizeof sparks]
      made.vy := frame * -0.75
      made.life := frame * 0.5
      For spark | sparks[i]
        spark.vy += 0.5
        spark.x += spark.vy
        spark.life -= 1.0
      Next
      Integer i := 0
      While i < sizeof sparks
        If sparks[i].life <= 0.0
          sparks[i] := sparks[sizeof sparks - 1]
          sparks.Remove(sizeof sparks - 1)
        Else
          i += 1
        EndIf
      EndWhile
      Print(sparks)
    Next
    Integer[3][3] board
    For y := 0 To 2
      For x := 0 To 2
        board[y][x] := (x + y) % 2
      Next
    Next
    For y := 1 To 2
      For x := 0 To 1
        Integer neighbours := 0
        For dy := -1 To 1
          For dx := -1 To 1
            Integer ny := y + dy
            Integer nx := x + dx
            If (dy != 0 || dx != 0) && ny >= 0 && ny < 3 && nx >= 0 && nx < 3
              neighbours += board[ny][nx]
            EndIf
          Next
        Next
        Print(neighbours)
      Next
    Next
    Integer[] queue := {4}
    Integer[] seen := {0, 0, 0, 0, 1, 0, 0, 0, 0}
    Integer head := 0
    While head < sizeof queue
      Integer cell := queue[head]
      head += 1
      For offset | {-3, 3, -1, 1}[d]
        Integer near := cell + offset
        If near >= 0 && near < 9 && seen[near] == 0
          seen[near] := 1
          queue += near
        EndIf
      Next
    EndWhile
    Print(queue)
    Hash<Item> catalogue
    Item&[] bag
    Item&[] chest
    For name | {"sword", "gem", "key", "ring"}[k]
      Item& item := catalogue[name]
      item.name := name
      item.value := k % 3 + 1
      chest[sizeof chest] ::= item
    Next
    For turn := 0 To 3
      Item& found := catalogue[catalogue.GetTagName(turn * 3 % 4)]
      found.count += 1
      For held | chest[i]
        If held === found
          bag[sizeof bag] ::= found
          chest.Remove(i, 1)
          Break
        EndIf
      Next
      For i := 1 To sizeof bag - 1
        Item& moving := bag[i]
        Integer j := i
        While j > 0 && ListedBefore(moving, bag[j - 1])
          bag[j] ::= bag[j - 1]
          j -= 1
        EndWhile
        bag[j] ::= moving
      Next
      Print(bag[0].name + String(sizeof chest))
    Next
  EndFunc)";

TEST(FastLoop, AgreesOnGameConstructs) { ExpectAgreement(kGameConstructs); }

// Passes whose block holds objects when it ends: a declared Reference that a `::=` from it has made
// an object, while a variable of the caller, and one of an outer pass, lead to the same instance; a
// String; an instance without a destructor; and one with a destructor, which ends by running code.
// The sort is called with an Array of References to instances of two classes, and its element
// moved with `::=` is the receiver of a virtual call.
constexpr char kPassesThatHoldObjects[] = R"(
  Include "testing.vdh"
  Class Item
  Public
    String name
    Integer value
    Function Integer Worth()
      Return value
    EndFunc
  EndClass
  Class Charm : Public Item
  Public
    Function Integer Worth()
      Return value * 3
    EndFunc
  EndClass
  Class Guard
  Public
    Integer mark
    Function void ~Guard()
      Print(mark)
    EndFunc
  EndClass
  Function void Sort(Item&[]& bag)
    For i := 1 To sizeof bag - 1
      Item& moving := bag[i]
      Integer j := i
      While j > 0 && moving.Worth() > bag[j - 1].Worth()
        bag[j] ::= bag[j - 1]
        j -= 1
      EndWhile
      bag[j] ::= moving
      String line := moving.name + String(bag[j].Worth())
    Next
  EndFunc
  Function void main()
    Hash<Item&> catalogue
    Item&[] bag
    For name | {"sword", "gem", "key", "ring", "cup"}[k]
      If k % 2 == 1
        catalogue[name] ::= new Charm
      Else
        catalogue[name] ::= new Item
      EndIf
      Item& item := catalogue[name]
      item.name := name
      item.value := (k * 7) % 5
      bag[sizeof bag] ::= item
    Next
    For turn := 0 To 3
      String key := catalogue.GetTagName(turn % 5)
      Item& found := catalogue[key]
      found.value += 4
      For held | bag[i]
        Item& same := catalogue[key]
        Item plain
        plain.value := held.Worth()
        If held === same
          Sort(bag)
        EndIf
      Next
      Print(bag[0].name + bag[sizeof bag - 1].name)
      For k := 0 To 1
        Guard guard
        guard.mark := turn * 10 + k
      Next
    Next
  EndFunc)";

TEST(FastLoop, AgreesOnPassesThatHoldObjects) { ExpectAgreement(kPassesThatHoldObjects); }

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstructionOfPassesThatHoldObjects) {
  ExpectGoesOnFromASaveBeforeEveryInstruction(kPassesThatHoldObjects);
}

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstructionOfGameConstructs) {
  ExpectGoesOnFromASaveBeforeEveryInstruction(kGameConstructs);
}

// The same in virtual calls of each binding, Integers, Reals and References beside the receiver,
// at call sites that meet more classes than they keep, with the reference lock off and on.
TEST(FastLoop, GoesOnFromASaveInVirtualCallsOfEachBinding) {
  for (const bool locked : {false, true}) {
    SetThreadSafeMode(locked);
    ExpectGoesOnFromASaveBeforeEveryInstruction(R"(
      Include "testing.vdh"
      Class Shape
      Public
        Integer size
        Prototype Integer Area() abstract
        Function Integer Weighed(Real weight, Integer k)
          Return Area() * weight + k
        EndFunc
        Function Integer Toward(Shape& other, Real weight, Integer k)
          size := (size + other.size + k) % 100
          Return other.Weighed(weight, k) - size
        EndFunc
      EndClass
      Class Square : Public Shape
      Public
        Function Integer Area()
          Return size * size
        EndFunc
      EndClass
      Class Triangle : Public Shape
      Public
        Integer base
        Function Integer Area()
          Return size * base / 2
        EndFunc
        Function Integer Weighed(Real weight, Integer k)
          base := (base + k) % 7
          Return Shape::Weighed(weight * 2, base)
        EndFunc
      EndClass
      Class Circle : Public Shape
      Public
        Function Integer Area()
          Return size * 3
        EndFunc
      EndClass
      Square square
      Triangle triangle
      Circle circle
      Function Shape& Choose(Integer k)
        If k % 3 == 0
          Return square
        EndIf
        If k % 3 == 1
          Return triangle
        EndIf
        Return circle
      EndFunc
      Function void main()
        Integer total
        For k := 0 To 5
          Shape& one := Choose(k)
          total += one.Toward(Choose(k + 1), 0.5, k) + one.Weighed(1.5, k) + one.Area()
          Print(total)
        Next
      EndFunc)");
  }
  SetThreadSafeMode(false);
}

// The same within the tests of Switches, dense, sparse, of Strings and of Reals, nested and in
// loops, and in passes of For-each over an Array of References to instances of several classes,
// one of them empty, that call a virtual method, bind a Reference to an element, and remove the
// element that they are bound to.
TEST(FastLoop, GoesOnFromASaveInSwitchesAndPassesOverReferences) {
  ExpectGoesOnFromASaveBeforeEveryInstruction(R"(
      Include "testing.vdh"
      Class Actor
      Public
        Integer x
        Prototype Integer Update(Integer tick) abstract
      EndClass
      Class Walker : Public Actor
      Public
        Function Integer Update(Integer tick)
          x += tick
          Return x
        EndFunc
      EndClass
      Class Sleeper : Public Actor
      Public
        Function Integer Update(Integer tick)
          Return x - tick
        EndFunc
      EndClass
      Function Integer Walk(Integer state, String word)
        Integer score
        Switch state
          Case 0
            score += 1
          Case 1
            Switch word
              Case "b"
                score += 10
                Break
              Default
                score -= 1
            EndSwitch
            Break
          Case 100
            score := 7
            Break
          Default
            Switch state * 0.5
              Case 1
                score += 20
                Break
              Case 1.5
                score += 30
            EndSwitch
        EndSwitch
        Return score
      EndFunc
      Function void main()
        Actor&[] actors
        actors[0] ::= new Walker
        actors[1] ::= new Sleeper
        actors[3] ::= new Walker
        Integer total
        String word := "ab"
        For tick := 0 To 2
          Try
            For actor | actors[i]
              total += actor.Update(tick) + Walk(i + tick, String(word.Right(tick)))
            Next
          Catch(Integer code, String message)
            Print(message)
          EndTry
          Print(total)
        Next
        For actor | actors[i]
          If i == 1
            actors.Remove(i, 1)
          EndIf
          Actor& first := actors[0]
          total += actor.x + first.Update(i)
        Next
        Print(total)
        Print(Walk(100, "") + Walk(1, "b"))
      EndFunc)");
}

// The same where the window is of a base that is not the first: an instance or a Reference, bound
// or empty, handed to a parameter of that base, `this` for its method, and a pass over References
// to it that binds a Reference of its own to each element, one of them a Reference to another and
// one empty, and one of a Hash, and hands each element to the parameter and calls its method, with
// the reference lock off and on.
TEST(FastLoop, GoesOnFromASaveInWindowsOfASecondBase) {
  for (const bool locked : {false, true}) {
    SetThreadSafeMode(locked);
    ExpectGoesOnFromASaveBeforeEveryInstruction(R"(
      Include "testing.vdh"
      Class Named
      Public
        String name
      EndClass
      Class Counter
      Public
        Integer count
        Function Integer Get()
          Return count
        EndFunc
      EndClass
      Class Dog : Public Named, Public Counter
      Public
        Function Integer Twice()
          Return Get() * 2
        EndFunc
      EndClass
      Function Integer Take(Counter& part)
        part.count += 1
        Return part.count
      EndFunc
      Function void main()
        Dog dog
        Dog& bound := dog
        Dog& empty
        Integer total := Take(dog) + Take(bound) + dog.Twice()
        Try
          total += Take(empty)
        Catch(Integer code, String message)
          total += 100
        EndTry
        Counter&[] parts
        parts[0] ::= bound
        parts[1] ::= new Dog
        parts[3] ::= parts[0]
        Hash<Counter&> named
        named["rex"] ::= dog
        For part | parts[i]
          Counter& held := parts[i]
          Counter& kept := named["rex"]
          If part !== null
            total += Take(part) * 10 + held.Get() + kept.count
            total += Take(parts[i]) * 1000 + parts[i].Get()
          EndIf
        Next
        Print(total)
      EndFunc)");
  }
  SetThreadSafeMode(false);
}

// The fast loop stopped as a host stops it, here after each observation in turn, with its frames
// and packed Arrays in slots: a save goes on in a new context, and the stopped run goes on too.
void ExpectGoesOnFromASaveAfterEachObservation(const std::string& source) {
  const Program first(source);
  const Observations expected = Program(first).RunPlainly();
  for (size_t stop = 1; stop + 2 < expected.size() && !::testing::Test::HasFailure(); ++stop) {
    SCOPED_TRACE(stop);
    Program running(first);
    observations.clear();
    stop_after_observations = stop;
    EXPECT_OK(running.context.ExecuteInCurrentState());
    stop_after_observations = SIZE_MAX;
    const SavedPoint point = Save(running.context);
    running.context.SetState(RunState::kRunning);
    EXPECT_TRUE(running.Finish(running.context.ExecuteInCurrentState()) == expected);
    ExpectResumed(first, point, expected);
  }
}

TEST(FastLoop, GoesOnFromASaveAfterEveryObservation) {
  for (uint32_t seed = 0; seed < 4 && !HasFailure(); ++seed) {
    SCOPED_TRACE(seed);
    SetThreadSafeMode(seed % 2 == 1);
    ExpectGoesOnFromASaveAfterEachObservation(RandomProgram(seed, 8).Source());
  }
  SetThreadSafeMode(false);
}

// The same in deep virtual calls, with frames that the loop kept as its own until then.
TEST(FastLoop, GoesOnFromASaveInDeepVirtualCalls) {
  for (const bool locked : {false, true}) {
    SetThreadSafeMode(locked);
    ExpectGoesOnFromASaveAfterEachObservation(kDeepVirtualCalls);
  }
  SetThreadSafeMode(false);
}

// Passes that end by stepping and testing a variable other than a plain Integer in a slot: a
// narrow one, which the step wraps, a step that is itself a variable (the counter too), and a
// counter or a bound that is a Reference, an object after a call, or a Real. Then the same three
// steps where they do not end a For: after a Begin in a Repeat, and before an If and a Begin.
// Passes over the elements of an Array that grows, whose Reference is bound to another Array, that
// holds Strings or nothing, and one that a save interrupts anywhere: each pass counts the elements
// again.
constexpr char kPassesOverChangingArrays[] = R"(
  Include "testing.vdh"
  Function Integer Walk(Integer[]& values, Integer limit)
    Integer total
    For value | values[i]
      total += value * i
      If sizeof(values) < limit
        values += i
      EndIf
    Next
    Return total
  EndFunc
  Function void main()
    Integer[] empty
    Integer[] some
    some += 3
    some += 4
    Print(Walk(empty, 3))
    Print(Walk(some, 6))
    Print(Walk(some, 2))
    String[] words
    words += "a"
    words += "bc"
    For word | words[i]
      Print(word)
      If i == 0
        words += "d"
      EndIf
    Next
    Integer[] other
    other += 7
    other += 8
    other += 9
    Integer[]& view := some
    For value | view[i]
      Print(value + i)
      If i == 1
        view ::= other
      EndIf
    Next
  EndFunc)";

TEST(FastLoop, AgreesOnPassesOverChangingArrays) { ExpectAgreement(kPassesOverChangingArrays); }

TEST(FastLoop, GoesOnFromASaveInPassesOverChangingArrays) {
  ExpectGoesOnFromASaveBeforeEveryInstruction(kPassesOverChangingArrays);
}

// Counted passes up to the count of an Array's elements plus or minus a constant, which is counted
// again each pass: over a Reference parameter that grows, is given a shorter Array's elements or is
// rebound, with and without declarations in the pass, a bound that wraps past the largest Integer,
// and over a Hash and a String, whose counts the loop leaves to the steps. Then passes up to a
// global variable, plus or minus a constant or not, which the passes change, directly, through a
// Reference or in a called function, and which is a Real, a narrow Integer, or a global Reference
// that is rebound between two runs of one loop; and passes that declare numbers given elements of
// a global Array that grows and of a global Reference that is rebound.
constexpr char kPassesUpToCountsPlusConstants[] = R"(
  Include "testing.vdh"
  Integer bound := 3
  Int8 narrow := 125
  Real fraction := 2.5
  Integer spare := 6
  Integer& limit
  Integer[] cells := {4, 5, 6}
  Integer[] others := {9, 8}
  Integer[]& row
  Function void Lower()
    bound -= 1
  EndFunc
  Function Integer UpToLimit()
    Integer total
    For i := 0 To limit - 1
      total := total * 2 + i
    Next
    Return total
  EndFunc
  Function Integer Upward()
    Integer total
    limit ::= bound
    total += UpToLimit()
    limit ::= spare
    total += UpToLimit()
    For i := 0 To bound + 3
      Integer kept := i
      total += kept
      Lower()
    Next
    bound := 3
    row ::= cells
    For i := 0 To 3
      Integer cell := row[i]
      Real part := cells[i]
      total := total * 2 + cell + part
      cells[i + 1] := i
      If i == 1
        row ::= others
      EndIf
    Next
    For i := 0 To bound - 1
      Real half := i * 0.5
      total := total * 3 + i + half
      If i == 2
        bound += 2
      EndIf
    Next
    For i := 1 To bound
      total += i
    Next
    For i := 0 To bound + 1
      Integer kept := i
      total += kept
      bound -= 1
    Next
    For i := 0 To fraction
      total += i
    Next
    For i := 120 To narrow + 1
      total += i
      narrow += 1
    Next
    Integer& alias := bound
    For i := 0 To bound + 2
      total += i
      alias -= 1
    Next
    Return total
  EndFunc
  Function Integer Walk(Integer[]& values, Integer limit)
    Integer total
    For i := 0 To sizeof values - 1
      Integer value := values[i]
      total := total * 3 + value * i
      If sizeof(values) < limit
        values += i
      EndIf
    Next
    For i := 1 To sizeof values + 1
      total += i
    Next
    For i := 2 To sizeof values - 2
      total := total * 5 + values[i]
      If i == 3
        Integer[] short := {1, 2}
        values := short
      EndIf
    Next
    Return total
  EndFunc
  Function void main()
    Integer[] empty
    Integer[] some := {3, 4, 5, 6, 7}
    Print(Upward())
    Print(bound)
    Print(Walk(empty, 3))
    Print(Walk(some, 8))
    Print(Walk(some, 2))
    Print(some)
    Integer[] other := {7, 8, 9}
    Integer[]& view := some
    Integer sum
    For i := 0 To sizeof view - 1
      sum := sum * 7 + view[i]
      If i == 1
        view ::= other
      EndIf
    Next
    For i := 0 To sizeof other + 9223372036854775807
      sum += 1
    Next
    Hash<Integer> counts
    counts["a"] := 1
    counts["b"] := 2
    For i := 0 To sizeof counts - 1
      sum += i
    Next
    String text := "abc"
    For i := 0 To sizeof text - 1
      sum := sum * 2 + i
      text += "d"
      If i > 4
        Break
      EndIf
    Next
    Print(sum)
    Try
      For i := 0 To sizeof other + 1
        sum += other[i] / (3 - i)
      Next
    Catch(Integer code, String message)
      Print(message)
    EndTry
    Print(sum)
  EndFunc)";

TEST(FastLoop, AgreesOnPassesUpToCountsPlusConstants) {
  ExpectAgreement(kPassesUpToCountsPlusConstants);
}

TEST(FastLoop, GoesOnFromASaveInPassesUpToCountsPlusConstants) {
  ExpectGoesOnFromASaveBeforeEveryInstruction(kPassesUpToCountsPlusConstants);
}

// Passes that end on each relation with a constant step either way, or a zero one: counters of
// every width that cross an end of it, the most negative Integer stepped down past it, a counter
// and a bound that the pass changes, Break and Continue, a nested pass, a Real counter and a global
// one. The passes call nothing, so that their ends are one step each; saved before every
// instruction, each is taken up in the middle as well as at its end.
TEST(FastLoop, GoesOnFromASaveInPassesOfEachRelationAndWidth) {
  ExpectGoesOnFromASaveBeforeEveryInstruction(R"(
    Include "testing.vdh"
    Integer outer
    Function void main()
      Integer sum
      For k := 0 To 2
        sum := sum * 3 + k
      Next
      For k := 4 By k -= 2 While k >= -1
        Continue If k == 2
        sum := sum * 3 + k
      Next
      Print(sum)
      Integer last
      For k := 9223372036854775806 By k += 1 While k > 0
        last := k
      Next
      Print(last)
      For k := -9223372036854775807 By k -= 1 While k < 0
        last := k
      Next
      Print(last)
      Integer bound := 6
      For k := 0 By k += 1 While k != bound
        k += 1
        bound -= 1
        sum := sum * 5 + k * 10 + bound
      Next
      For k := 0 By k += 0 While k < 1
        sum += 1
        Break If sum % 4 == 0
      Next
      For i := 0 To 2
        For j := i By j += 3 While j < 5
          sum := sum * 7 + i * 10 + j
        Next
      Next
      Print(sum)
      Int8 small := 125
      For By small += 1 While small > 100
        sum += small
      Next
      UInt8 octet := 1
      For By octet -= 1 While octet < 100
        sum += octet
      Next
      Int16 medium := -32767
      For By medium -= 1 While medium < -3
        sum += medium
        Break If medium == -1
      Next
      UInt32 wide := 4294967294
      For By wide += 1 While wide > 2
        sum += wide
      Next
      Print(sum)
      Print(small + octet + medium + wide)
      Real x := 0.5
      For By x += 1 While x < 3
        sum += 1
      Next
      For By outer += 2 While outer < 5
        sum += outer
      Next
      Print(x + sum)
    EndFunc)");
}

TEST(FastLoop, AgreesOnPassesThatStepAnyKindOfVariable) {
  ExpectAgreement(R"(
    Include "testing.vdh"
    Integer total
    Integer[] cells
    Function void main()
      Int8 c
      Uint8 u
      Integer sum
      Integer stride := 100
      For k := 0 By c += 50 While c < 110
        sum := sum * 3 + c
      Next
      For k := 0 By u += stride While u < 250
        sum := sum * 7 + u
      Next
      Print(sum)
      Integer limit := 20
      stride := 3
      For k := -4 By k += stride While k < limit
        sum := sum * 5 + k
        stride += 1
      Next
      For k := 5 By k -= stride While k >= -30
        sum := sum * 5 + k
      Next
      Integer a := 1
      For k := 0 By a += a While a < 1000
        sum += a
      Next
      Integer big := -9223372036854775800
      For k := 0 By big -= stride While big < 0
        sum += 1
      Next
      Print(sum)
      Print(big)
      cells += 0
      cells += 0
      Integer& r := cells[1]
      For k := 0 By r += 1 While r < 5
        sum := sum * 10 + r
      Next
      r ::= total
      For k := 0 By r += 2 While r < limit
        sum := sum * 10 + r
      Next
      r ::= a
      Integer& b := a
      For k := 0 By a += 1 While a < b
        sum += 1
      Next
      Integer floor := 700
      For k := 0 By r -= 100 While r > floor
        sum := sum * 10 + 1
      Next
      Print(sum)
      Print(a)
      Print(total)
      For k := 0 By a += 2 While a < 1030
        sum := sum * 10 + a % 10
      Next
      Real x
      Real half := 4.5
      For k := 0 By x += 1 While x < 5
        sum += 1
      Next
      For k := 0 By k += 1 While k < half
        sum += 10
      Next
      Integer i
      Repeat
        Begin
          sum := sum * 10 + i
        End
        i += 1
      Until i >= 5
      For k := 1 To 6
        Begin
          sum += k
        End
        i += 1
        If i < 8
          sum += 100
        EndIf
        Begin
          sum *= 2
        End
      Next
      Print(sum)
    EndFunc)");
}

// A For without a counter declares nothing, so that both its frame and each of its passes are
// counted on the same record, and nested ones pile up there, past what one record counts. In the
// deepest pass: an inner loop, a declaration after it, calls, returns through every level, Break,
// and a throw caught outside.
TEST(FastLoop, AgreesOnManyPassesCountedOnOneRecord) {
  for (const int depth : {2, 33, 70}) {
    SCOPED_TRACE(depth);
    std::string counters;
    std::string passes;
    std::string ends;
    for (int level = 0; level < depth; ++level) {
      const std::string counter = "c" + std::to_string(level);
      counters += "Integer " + counter + "\n";
      passes += "For While " + counter + " < 1\n" + counter + " += 1\n";
      ends += "Next\n";
    }
    const std::string source = R"(
      Include "testing.vdh"
      Integer total
      Function Integer Down(Integer n)
        )" + counters + passes +
                               R"(
        total += 1
        For k := 0 To 1
          total += k
        Next
        Integer late := total
        Print(late)
        If n > 0
          Return Down(n - 1) + late
        EndIf
        Break If total % 2 == 0
        )" + ends + R"(
        Return total
      EndFunc
      Function void main()
        Print(Down(2))
        Try
          For Until total > 100
            For While total < 100
              Print(Down(0))
              Throw(total)
            Next
          Next
        Catch(Integer code)
          Print(code)
        EndTry
      EndFunc)";
    ExpectAgreement(source);
    ExpectGoesOnFromASaveAfterEachObservation(source);
  }
}

// Random number statements over Reference parameters, which lead to an Integer in one call and to
// a Real in the next, so that a step that has switched to a handler for one kind meets the other,
// and meets its variables again as objects after each Print. Some steps switch more often than
// they may. Nothing divides by zero, so that most programs run to the end.
class ChangingKinds : public ProgramGenerator {
 public:
  explicit ChangingKinds(uint32_t seed) : ProgramGenerator(seed) {}

  std::string Source() {
    std::string source = R"(
      Include "testing.vdh"
      Function Reference Same(Reference value)
        Return value
      EndFunc
      Function Real Back(Reference value)
        Real copy := value
        Return copy + value
      EndFunc
      Function Either(Reference value)
        Return value
      EndFunc
      Function Integer Mixed(Reference a, Reference b, Integer n)
        Real x := a
    )";
    for (int count = 0; count < 12; ++count) source += Statement(3) + "\n";
    return source + R"(
        Print(x)
        Return n
      EndFunc
      Function void main()
        Integer i := 3
        Integer j := 7
        Real r := 2.5
        Real s := -1.25
        Integer total
        For round := 1 To 12
          If round % 4 == 0
            total += Mixed(i, j, round)
          ElseIf round % 4 == 1
            total += Mixed(r, s, round)
          ElseIf round % 4 == 2
            total += Mixed(i, r, round)
          Else
            total += Mixed(s, j, round)
          EndIf
          Print(total)
        Next
        Print(i + j + r + s)
      EndFunc)";
  }

 private:
  std::string Statement(int depth) {
    std::string text = Pick({"a += $",
                             "a -= $",
                             "a *= $",
                             "b := $",
                             "a := b",
                             "x += $",
                             "x := $",
                             "n += $",
                             "n := n * 3 % 17",
                             "Same(a) /= 2",
                             "Same(b) -= $",
                             "Same(a) *= $",
                             "x += Back(a)",
                             "If n < 1000\nInteger c := n + $\nn += c\nEndIf",
                             "If n > -1000\nReal d := x + $\nx -= d\nEndIf",
                             "If $ < $\nn += 1\nEndIf",
                             "If a < 2\nn -= 1\nEndIf",
                             "n += a < b",
                             "a += 1",
                             "b := 2",
                             "Same(b) += $",
                             "If $ >= 0.5\nn += 2\nEndIf",
                             "If a == b\nx *= 2\nEndIf",
                             "For k := 1 To 3\na += k\nb -= 1\nNext",
                             "Print($)"});
    return Expand(text, depth);
  }

  std::string Number(int depth) {
    if (depth <= 0) return Pick({"a", "b", "x", "n", "2", "0.5", "(-3)"});
    return Expand(
        Pick({"a", "b", "x", "n", "1", "1.5", "($ + $)", "($ - $)", "($ * $)", "($ / 4)", "($ < $)",
              "((a + b) * 2)", "((a - b) - 1.5)", "Back(b)", "((a + b) * (a - b))", "((a + 1) / 2)",
              "((a * b) - (b + 1))", "Either(a)", "(a / (b * b + 1))"}),
        depth);
  }

  std::string Expand(std::string text, int depth) {
    for (size_t at = 0; (at = text.find('$', at)) != std::string::npos;) {
      const std::string number = Number(depth - 1 - static_cast<int>(random_() % 2));
      text.replace(at, 1, number);
      at += number.size();
    }
    return text;
  }
};

TEST(FastLoop, AgreesWhereOperandsChangeKind) { ExpectAgreementOnPrograms<ChangingKinds>(); }

// Computed Integers stored and added or the like to variables of every width, and to References,
// among them ones that lead to Reals: with operands that change kind, divisions by a zero that
// comes and goes, the most negative value divided by -1, and shifts by counts out of range. Each
// statement runs in every pass, so that a short way is made, used and given up on.
class IntegerAssignments : public ProgramGenerator {
 public:
  explicit IntegerAssignments(uint32_t seed) : ProgramGenerator(seed) {}

  std::string Source() {
    std::string source = R"(
      Include "testing.vdh"
      Function Integer Into(Integer& target, Reference other, Integer by)
        target := target * by % 1000003
        other := target - by
        Return target
      EndFunc
      Class Box
      Public
        Integer p
        Int8 q
        Real f
        Function Integer Step(Integer k)
          Try
    )";
    for (int count = 0; count < 6; ++count) source += Statement(kMember) + "\n";
    source += R"(
          Catch(Integer code, String message)
            Print(message)
          EndTry
          Return p + q + f
        EndFunc
      EndClass
      Function void Assign(Reference any, Integer round)
        Integer a := round * 7
        Integer b := -3
        Integer zero := round % 3 - 1
        Integer lowest := -9223372036854775807 - 1
        Int8 small := 100
        Uint8 byte := 200
        Uint32 word := 4000000000
        Boolean flag
        Real r := 2.5
        Integer& alias := b
        Int16 half := -30000
        Uint16 unsigned_half := 65000
        Int32 long := 2000000000
        Box box
        box.p := round
        Try
    )";
    for (int count = 0; count < 10; ++count) source += Statement(kLocal) + "\n";
    return source + R"(
          Print(a)
        Catch(Integer code, String message)
          Print(message)
        EndTry
        Print(a + b + small + byte + word + flag + alias + zero + lowest)
        Print(half + unsigned_half + long)
        Print(r)
        Print(any)
        Print(box.p + box.q + box.f)
      EndFunc
      Function void main()
        Integer held := 5
        Real real := 0.5
        For round := 1 To 9
          If round % 3 == 0
            Assign(real, round)
          Else
            Assign(held, round)
          EndIf
        Next
        Print(held)
        Print(real)
      EndFunc)";
  }

 private:
  // Where a statement stands: in a function, among its locals and a local instance, or in a method
  // of that instance, among its members.
  enum Place { kLocal, kMember };

  std::string Constant() {
    return Pick({"2", "-1", "63", "64", "256", "48271", "2147483647", "0"});
  }

  // A variable to compute with, or to store to.
  std::string Variable(Place place) {
    if (place == kMember) return Pick({"p", "q", "k", "p", "q", "f"});
    return Pick({"a", "b", "zero", "lowest", "small", "byte", "word", "flag", "r", "alias", "any",
                 "box.p", "box.q", "box.f", "half", "unsigned_half", "long"});
  }

  std::string Computed(Place place) {
    std::string text = Variable(place);
    const int operators = 1 + static_cast<int>(random_() % 4);
    for (int count = 0; count < operators; ++count) {
      text = text + " " + Pick({"+", "-", "*", "/", "%", "&", "|", "^", ">>", "<<"}) + " " +
             (random_() % 2 == 0 ? Constant() : Variable(place));
    }
    return text;
  }

  std::string Statement(Place place) {
    if (place == kLocal && random_() % 6 == 0) {
      const std::string target = Pick({"a", "b", "small", "byte", "word", "alias", "zero"});
      return "Print(Into(" + target + ", any, " + Pick({"a", "zero", "small", "3", "-1"}) + "))";
    }
    if (place == kLocal && random_() % 6 == 0) {
      return "Print(box.Step(" + Pick({"a", "zero", "small", "box.q", "r"}) + "))";
    }
    return Variable(place) +
           Pick({" := ", " := ", " += ", " -= ", " *= ", " /= ", " %= ", " <<= ", " >>= ", " &= ",
                 " |= ", " ^= "}) +
           Computed(place);
  }
};

TEST(FastLoop, AgreesOnComputedIntegerAssignments) {
  ExpectAgreementOnPrograms<IntegerAssignments>();
}

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstructionOfComputedAssignments) {
  ExpectGoesOnFromASaveBeforeEveryInstructionOfPrograms<IntegerAssignments>(2);
}

// Members read, stored and compared at sites that meet instances of several classes: a class and
// its subclass, a class seen through its second base (whose members begin further in), Structures
// nested in Structures and held in an Array, an instance that a variable holds itself, and the
// members of `this` in a method that each of them inherits. Each statement runs in every pass, so
// that the quickened forms are made, used on another class and given up on.
class MemberSites : public ProgramGenerator {
 public:
  explicit MemberSites(uint32_t seed) : ProgramGenerator(seed) {}

  std::string Source() {
    std::string source = R"(
      Include "testing.vdh"
      Class Base
      Public
        Integer a
        Real r
        Function Integer Step(Integer k)
    )";
    for (int count = 0; count < 4; ++count) source += Statement(kThis) + "\n";
    source += R"(
          Return a + r
        EndFunc
      EndClass
      Class Other
      Public
        Int8 o
        Integer p
      EndClass
      Class Both : Public Base, Public Other
      Public
        Integer c
      EndClass
      Class Derived : Public Base
      Public
        Integer d
      EndClass
      Structure Inner
        Integer x
        Real y
      EndStruct
      Structure Outer
        Integer id
        Inner inner
        Uint8 z
      EndStruct
      Function Integer Touch(Base& b, Other& o, Inner& n, Integer k)
        Integer t := k
    )";
    for (int count = 0; count < 8; ++count) source += Statement(kSite) + "\n";
    source += R"(
        Return t + b.Step(k)
      EndFunc
      Function void main()
        Base base
        Both both
        Derived derived
        Other other
        Outer[] outers
        For i := 0 To 3
          Outer& made := outers[i]
          made.id := i * 5 - 7
          made.inner.x := i * 3
          made.inner.y := i * 0.75
        Next
        For k := 0 To 11
          Outer& e := outers[k % 4]
          Integer t := k
          Try
            If k % 3 == 0
              t += Touch(base, other, e.inner, k)
            ElseIf k % 3 == 1
              t += Touch(both, both, e.inner, k)
            Else
              t += Touch(derived, other, outers[(k + 1) % 4].inner, k)
            EndIf
    )";
    for (int count = 0; count < 6; ++count) source += Statement(kHeld) + "\n";
    return source + R"(
          Catch(Integer code, String message)
            Print(message)
          EndTry
          Print(t)
        Next
        Print(base.a + base.r + both.a + both.o + both.p + both.c + derived.a + derived.d)
        For i := 0 To 3
          Print(outers[i].id + outers[i].inner.x + outers[i].inner.y + outers[i].z)
        Next
      EndFunc)";
  }

 private:
  // Where a statement stands: in the method of Base, at the site of Touch() that meets every
  // class, or in main, among the instances that it holds and the element that it has bound.
  enum Place { kThis, kSite, kHeld };

  std::string Member(Place place) {
    switch (place) {
      case kThis:
        return Pick({"a", "r", "a", "k"});
      case kSite:
        return Pick({"b.a", "b.r", "o.o", "o.p", "n.x", "n.y", "t", "b.a"});
      default:
        return Pick({"both.a", "both.o", "both.c", "derived.d", "derived.r", "e.id", "e.z",
                     "e.inner.x", "e.inner.y", "t"});
    }
  }

  std::string Operand(Place place) {
    return random_() % 3 == 0 ? Pick({"0", "1", "-3", "100", "2.5", "127"}) : Member(place);
  }

  std::string Statement(Place place) {
    const std::string left = Member(place);
    if (random_() % 3 == 0) {
      return "If " + left + Pick({" < ", " >= ", " == ", " != ", " > "}) + Operand(place) +
             Pick({" || ", " && "}) + Member(place) + Pick({" < ", " > "}) + Operand(place) + "\n" +
             left + " := -" + left + "\nEndIf";
    }
    return left + Pick({" := ", " += ", " -= ", " *= "}) + Operand(place) +
           Pick({" + ", " - ", " * "}) + Operand(place);
  }
};

TEST(FastLoop, AgreesOnMembersAtSitesOfSeveralClasses) { ExpectAgreementOnPrograms<MemberSites>(); }

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstructionOfMembersOfSeveralClasses) {
  ExpectGoesOnFromASaveBeforeEveryInstructionOfPrograms<MemberSites>(2);
}

// Members of elements, `held[i].id`, of local and global Arrays of Structures and of class
// instances, a Hash's under a String key, a Structure's nested in the element, and those of an
// Array of References, which lead through a second base or to nothing and are bound anew between
// statements, read, stored, compounded and compared. Elements are copied over each other, removed
// and grown again between passes, keys reach past the end or below the start, and a statement may
// give its own key a new value.
class MembersOfElements : public ProgramGenerator {
 public:
  explicit MembersOfElements(uint32_t seed) : ProgramGenerator(seed) {}

  std::string Source() {
    std::string source = R"(
      Include "testing.vdh"
      Structure Inner
        Integer x
        Real y
      EndStruct
      Structure Cell
        Integer id
        Inner inner
        Real w
        Uint8 z
      EndStruct
      Class Unit
      Public
        Integer hp
        Real speed
      EndClass
      Class Hero : Public Unit
      Public
        Integer level
      EndClass
      Class Mark
      Public
        Int8 m
        Integer n
      EndClass
      Class Marked : Public Hero, Public Mark
      EndClass
      Cell[] cells
      Function void main()
        Cell[] held
        Unit[] units
        Hero[] heroes
        Hash<Cell> named
        Cell spare
        Marked marked
        Mark plain
        Mark&[] marks
        marks[0] ::= marked
        marks[1] ::= plain
        marks[2] ::= plain
        marks[3] ::= marked
        Integer total := 0
        Real sum := 0.0
        String name := "a"
        For i := 0 To 3
          cells[i].id := i * 3 - 4
          held[i].w := i * 0.5
          units[i].hp := 10 - i
          heroes[i].level := i
        Next
        Try
          For round := 1 To 4
            For i := 0 To )" +
                         Pick({"3", "3", "4"}) + R"(
              Integer j := )" +
                         Pick({"(i + round) % 4", "(i + round) % 4", "(i + round) % 5", "i - 1"}) +
                         "\n";
    for (int count = 0; count < 6; ++count) source += Statement() + "\n";
    return source + R"(
            Next
            Print(total)
            Print(sum)
          Next
        Catch(Integer code, String message)
          Print(message)
        EndTry
        For i := 0 To sizeof held - 1
          Print(held[i].id + held[i].inner.x + held[i].inner.y + held[i].w + held[i].z)
        Next
        For i := 0 To 3
          Print(cells[i].id + cells[i].w + cells[i].z + units[i].hp + units[i].speed)
          Print(heroes[i].hp + heroes[i].level + heroes[i].speed)
        Next
        Print(named["a"].id + named["b"].w + spare.id + spare.z)
        Print(marked.m + marked.n + marked.hp + plain.m + plain.n)
      EndFunc)";
  }

 private:
  // Mostly of the program's one container, so that a step meets two members of it under the same
  // key or under different ones.
  std::string Member() {
    if (random_() % 4 == 0) {
      return Pick({"units[i].hp", "units[j].speed", "heroes[i].hp", "heroes[j].level",
                   "cells[i].inner.x", "held[j].inner.y", "named[name].id", "marks[i].m",
                   "marks[j].n", "total", "sum"});
    }
    return container_ + Pick({"[i].", "[j]."}) + Pick({"id", "w", "z", "id"});
  }

  std::string Operand() {
    return random_() % 3 == 0 ? Pick({"0", "1", "-3", "300", "2.5"}) : Member();
  }

  const std::string container_ = Pick({"held", "cells"});
  int declarations_ = 0;

  std::string Statement() {
    switch (random_() % 7) {
      case 0: {
        const std::string left = Member();
        return "If " + left + Pick({" < ", " >= ", " == ", " > "}) + Operand() +
               Pick({" || ", " && "}) + Member() + Pick({" < ", " > "}) + Operand() + "\n" + left +
               " := -" + left + "\nEndIf";
      }
      case 1:
        return Pick({"cells[i] := cells[j]", "held[j] := spare", "spare := held[i]",
                     "cells[j] := held[i]", "held.Remove(sizeof held - 1)", "name := \"b\"",
                     "name := \"a\"", "Cell& c := held[j]\nc.id += 1", "marks[j] ::= plain",
                     "marks[i] ::= marked", "marks[2] ::= null", "marks[i].n += marks[i].m",
                     Member() + " := j := (j + 1) % 4", "j := " + container_ + "[j].z % 4"});
      case 2: {
        // Declared anew in each pass, under a name of its own.
        const std::string name = "v" + std::to_string(++declarations_);
        return Pick({"Integer " + name + " := " + Member() + "\ntotal += " + name,
                     "Real " + name + " := " + Member() + "\nsum += " + name,
                     "Inner& " + name + " := " + container_ + "[j].inner\n" + name + ".x += 1"});
      }
      case 3:
        return Member() + Pick({" += ", " -= ", " := "}) + Member();
      default:
        return Member() + Pick({" := ", " += ", " -= ", " *= "}) + Operand() +
               Pick({" + ", " - ", " * "}) + Operand();
    }
  }
};

TEST(FastLoop, AgreesOnMembersOfElements) { ExpectAgreementOnPrograms<MembersOfElements>(); }

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstructionOfMembersOfElements) {
  ExpectGoesOnFromASaveBeforeEveryInstructionOfPrograms<MembersOfElements>(2);
}

// Declarations whose first value is computed from two operands, `Integer n := a + b`, in every pass
// of a loop: of Integers, narrow ones of either sign and Reals, by every operator, from
// locals that are Integers, narrow, Reals, Strings, References or the most negative Integer, and
// constants or elements of an Array by keys in and out of range. Some hide a global of their name.
// Stores into rows that do not exist yet and prints leave the loop, after which the locals are
// objects for a while; divisions by a zero that comes and goes throw.
class DeclaredComputations : public ProgramGenerator {
 public:
  explicit DeclaredComputations(uint32_t seed) : ProgramGenerator(seed) {}

  std::string Source() {
    std::string source = R"(
      Include "testing.vdh"
      Integer fresh2 := 40
      Function Integer Hidden()
        Return fresh2
      EndFunc
      Function Integer Run(Reference any, Integer round)
        Integer a := round * 7
        Integer b := -3
        Integer zero := round % 3 - 1
        Integer lowest := -9223372036854775807 - 1
        Int8 small := 100
        Real r := 2.5
        String digits := "12"
        Integer& alias := b
        Integer[] row := {4, -2, 9}
        Integer[] packed
        packed += 7
        packed += -5
        packed += 1
        Real[] reals := {0.5, -1.5, 2.5}
        Integer[][] grown
        Integer total
        Try
          For k := 0 To 3
    )";
    for (int count = 0; count < 8; ++count) source += Statement(count) + "\n";
    return source + R"(
          Next
        Catch(Integer code, String message)
          Print(message)
        EndTry
        Print(total + a + b + small + zero)
        Print(row)
        Print(packed)
        Return total
      EndFunc
      Function void main()
        Integer held := 5
        Real real := 0.5
        For round := 1 To 6
          If round % 3 == 0
            Print(Run(real, round))
          Else
            Print(Run(held, round))
          EndIf
        Next
        Print(held + real)
      EndFunc)";
  }

 private:
  std::string Left() {
    return Pick({"a", "b", "k", "zero", "lowest", "small", "r", "alias", "any", "total"});
  }

  std::string Right() {
    return Pick({"a", "k", "zero", "small", "r", "any", "3", "-1", "48271", "2.5", "row[k]",
                 "row[k % 3]", "row[zero + 1]", "digits", "lowest", "64", "packed[k]",
                 "packed[zero + 1]", "reals[zero + 1]"});
  }

  std::string Operator() {
    return Pick({"+", "-", "*", "/", "%", "&", "|", "^", "<<", ">>", "<", "=="});
  }

  std::string Type() {
    return Pick({"Integer ", "Integer ", "Int8 ", "UInt8 ", "Int16 ", "UInt32 ", "Real "});
  }

  std::string Statement(int count) {
    const std::string name = "fresh" + std::to_string(count);
    switch (random_() % 6) {
      case 0:
        return Pick({"grown[k][0] := a", "Print(a)", "row[k % 3] += 5", "a := a * 3 % 1000003",
                     "small += 9", "total += Hidden()", "packed[k % 3] -= 4"});
      case 1: {
        // Two in a row, alike or not, the second of which may read the first.
        const std::string second = name + "b";
        const std::string computation = Operator() + " " + Right();
        const std::string other = Pick({computation, Operator() + " " + Right()});
        return "Integer " + name + " := " + Left() + " " + computation + "\n" +
               Pick({"Integer ", "Integer ", "Int8 "}) + second + " := " + Pick({Left(), name}) +
               " " + other + "\ntotal := (total + " + name + " + " + second + ") % 1000003";
      }
      default:
        return Type() + name + " := " + Left() + " " + Operator() + " " + Right() +
               "\ntotal := (total + " + name + ") % 1000003";
    }
  }
};

TEST(FastLoop, AgreesOnComputedFirstValues) { ExpectAgreementOnPrograms<DeclaredComputations>(); }

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstructionOfComputedFirstValues) {
  ExpectGoesOnFromASaveBeforeEveryInstructionOfPrograms<DeclaredComputations>(2);
}

// Computed declarations in pairs of one form, which one step declares and computes: the second
// reading the first on either side, narrow widths, the most negative value, a division by zero in
// either, a key that the first has computed, and elements that become objects. Saved before every
// instruction, so that a run is also taken up between the two.
constexpr char kDeclaredPairs[] = R"(
  Include "testing.vdh"
  Function void main()
    Integer total
    Integer lowest := -9223372036854775807 - 1
    Integer[] row := {3, -2, 1, 0, 2}
    Integer[] divisors := {-1, 0, 1, 2}
    For k := 0 To 5
      If k == 3
        Integer& held := row[2]
        held += 1
      EndIf
      Integer zero := k % 2
      Integer divisor := divisors[k % 4]
      Try
        Integer a := k + 120
        Int8 b := a + 100
        UInt8 c := k - zero
        Int16 d := a - c
        Integer e := k * lowest
        UInt32 f := e * a
        Integer p := k + row[k]
        Integer q := p + row[p]
        total := (total + a + b + c + d + e + f + p + q) % 1000003
        Integer g := lowest / divisor
        Integer h := g % zero
        total := (total + g + h) % 1000003
      Catch(Integer code, String message)
        Print(message)
      EndTry
      Print(total)
    Next
    Print(row)
  EndFunc)";

TEST(FastLoop, AgreesOnDeclaredPairs) { ExpectAgreement(kDeclaredPairs); }

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstructionOfDeclaredPairs) {
  ExpectGoesOnFromASaveBeforeEveryInstruction(kDeclaredPairs);
}

// Reads of elements of elements, rows[y][x], in passes over both keys: of packed rows and of rows
// of Reals, of rows that a Reference to an element or a store of a Real has unpacked, of rows that
// are replaced, of a ragged Array whose rows are added as the passes reach them, of References to
// rows, of the Arrays of a Hash, and by keys out of range; prints leave the loop, after which the
// keys are objects for a while.
class ElementsOfElements : public ProgramGenerator {
 public:
  explicit ElementsOfElements(uint32_t seed) : ProgramGenerator(seed) {}

  std::string Source() {
    std::string source = R"(
      Include "testing.vdh"
      Function void main()
        Integer[4][4] board
        Real[4][4] heat
        Integer[][] ragged
        Integer[4] spare
        Reference[] linked
        linked[0] ::= spare
        linked[1] ::= board[1]
        Hash<Integer[]> table
        Integer total
        Int8 narrow
        Real warm
        Integer[4][4] unfilled
        For y := 0 To 3
          For x := 0 To 3
            board[y][x] := y * 4 + x
            heat[y][x] := x * 0.5
          Next
        Next
        Try
          For round := 1 To 4
            For y := 0 To )" +
                         Pick({"3", "3", "4"}) + R"(
              For x := )" +
                         Pick({"0", "0", "-1"}) + R"( To 3
    )";
    for (int count = 0; count < 5; ++count) source += Statement(count) + "\n";
    return source + R"(
              Next
            Next
            Print(total)
          Next
        Catch(Integer code, String message)
          Print(message)
        EndTry
        Print(narrow)
        Print(warm)
        Print(unfilled)
        Print(board)
        Print(heat)
        Print(ragged)
        Print(table)
      EndFunc)";
  }

 private:
  // Each declaration has a name of its own, from `count`.
  std::string Statement(int count) {
    std::string text = Pick({"total += board[y][x]",
                             "total += board[x][y]",
                             "total += board[y][x]",
                             "total := (total + board[y][x] * 3) % 1000003",
                             "Real warm$ := heat[y][x]",
                             "total += ragged[y][x]",
                             "ragged[x][y] := total % 7",
                             "board[y][x] += 1",
                             "Integer& held$ := board[x][y]\nheld$ += 2",
                             "board[y] := spare",
                             "spare := board[x]",
                             "If x == 2\nPrint(total)\nEndIf",
                             "heat[x][y] += 0.25",
                             "total += linked[y % 2][x]",
                             "table[x][y] := total % 5",
                             "total += table[y][x]",
                             "total -= board[x][y]",
                             "total %= board[y][x]",
                             "total := board[x][y]",
                             "narrow += board[y][x]",
                             "warm += board[y][x]",
                             "unfilled[y][x] := total % 9",
                             "unfilled[x][y] := 4",
                             "total += unfilled[x][y]"});
    for (size_t at = 0; (at = text.find('$', at)) != std::string::npos;) {
      text.replace(at, 1, std::to_string(count));
    }
    return text;
  }
};

TEST(FastLoop, AgreesOnElementsOfElements) { ExpectAgreementOnPrograms<ElementsOfElements>(); }

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstructionOfElementsOfElements) {
  ExpectGoesOnFromASaveBeforeEveryInstructionOfPrograms<ElementsOfElements>(2);
}

// `variable op= rows[y][x]` for each operator, into Integers of every width, a member, a Real, a
// Reference to an element and the key itself, from rows of objects, packed rows and Reals, up to
// a division by an element that is 0 and a row that is too short.
constexpr char kStoresOfElementsOfElements[] = R"(
  Include "testing.vdh"
  Class Holder
  Public
    Integer count
  EndClass
  Function void main()
    Integer[3][3] board
    Real[3][3] heat
    Integer[][] ragged
    Int8 narrow
    Uint8 byte
    Integer total := 7
    Integer key
    Real warm
    Holder holder
    For y := 0 To 2
      For x := 0 To 2
        board[y][x] := y * 60 + x * 7 - 50
        heat[y][x] := x * 0.5
      Next
      ragged[y] += y + 3
    Next
    Try
      For round := 1 To 2
        For y := 0 To 2
          For x := 0 To 2
            total += board[y][x]
            total -= board[x][y]
            total *= board[y][x]
            total %= board[x][y]
            narrow += board[y][x]
            byte -= board[x][y]
            holder.count += board[y][x]
            warm += board[y][x]
            total += heat[y][x]
            key := x
            key += board[y][key]
            key := board[x][y]
            Integer& held := board[x][y]
            held += board[x][y]
            held -= board[y][x]
            total += ragged[y][0]
            total := board[y][x]
            Print(total)
          Next
        Next
        board[1][1] := 0
      Next
    Catch(Integer code, String message)
      Print(message)
    EndTry
    Try
      total /= board[1][1]
    Catch(Integer code, String message)
      Print(message)
    EndTry
    Try
      total += ragged[0][1]
    Catch(Integer code, String message)
      Print(message)
    EndTry
    Print(narrow)
    Print(byte)
    Print(key)
    Print(warm)
    Print(holder)
    Print(board)
    Print(heat)
  EndFunc)";

TEST(FastLoop, AgreesOnStoresOfElementsOfElements) { ExpectAgreement(kStoresOfElementsOfElements); }

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstructionOfStoresOfElementsOfElements) {
  ExpectGoesOnFromASaveBeforeEveryInstruction(kStoresOfElementsOfElements);
}

// One of the choices, as a generator of programs picks its pieces.
// Integers compared by each of the six relations and by identity, negated or not: in Ifs, in
// chains of Ands and Ors, in While tests, as values added, between locals, constants,
// narrow and unsigned locals, members, elements, the extremes of the range and References that
// lead to Integers or to Reals in turn, so that each comparison is made short for its relation,
// meets equal and unequal values on both sides, and gives the short way up when an operand
// becomes a Real.
class IntegerRelations : public ProgramGenerator {
 public:
  explicit IntegerRelations(uint32_t seed) : ProgramGenerator(seed) {}

  std::string Source() {
    std::string source = R"(
      Include "testing.vdh"
      Class Holder
      Public
        Integer m
      EndClass
      Function Integer Weigh(Reference a, Reference b, Integer n)
        Integer i := n % 5 - 2
        Int8 narrow := n * 37
        Uint32 wide := n * 400000000
        Uint8 byte := n * 50 - 100
        Integer low := -9223372036854775807 - 1
        Integer high := 9223372036854775807
        Integer[] list := {-1, 0, 1, 2}
        Holder h
        h.m := n % 3
        Integer count
    )";
    for (int statement = 0; statement < 10; ++statement) source += Statement() + "\n";
    return source + R"(
        Return count
      EndFunc
      Function void main()
        Integer three := 3
        Real half := 0.5
        Integer total
        For round := 0 To 11
          If round % 3 == 2
            total += Weigh(half, round, round)
          Else
            total += Weigh(three, round - 6, round)
          EndIf
          Print(total)
        Next
      EndFunc)";
  }

 private:
  std::string Relation() {
    return Pick({" < ", " <= ", " == ", " != ", " >= ", " > ", " === ", " !== "});
  }

  std::string Operand() {
    return Pick({"i", "narrow", "wide", "byte", "low", "high", "h.m", "list[(k + 8) % 4]", "a", "b",
                 "n", "k", "0", "2", "-1", "127", "4000000000", "(i + 1)"});
  }

  std::string Comparison() {
    std::string comparison = Operand() + Relation() + Operand();
    return random_() % 4 == 0 ? "!(" + comparison + ")" : comparison;
  }

  std::string Test() {
    std::string test = Comparison();
    if (random_() % 3 == 0) test += Pick({" && ", " || "}) + Comparison();
    return random_() % 5 == 0 ? "!(" + test + ")" : test;
  }

  std::string Statement() {
    const std::string test = Test();
    switch (random_() % 4) {
      case 0:
        return "For k := -2 To 2\nIf " + test + "\ncount += k + 3\nElse\ncount -= 1\nEndIf\nNext";
      case 1:
        return "If n >= 0\nInteger k := n % 4 - 1\nWhile k < 6 && (" + test +
               ")\ncount += 2\nk += 1\nEndWhile\ni += 1\nEndIf";
      case 2:
        return "For k := 0 To 1\ncount -= " + test + "\nNext";
      default:
        return "For k := 0 To 3\nIf " + test + "\ncount += 1\nEndIf\ncount += " + Comparison() +
               "\nNext\nh.m -= 1";
    }
  }
};

TEST(FastLoop, AgreesOnIntegersComparedByEachRelation) {
  ExpectAgreementOnPrograms<IntegerRelations>();
}

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstructionOfIntegersComparedByEachRelation) {
  ExpectGoesOnFromASaveBeforeEveryInstructionOfPrograms<IntegerRelations>(2);
}

// Random calls of functions and methods, virtual ones too, with Real and Integer parameters, given
// Reals, Integers where a Real is wanted, variables, members and elements of a global Real Array,
// so that each call meets the short way and the fallback to the general one. Some divide by zero,
// which fails inside the callee. Their results are stored, added, printed and declared.
class RealCalls : public ProgramGenerator {
 public:
  explicit RealCalls(uint32_t seed) : ProgramGenerator(seed) {}

  std::string Source() {
    std::string source = R"(
      Include "testing.vdh"
      Real[] weights
      Structure Pair
        Real first
        Integer second
      EndStruct
      Function Real Mix(Real a, Integer n, Real b)
        Real sum := a * n + b
        Return sum / (n % 5)
      EndFunc
      Function Real Half(Real x)
        Real half := x / 2
        Return half
      EndFunc
      Function Integer Count(Integer n, Real x)
        Return n + x
      EndFunc
      Function Integer Wide(Integer n)
        Return n * 97
      EndFunc
      Class Body
      Public
        Real mass
        Function Real Push(Real force, Integer n)
          mass += force / (n % 3)
          Return mass
        EndFunc
        Prototype Real Move(Real by) abstract
      EndClass
      Class Walker : Public Body
      Public
        Function Real Move(Real by)
          mass -= by
          Return mass * 2
        EndFunc
      EndClass
      Walker walker
      Function Real Step(Body& body, Real by)
        Return body.Move(by)
      EndFunc
      Function void main()
        Real r := 1.5
        Real s := -0.25
        Integer i := 3
        Pair pair
        pair.first := 0.75
        pair.second := 2
        For k := 0 To 3
          weights[k] := k * 0.5 + 0.125
        Next
        For round := 1 To 6
          Try
    )";
    for (int count = 0; count < 10; ++count) source += Statement() + "\n";
    return source + R"(
          Catch(Integer code, String message)
            Print(message)
          EndTry
          Print(r + s + i)
        Next
      EndFunc)";
  }

 private:
  std::string Real() {
    return Pick({"r", "s", "i", "1.25", "round", "pair.first", "pair.second", "weights[i % 4]",
                 "weights[round % 4]", "(r - s)", "Half(s)"});
  }

  std::string Call() {
    switch (random_() % 6) {
      case 5:
        return "Wide(" + Pick({"i", "round", "pair.second"}) + ")";
      case 3:
        return "walker.Push(" + Real() + ", " + Pick({"i", "round", "r"}) + ")";
      case 4:
        return "Step(walker, " + Real() + ")";
      case 0:
        return "Mix(" + Real() + ", " + Pick({"i", "round", "2", "r", "pair.second"}) + ", " +
               Real() + ")";
      case 1:
        return "Half(" + Real() + ")";
      default:
        return "Count(" + Pick({"i", "round", "s"}) + ", " + Real() + ")";
    }
  }

  // Declarations given a call's result keep it in a variable of its kind, of the other kind, or
  // narrower.
  std::string Statement() {
    const std::string call = Call();
    switch (random_() % 9) {
      case 6:
        return "Begin\nReal kept := " + call + "\ns -= kept\nEnd";
      case 7:
        return "Begin\nInteger whole := " + call + "\ni += whole % 7\nEnd";
      case 8:
        return "Begin\nInt8 narrow := " + call + "\nPrint(narrow)\nEnd";
      case 0:
        return "r := " + call;
      case 1:
        return "s += " + call;
      case 2:
        return "i := " + call + " % 1000";
      case 3:
        return "weights[round % 4] := " + call;
      case 4:
        return "pair.first -= " + call;
      default:
        return "Print(" + call + ")";
    }
  }
};

TEST(FastLoop, AgreesOnCallsWithRealParameters) { ExpectAgreementOnPrograms<RealCalls>(); }

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstructionOfRealCalls) {
  ExpectGoesOnFromASaveBeforeEveryInstructionOfPrograms<RealCalls>(2);
}

// Random reads and writes of Real elements of global and local Arrays, under local keys and keys
// plus constants: declarations given an element, alone and in runs of one form or mixed forms,
// elements as operands and as destinations, and the functions of a Real (Sqrt, Abs, Sin, Cos)
// asked of elements, locals, members, temporaries and a Reference parameter that leads to a Real or
// an Integer in turn; and numbers that the compiler converts, Integers of each width for Reals and
// Reals with halves for Integers, in arguments, returns and casts. The Arrays change under the
// passes: an element made a String, bound by a Reference, appended, removed or replaced, and keys
// run past the end, which make elements or fail at the bound.
class RealElements : public ProgramGenerator {
 public:
  explicit RealElements(uint32_t seed) : ProgramGenerator(seed) {}

  std::string Source() {
    std::string source = R"(
      Include "testing.vdh"
      Real[] far
      Real[6] bounded
      Structure Spot
        Real heat
      EndStruct
      Function Real Scaled(Real by, Integer times)
        Return by * times
      EndFunc
      Function Real Whole(Integer count)
        Return count
      EndFunc
      Function Integer Rounded(Real value)
        Return value
      EndFunc
      Function Real Walk(Reference any, Real[]& near, Integer round)
        Real sum := 0.25
        Spot spot
        spot.heat := round * -1.5
        Integer whole := round * 4
        Int8 narrow := -3
        UInt32 wide := 4000000001
        Integer huge := 9007199254740993
        Integer[] counts := {3, -7, 12}
        String text := "2.5"
        For k := 0 To )" +
                         Pick({"3", "4", "5"}) + R"(
          Integer j := (k + round) % 4
          Try
    )";
    for (int count = 0; count < 8; ++count) source += Statement(count) + "\n";
    return source + R"(
          Catch(Integer code, String message)
            Print(message)
          EndTry
        Next
        Print(sum)
        Return sum
      EndFunc
      Function void main()
        Real[] near
        Real held := 9.0
        Integer counted := 16
        For k := 0 To 3
          far[k] := k * 0.75 - 1.0
          near[k] := 2.0 - k * 0.5
          bounded[k] := k + 0.5
        Next
        For round := 1 To 5
          If round % 2 == 0
            Print(Walk(held, near, round))
          Else
            Print(Walk(counted, near, round))
          EndIf
        Next
        Print(far)
        Print(near)
        Print(bounded)
      EndFunc)";
  }

 private:
  std::string Element() {
    return Pick({"far[k]", "far[j]", "far[k + 1]", "far[j - 1]", "near[k]", "near[j]",
                 "near[k + 1]", "bounded[k]", "bounded[j + 2]"});
  }

  // Mostly Reals; an Integer has no such functions, and a String has other ones.
  std::string Receiver() {
    return Pick({Element(), Element(), "sum", "spot.heat", "(sum - 3.0)", "(sum * k).Abs()", "any",
                 Pick({"whole", "text", "sum", "sum", "sum"})});
  }

  std::string Function() { return Pick({".Sqrt()", ".Abs()", ".Sin()", ".Cos()"}); }

  std::string Operand() {
    return Pick({Element(), Element(), "sum", "0.5", "k", "spot.heat", Receiver() + Function(),
                 Conversion()});
  }

  // Numbers of the other kind, or texts, where a Real or an Integer is wanted, which the compiler
  // converts: Integers of each width and Integer elements for Reals, Reals with halves for
  // Integers.
  std::string Conversion() {
    const std::string integer =
        Pick({"k", "j", "whole", "narrow", "wide", "huge", "counts[j % 3]"});
    const std::string real = Pick({Element(), "sum", "2.5", "-3.5", "spot.heat * 0.5"});
    return Pick({"Scaled(" + integer + ", " + Pick({"k", "j", "whole"}) + ")",
                 "Scaled(" + real + ", " + real + ")", "Whole(" + integer + ")",
                 "Whole(" + real + ")", "Rounded(" + real + ")", "Rounded(" + integer + ")",
                 "Real(" + integer + ")", "Integer(" + real + ")"});
  }

  std::string Statement(int count) {
    const std::string name = "d" + std::to_string(count);
    switch (random_() % 15) {
      case 14:
        // Declarations one right after the other, of one form or not.
        return Pick({"Real ", "Integer "}) + "a" + name + " := " + Element() + "\nReal b" + name +
               " := " + Element() + "\n" + Pick({"Real ", "Int8 "}) + "c" + name +
               " := " + Element() + "\nsum += a" + name + " * b" + name + " - c" + name;
      case 12:
        return "sum += " + Conversion();
      case 13:
        return Pick({"Real ", "Integer ", "Int8 "}) + name + " := " + Conversion() +
               "\nsum += " + name;
      case 0:
      case 1:
        return "Real " + name + " := " + Element() + "\nsum += " + name;
      case 2:
        return "Real " + name + " := " + Element() + " * " + Operand() + "\nsum -= " + name;
      case 3:
        return "sum += " + Operand() + " " + Pick({"+", "-", "*", "/"}) + " " + Operand();
      case 4:
        return Element() + " " + Pick({":=", "+=", "-=", "*="}) + " " + Operand();
      case 5:
        return "sum += " + Receiver() + Function();
      case 6:
        return "Real " + name + " := " + Receiver() + Function() + "\nsum += " + name;
      case 7:
        return "If " + Element() + " < " + Operand() + "\nsum += 1.0\nEndIf";
      case 8:
        return "Integer " + name + " := " + Element() + "\nsum += " + name;
      case 9:
        return "Real& " + name + " := " + Element() + "\n" + name + " += 0.125";
      case 10:
        return Pick({"far[j] := text", "near += sum", "far.Remove(0)", "near := far", "Print(near)",
                     "far[k] := whole", "If k == 2\nPrint(far)\nEndIf"});
      default:
        return "sum := (sum + " + Element() + ") * 0.5";
    }
  }
};

TEST(FastLoop, AgreesOnRealElements) { ExpectAgreementOnPrograms<RealElements>(); }

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstructionOfRealElements) {
  ExpectGoesOnFromASaveBeforeEveryInstructionOfPrograms<RealElements>(2);
}

// The numbers at the edges of a Real, through the functions of a Real, the conversions to Integers
// of each width and back, and a run of declarations, each met often enough to quicken: NaN, the
// infinities and -0.0 keep their bits, halves round to even, and what lies out of an Integer's
// range, NaN included, becomes the most negative one.
TEST(FastLoop, AgreesOnTheEdgesOfReals) {
  ExpectAgreement(R"(
    Include "testing.vdh"
    Real[] edges
    Integer[] wholes
    Function Integer Rounded(Real value)
      Return value
    EndFunc
    Function Real Widened(Real value)
      Return value
    EndFunc
    Function void main()
      Real zero := 0.0
      Real huge := 1000000000000000000000000000000.0
      huge *= huge * huge * huge * huge * huge * huge * huge * huge * huge
      Real[] given := {-4.0, 2.5, -2.5, -0.5, 9223372036854775807.0, -9223372036854775808.0}
      edges := given
      edges += zero / zero
      edges += -(zero / zero)
      edges += 1.0 / zero
      edges += -1.0 / zero
      edges += -zero
      edges += huge
      Integer[] given_wholes := {-9223372036854775807 - 1, 9223372036854775807, 9007199254740993}
      wholes := given_wholes
      For round := 1 To 3
        For i := 0 To edges.GetLength() - 1
          Integer j := (i + 1) % edges.GetLength()
          Real x := edges[i]
          Real y := edges[j]
          Integer n := edges[i]
          Real root := x.Sqrt()
          Real size := y.Abs()
          Real sine := x.Sin()
          Real cosine := edges[i].Cos()
          Real tangent := (x * 1.0).Tan()
          Real arc := x.ASin()
          Real other := x.ACos()
          Integer whole := Integer(x)
          Int8 small := Integer(x)
          UInt8 byte := Integer(x)
          Int16 half := Integer(x)
          UInt32 word := Integer(x)
          Integer returned := Rounded(x)
          Print(i)
        Next
        For i := 0 To wholes.GetLength() - 1
          Real a := wholes[i]
          Real b := wholes[(i + 1) % 3]
          Real widened := Widened(wholes[i])
          Real cast := Real(b)
          Print(i)
        Next
      Next
    EndFunc)");
}

// Random calls of functions and methods that take References among numbers, in any position: to
// instances, elements of a Structure Array, members, variables, packed Integer elements, elements
// that do not exist yet, Strings and Reals, nothing, and values made by `new` for the call, beside
// narrow Integers and Reals given Integers. The callees change what their References lead to, and
// some fail after the arguments are bound.
class ReferenceParameters : public ProgramGenerator {
 public:
  explicit ReferenceParameters(uint32_t seed) : ProgramGenerator(seed) {}

  std::string Source() {
    std::string source = R"(
      Include "testing.vdh"
      Structure Sprite
        Integer depth
        Integer id
      EndStruct
      Sprite[] sprites
      Integer[] numbers
      String[] labels
      Real[] reals
      Function Boolean After(Sprite& first, Sprite& second)
        If first.depth != second.depth
          Return first.depth < second.depth
        EndIf
        Return first.id > second.id
      EndFunc
      Function Integer Shift(Int8 by, Sprite& sprite, Real scale)
        sprite.depth += by
        Return sprite.depth * scale
      EndFunc
      Function Integer Add(Integer& total, Integer k, Integer& other)
        total += k
        Return total / (other % 4)
      EndFunc
      Function Integer Kind(Integer k, Reference any)
        If any === null
          Return k
        EndIf
        Return k * 10 + sizeof typeof any
      EndFunc
      Function Integer Mark(String& tag, Integer k, Real& sum)
        tag += String(k)
        sum += k / 4.0
        Integer length := tag.GetLength()
        Return length + k
      EndFunc
      Class Body
      Public
        Integer mass
        Function Integer Meet(Body& other, Integer k)
          mass += other.mass + k
          Return mass % 1000
        EndFunc
      EndClass
      Class Giant : Public Body
      Public
        Function Integer Meet(Body& other, Integer k)
          mass -= other.mass - k
          Return mass % 100
        EndFunc
      EndClass
      Body heavy
      Giant giant
      Function void main()
        Body light
        Sprite& none
        Body& either := giant
        Integer count := 2
        Real scale := 0.5
        String caption := "c"
        For k := 0 To 4
          sprites[k].depth := k * 7 % 5
          sprites[k].id := k
          numbers[k] := k + 1
        Next
        heavy.mass := 3
        For round := 1 To 6
          Try
    )";
    for (int count = 0; count < 10; ++count) source += Statement() + "\n";
    return source + R"(
          Catch(Integer code, String message)
            Print(message)
          EndTry
          Print(count * 1000 + light.mass + heavy.mass + giant.mass + sprites[0].depth +
                sprites[4].depth)
          Print(caption + String(scale) + String(sizeof numbers + sizeof labels + sizeof reals))
        Next
      EndFunc)";
  }

 private:
  std::string Sprite() {
    return Pick({"sprites[round % 5]", "sprites[count % 5]", "sprites[0]", "sprites[round + 5]",
                 "none", "new Sprite"});
  }

  std::string Integer() {
    return Pick({"count", "round", "numbers[round % 5]", "numbers[round + 5]", "light.mass",
                 "heavy.mass", "sprites[1].depth", "new Integer(2)"});
  }

  std::string Text() { return Pick({"caption", "labels[round % 3]", "labels[round + 3]"}); }

  std::string Real() { return Pick({"scale", "reals[round % 3]", "reals[round + 3]"}); }

  std::string Call() {
    switch (random_() % 6) {
      case 0:
        return "After(" + Sprite() + ", " + Sprite() + ")";
      case 1:
        return "Shift(" + Pick({"round * 50", "count", "-1"}) + ", " + Sprite() + ", " +
               Pick({"scale", "2", "1.5"}) + ")";
      case 2:
        return "Add(" + Integer() + ", " + Pick({"round", "3"}) + ", " + Integer() + ")";
      case 3:
        return "Kind(round, " + Pick({"none", "light", "sprites[2]", "count", "scale"}) + ")";
      case 4:
        return "Mark(" + Text() + ", " + Pick({"round", "count"}) + ", " + Real() + ")";
      default:
        return Pick({"light", "giant", "either", "either"}) + ".Meet(" +
               Pick({"light", "heavy", "giant", "either"}) + ", " +
               Pick({"round", "count * 2", "7"}) + ")";
    }
  }

  std::string Statement() {
    const std::string call = Call();
    switch (random_() % 5) {
      case 0:
        return "count := " + call + " % 100";
      case 1:
        return "numbers[round % 5] += " + call;
      case 2:
        return "If " + call + "\ncount += 1\nEndIf";
      case 3:
        return "either ::= " + Pick({"light", "heavy", "giant"});
      default:
        return "Print(" + call + ")";
    }
  }
};

TEST(FastLoop, AgreesOnCallsWithReferenceParameters) {
  ExpectAgreementOnPrograms<ReferenceParameters>();
}

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstructionOfReferenceParameters) {
  ExpectGoesOnFromASaveBeforeEveryInstructionOfPrograms<ReferenceParameters>(2);
}

// Reference parameters bound to elements and members that are seen through a base other than the
// first, so that the parameter must keep the part of the object that the argument selects.
constexpr char kReferencesToParts[] = R"(
  Include "testing.vdh"
  Class First
  Public
    Integer a
  EndClass
  Class Second
  Public
    Integer b
    Function Integer Get()
      Return b
    EndFunc
  EndClass
  Class Pair : Public First, Public Second
  EndClass
  Structure Holder
    Integer tag
    Pair inner
  EndStruct
  Function Integer Both(Second& one, Second& two)
    one.b += 1
    Return one.b * 10 + two.Get()
  EndFunc
  Function Integer Firsts(First& one, Pair& two)
    one.a += 2
    Return one.a + two.b
  EndFunc
  Function void main()
    Pair[] pairs
    Holder[] holders
    For i := 0 To 3
      pairs[i].a := i
      pairs[i].b := 100 + i
      holders[i].inner.b := 50 + i
    Next
    Second& seen := pairs[2]
    For k := 0 To 2
      Print(Both(pairs[k], pairs[k + 1]))
      Print(Both(seen, holders[k].inner))
      Print(Firsts(holders[k].inner, pairs[k]))
      For p | pairs[i]
        Print(Both(p, pairs[i]))
      Next
    Next
    Print(String(pairs[1].b) + " " + String(pairs[2].a))
  EndFunc)";

TEST(FastLoop, AgreesOnReferencesToParts) { ExpectAgreement(kReferencesToParts); }

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstructionOfReferencesToParts) {
  ExpectGoesOnFromASaveBeforeEveryInstruction(kReferencesToParts);
}

// Calls that hand a callee its caller's own objects: a String the callee changes, given twice or as
// the receiver too; queries whose arguments are queries, Bytes or Reals, or fail; and Reference
// parameters bound to elements of an Array that grows or loses them and of a Hash that grows,
// while the callee runs.
constexpr char kCallsGivenTheCallersObjects[] = R"(
  Include "testing.vdh"
  Hash<Integer> tally
  Class Word
  Public
    String text
    Function Integer Count(Integer& total, Integer k)
      String key := text
      For i := 0 To k * 2
        key += "k"
        tally[key] := i
      Next
      total += k
      Return total
    EndFunc
    Function Integer Join(String a, String b, Integer n)
      a += b
      b += "!"
      text += a
      Return n + a.GetLength() * 10
    EndFunc
  EndClass
  Class LoudWord : Public Word
  Public
    Function Integer Join(String a, String b, Integer n)
      a += "?"
      Return Word::Join(a, b, n + 1)
    EndFunc
    Function Integer Count(Integer& total, Integer k)
      total *= 2
      Return Word::Count(total, k + 1)
    EndFunc
  EndClass
  Function Integer JoinTwice(Word& word, String& s, Integer i)
    Print(word.Join(s, s, i))
    tally[s] := i
    Print(word.Count(tally[s], i) + tally[s])
    Return word.Join(word.text, s, i)
  EndFunc
  Function Integer Change(String s, String& seen)
    s += "x"
    Return 0 + seen.GetLength() + s.GetLength()
  EndFunc
  Function Integer Grow(String& first, String[]& words, Integer& count, Hash<Integer>& h)
    String key
    For i := 0 To 9
      words += "w"
      key += "k"
      h[key] := i
    Next
    first += "+"
    count += 1
    words.Remove(0, 1)
    Return sizeof(words) + count
  EndFunc
  Function Integer Drop(Integer& x, Hash<Integer>& h, String key, String[]& words, String[]& other)
    h.Remove(key)
    words := other
    Try
      x += 1
    Catch(Integer code, String message)
      Print(message)
    EndTry
    Return sizeof(words)
  EndFunc
  Function Integer Replace(String& first, String[]& words, String[]& other)
    words := other
    Try
      first += "x"
      Return 0 + sizeof(words) + first.GetLength()
    Catch(Integer code, String message)
      Print(message)
    EndTry
    Return -1
  EndFunc
  Function void main()
    String s := "abcabc"
    UInt8 b := 300
    Real r := 2.5
    Print(Change(s, s))
    Print(s)
    Word plain
    LoudWord loud
    For i := 0 To 1
      Print(JoinTwice(plain, s, i))
      Print(JoinTwice(loud, s, i))
    Next
    Print(plain.text)
    Print(loud.text)
    Print(s.Find(s.Middle(s.Find("c", 1), 2), s.Find("b", 0)))
    Print(s.Middle(b, r))
    Print(s.Compare(s))
    Print(s.Find(s, 1))
    For i := 0 To 2
      Try
        Print(s.Find("c", 0) + s.Middle(i, 2, i))
      Catch(Integer code, String message)
        Print(message)
      EndTry
    Next
    Print(b.Format(s.Find("c", 0), s.GetLength()))
    Print(r.Power(b) + r.ATan(b))
    String[] list
    list += "first"
    Hash<Integer> h
    h["a"] := 1
    Print(Grow(list[0], list, h["a"], h))
    Print(list[0])
    Print(h["a"])
    Print(Grow(list[1], list, h["kkk"], h))
    Print(list[1])
    Print(h["kkk"])
    String[] other
    other += "o"
    For i := 0 To 1
      Print(Replace(list[i], list, other))
      Print(list[0])
      Print(Drop(h["kkk"], h, "kkk", list, other))
      Print(Drop(h["a"], h, "b", list, other))
      Print(h["a"])
    Next
  EndFunc)";

TEST(FastLoop, AgreesOnCallsGivenTheCallersObjects) {
  ExpectAgreement(kCallsGivenTheCallersObjects);
}

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstructionOfCallsGivenTheCallersObjects) {
  ExpectGoesOnFromASaveBeforeEveryInstruction(kCallsGivenTheCallersObjects);
}

// Random assignments of Strings to numbers of each width, to Reals, elements and members, by `:=`
// and by conversions: texts with radix letters, signs, fractions, no number at all, and Strings
// whose cursor a scan has moved on.
class TextsToNumbers : public ProgramGenerator {
 public:
  explicit TextsToNumbers(uint32_t seed) : ProgramGenerator(seed) {}

  std::string Source() {
    std::string source = R"(
      Include "testing.vdh"
      Integer[] numbers
      Structure Pair
        Int8 small
        Real r
      EndStruct
      Function void main()
        String[] words := {"12", "1FH", "-7", "2.5", "abc", ""}
        String text := "300 0FFH 1.5"
        Integer n
        Int8 small
        Uint8 byte
        Real r
        Pair pair
        For k := 0 To 3
          numbers[k] := k
        Next
        For round := 1 To 6
    )";
    for (int count = 0; count < 10; ++count) source += Statement() + "\n";
    return source + R"(
          Print(String(n) + " " + String(small) + " " + String(byte) + " " + String(r) + " " +
                String(pair.small) + " " + String(pair.r) + " " + String(numbers[round % 4]))
        Next
      EndFunc)";
  }

 private:
  std::string Text() {
    return Pick({"text", "words[round % 6]", "text.Middle(round % 9)", "\"-200\"", "\"\"",
                 "String(round * 90)"});
  }

  std::string Statement() {
    const std::string number =
        Pick({"n", "small", "byte", "r", "numbers[round % 4]", "pair.small", "pair.r"});
    switch (random_() % 6) {
      case 0:
        return number + " := " + Text();
      case 1:
        return number + " := Integer(" + Text() + ")";
      case 2:
        return number + " += Integer(" + Text() + ") * 3";
      case 3:
        return "r := Real(" + Text() + ") / 4";
      case 4:
        return Pick({"text.NextInteger()", "text.SeekIndex(round % 5)", "text.SeekIndex()"});
      default:
        return "Print(Integer(" + Text() + ") + Real(" + Text() + "))";
    }
  }
};

TEST(FastLoop, AgreesOnTextsReadAsNumbers) { ExpectAgreementOnPrograms<TextsToNumbers>(); }

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstructionOfTextsReadAsNumbers) {
  ExpectGoesOnFromASaveBeforeEveryInstructionOfPrograms<TextsToNumbers>(2);
}

// Of a class Node with Reference members left and right: a tree of a depth made by `new`, its
// nodes bound with `::=` from the calls that make them, and a Reference passed back as it is.
constexpr const char* kNodeClass = R"(
      Include "testing.vdh"
      Class Node
      Public
        Integer value
        Node& left
        Node& right
      EndClass
)";

constexpr const char* kReadNode = R"(
      Function Integer Read(Node& node)
        If node === null
          Return -1
        EndIf
        Return node.value
      EndFunc
)";

constexpr const char* kMakeAndPass = R"(
  Function Node& Make(Integer depth, Integer value)
    Node& node := new Node
    node.value := value
    If depth > 0
      node.left ::= Make(depth - 1, value * 2)
      node.right ::= Make(depth - 1, value + 1)
    EndIf
    Return node
  EndFunc
  Function Node& Pass(Node& node)
    Return node
  EndFunc
)";

// Random trees of instances made by `new`, returned from the calls that build them and rebound
// with `::=`: owned values pass up through returns, into members and from one variable to another,
// and whole trees end when they are left. Returns come from blocks and loops, and beside other
// owning variables that end with the call; `::=` meets members that own a value already, and
// temporaries that own nothing; some instances have a destructor, which tells when they end.
class ReferenceTrees : public ProgramGenerator {
 public:
  explicit ReferenceTrees(uint32_t seed, int rounds = 4)
      : ProgramGenerator(seed), rounds_(rounds) {}

  std::string Source() {
    std::string source = R"(
      Include "testing.vdh"
      Class Node
      Public
        Integer value
        Node& left
        Node& right
      EndClass
      Class Tracked
      Public
        Integer value
        Node& below
        Function void ~Tracked()
          Print(value)
        EndFunc
      EndClass
      Node& root
      Tracked& kept
)" + std::string(kMakeAndPass) +
                         R"(
      ; A node may have come to lead back to itself.
      Function Integer SumToDepth(Node& node, Integer depth)
        If node === null || depth > 8
          Return 0
        EndIf
        Return node.value + SumToDepth(node.left, depth + 1) + SumToDepth(node.right, depth + 1)
      EndFunc
      Function Node& Graft(Node& node, Integer value)
        Node& top := new Node
        top.value := value
        top.left ::= node
        Return top
      EndFunc
      Function Integer Sum(Node& node)
        Return SumToDepth(node, 0)
      EndFunc
      Function Node& Pick(Integer value)
        Node& first := new Node
        first.value := value
        Node& second := new Node
        second.value := value + 1
        If value % 2 == 0
          Return first
        EndIf
        Return second
      EndFunc
      Function Node& Chain(Integer depth)
        Node& head := new Node
        head.value := depth
        For count := 1 To depth
          head.right ::= Make(0, count)
          If count == 2
            Return head
          EndIf
        Next
        head.left ::= Pass(head.right)
        Return head
      EndFunc
      Function Tracked& Track(Integer value)
        Tracked& tracked := new Tracked
        tracked.value := value
        tracked.below ::= Make(1, value)
        Return tracked
      EndFunc
      Function void main()
        Node& a := Make(2, 1)
        Node& b
        For round := 1 To )" +
                         std::to_string(rounds_) + R"(
          Try
    )";
    for (int count = 0; count < 8; ++count) source += Statement() + "\n";
    return source + R"(
          Catch(Integer code, String message)
            Print(message)
          EndTry
          Print(Sum(a) * 1000 + Sum(b) + Sum(root))
        Next
      EndFunc)";
  }

 private:
  std::string Statement() {
    std::string text = Pick(
        {"a ::= Make(#, round)",
         "b ::= Make(#, round)",
         "a.left ::= Make(#, round)",
         "b ::= a.left",
         "root ::= Make(#, round)",
         "root.right ::= Pass(a)",
         "a.right ::= Graft(b, round)",
         "b ::= Graft(a, round)",
         "a ::= Pass(b)",
         "a.left.left ::= Make(#, 5)",
         "root ::= a",
         "a ::= null",
         "Print(Sum(a.left))",
         "If round > 1\nNode& c := Make(#, round)\nb.right ::= c\nEndIf",
         "b.left ::= Pass(root)",
         "a.left ::= Pick(round)",
         "b ::= Chain(#)",
         "root.left ::= Chain(#)",
         "kept ::= Track(round)",
         "Print(Sum(Track(round).below))",
         "a.right ::= Pass(b.left)",
         "Node& d := new Node\nd.value := round\nd.left ::= Make(#, round)\nb.right ::= Pass(d)",
         "a.left.right ::= Pick(#)",
         "If round > 0\nTracked& t := Track(round)\nNode& e := "
         "Pass(t.below)\nPrint(Sum(e))\nEndIf"});
    for (size_t at = 0; (at = text.find('#', at)) != std::string::npos;) {
      text.replace(at, 1, std::to_string(random_() % 3));
    }
    return text;
  }

  const int rounds_;
};

TEST(FastLoop, AgreesOnTreesOfReferences) { ExpectAgreementOnPrograms<ReferenceTrees>(); }

// Two rounds of the first two programs, since each save runs the rest of the program; with the
// reference lock on, too, as games have it, where the hand-overs run under the lock.
template <typename Generator>
void ExpectGoesOnFromASaveInTwoRoundsLockedOrNot() {
  for (const bool locked : {false, true}) {
    SetThreadSafeMode(locked);
    for (uint32_t seed = 0; seed < 2 && !::testing::Test::HasFailure(); ++seed) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << ", locked " << locked);
      ExpectGoesOnFromASaveBeforeEveryInstruction(Generator(seed, 2).Source());
    }
  }
  SetThreadSafeMode(false);
}

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstructionOfTreesOfReferences) {
  ExpectGoesOnFromASaveInTwoRoundsLockedOrNot<ReferenceTrees>();
}

// Random `::=` between References that designate instances, none of them a temporary: locals,
// parameters, elements of a local and of a global Array and members, as sources and as
// destinations, owning their instance or not, empty and bound to themselves; locals that are still
// places and parameters given elements. An element that owns its instance and is rebound hands it
// on or ends it; a member of nothing fails.
class Rebinding : public ProgramGenerator {
 public:
  explicit Rebinding(uint32_t seed, int rounds = 3) : ProgramGenerator(seed), rounds_(rounds) {}

  std::string Source() {
    std::string source = std::string(kNodeClass) + R"(
      Node&[] shelf
)" + kMakeAndPass + kReadNode +
                         R"(
      Function Integer Shuffle(Node& p, Node& q, Integer round)
        Node& t
)";
    for (int count = 0; count < 4; ++count) source += Pick(kInCall) + "\n";
    source += R"(
        Return Read(p) * 100 + Read(q) * 10 + Read(t)
      EndFunc
      Function void main()
        Node& a := Make(1, 1)
        Node& b := Make(0, 2)
        Node& e
        Node&[] bag
        For k := 0 To 3
          bag[k] ::= Make(0, k + 10)
          shelf[k] ::= a
        Next
        For round := 1 To )" +
              std::to_string(rounds_) + "\nTry\n";
    for (int count = 0; count < 8; ++count) source += Pick(kInMain) + "\n";
    return source + R"(
          Catch(Integer code, String message)
            Print(message)
          EndTry
          For k := 0 To 3
            Print(Read(bag[k]) * 1000 + Read(shelf[k]) * 10 + (bag[k] === a))
          Next
          Print(Read(a) * 100 + Read(b) * 10 + Read(e))
        Next
      EndFunc)";
  }

 private:
  static constexpr std::initializer_list<const char*> kInMain = {
      "a ::= b",
      "b ::= bag[#]",
      "bag[#] ::= a",
      "bag[#] ::= bag[#]",
      "bag[#] ::= bag[#].left",
      "a.left ::= bag[#]",
      "bag[#].right ::= b",
      "b ::= b",
      "bag[#] ::= b.left",
      "bag[#] ::= e",
      "e ::= shelf[#]",
      "shelf[#] ::= bag[#]",
      "shelf[#] ::= shelf[#]",
      "b.left ::= a.left",
      "bag[#] ::= Make(#, round)",
      "a ::= Make(#, round)",
      "Print(Shuffle(a, b, round))",
      "Print(Shuffle(bag[#], shelf[#], round))",
      "Print(Shuffle(e, a.left, round))",
      "bag[sizeof bag - 1] ::= a",
      "If round > 0\nNode& c := bag[#]\nshelf[#] ::= c\nc.right ::= shelf[#]\nbag[#] ::= c\nEndIf"};
  static constexpr std::initializer_list<const char*> kInCall = {
      "t ::= p", "shelf[#] ::= q", "p.left ::= q",         "t ::= shelf[#]", "shelf[#] ::= t",
      "p ::= q", "q ::= shelf[#]", "shelf[#] ::= p.right", "t.right ::= p",  "q ::= t"};

  std::string Pick(std::initializer_list<const char*> choices) {
    std::string text = PickOne(random_, choices);
    for (size_t at = 0; (at = text.find('#', at)) != std::string::npos;) {
      text.replace(at, 1, std::to_string(random_() % 4));
    }
    return text;
  }

  const int rounds_;
};

TEST(FastLoop, AgreesOnRebinding) { ExpectAgreementOnPrograms<Rebinding>(); }

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstructionOfRebinding) {
  ExpectGoesOnFromASaveInTwoRoundsLockedOrNot<Rebinding>();
}

// `::=` from a local into a Reference that owns nothing, where a local still held as a place
// designates the same instance: the bound Reference must come ahead of it among the instance's
// referrers, so that the owner's end hands the instance to the Reference that the plain Interpreter
// picks, which each save shows. Beside it, sources that lead to a second base of an instance, to
// an element of a Hash, to nothing, to the destination's own instance, and through a parameter that
// designates the caller's variable, into an element that a parameter designates; and the same heir
// where the source is a temporary that a call returns.
TEST(FastLoop, AgreesOnTheHeirAndWindowOfReferencesBoundFromLocals) {
  const std::string source = R"(
    Include "testing.vdh"
    Class First
    Public
      Integer a
    EndClass
    Class Second
    Public
      Integer b
      Function Integer Tell()
        Return b
      EndFunc
    EndClass
    Class Both : Public First, Public Second
    Public
      Integer c
    EndClass
    Both&[] refs
    Function Integer Rebound(Both& designated, Both& chained)
      refs[0] ::= chained
      refs[1] ::= designated
      Return designated.b * 10 + refs[1].b
    EndFunc
    Function Both& Pass(Both& p)
      Return p
    EndFunc
    Function void main()
      Second&[] seconds
      Hash<Both&> named
      Both& spare := new Both
      refs[0] ::= spare
      refs[1] ::= spare
      seconds[0] ::= spare
      seconds[1] ::= spare
      For round := 1 To 2
        Both& owner := new Both
        owner.b := round
        Both& held := owner
        refs[0] ::= owner
        owner ::= new Both
        Print(refs[0].b * 10 + held.b)
        Second& second := held
        seconds[0] ::= second
        seconds[1] ::= held
        Print(seconds[0].Tell() * 100 + seconds[0].b * 10 + seconds[1].Tell())
        named["x"] ::= held
        refs[1] ::= named["x"]
        Print(refs[1].b)
        Both& nothing
        refs[1] ::= nothing
        Print(refs[1] === null)
        refs[0] ::= refs[0]
        Print(refs[0].b)
        Print(Rebound(refs[0], held))
        Both& other := new Both
        other.b := round * 7
        Both& kept := other
        refs[1] ::= Pass(other)
        other ::= new Both
        Print(refs[1].b * 10 + kept.b)
      Next
    EndFunc)";
  ExpectAgreement(source);
}

// Random calls whose Reference parameters are given members, elements of an Array of instances,
// globals and local References, with the reference lock on as in games: such a parameter is a real
// Reference from the call on. Callees let go of what a parameter leads to, through its owner, so
// that the parameter inherits it; a caller holds a Reference to the same instance below the call
// or gives it twice, where the order of its referrers decides which inherits.
class InheritingParameters : public ProgramGenerator {
 public:
  explicit InheritingParameters(uint32_t seed, int rounds = 3)
      : ProgramGenerator(seed), rounds_(rounds) {}

  std::string Source() {
    std::string source = std::string(kNodeClass) + R"(
      Node& root
      Node[] row
)" + kMakeAndPass + kReadNode +
                         R"(
      Function Integer Walk(Node& node, Integer depth)
        If node === null || depth > 5
          Return 0
        EndIf
        Return node.value + Walk(node.left, depth + 1) * 3 - Walk(node.right, depth + 1)
      EndFunc
      Function Integer Drop(Node& node, Node& owner)
        owner.left ::= null
        Return Read(node) * 100 + Read(owner.left)
      EndFunc
      Function Integer Both(Node& first, Node& second)
        first.value += 1
        root ::= null
        Return Read(first) * 10 + Walk(second, 0)
      EndFunc
      Function Integer Add(Node& node, Integer more)
        Return Read(node) + more
      EndFunc
      Function Node& Keep(Node& node)
        row[1].left ::= node
        Return node
      EndFunc
      Function void main()
        Node& a := Make(2, 1)
        Node& b := Make(1, 5)
        root ::= Make(2, 3)
        For round := 1 To )" +
                         std::to_string(rounds_) + R"(
          Try
    )";
    for (int count = 0; count < 8; ++count) source += Statement() + "\n";
    return source + R"(
          Catch(Integer code, String message)
            Print(message)
          EndTry
          Print(Walk(a, 0) * 1000 + Walk(b, 0) + Walk(root, 0) + Walk(row[1].left, 0))
        Next
      EndFunc)";
  }

 private:
  std::string Statement() {
    std::string text = Pick({"Print(Walk(a, 0))",
                             "Print(Read(a.left))",
                             "Print(Drop(a.left, a))",
                             "Print(Drop(root.left, root))",
                             "Print(Add(a.left, Drop(a.left, a)))",
                             "Print(Add(b, Drop(b.left, b)))",
                             "Print(Both(a.left, a.left))",
                             "Print(Both(root, a.right))",
                             "Print(Both(root.left, root.left))",
                             "Print(Both(row[#], row[#]))",
                             "Print(Add(row[#], Read(row[#])))",
                             "If round > 0\nNode& c := a.left\nPrint(Drop(c, a))\nEndIf",
                             "If round > 0\nNode& d := root\nPrint(Both(d, root))\nEndIf",
                             "Print(Read(Keep(a.left)))",
                             "Print(Drop(row[1].left, row[1]))",
                             "row[#].value := round",
                             "a ::= Make(#, round)",
                             "a.left ::= Make(#, round)",
                             "root ::= Make(#, round)",
                             "b ::= a.left",
                             "root.left ::= Pass(b)"});
    for (size_t at = 0; (at = text.find('#', at)) != std::string::npos;) {
      text.replace(at, 1, std::to_string(random_() % 3));
    }
    return text;
  }

  const int rounds_;
};

TEST(FastLoop, AgreesOnParametersThatInherit) { ExpectAgreementOnPrograms<InheritingParameters>(); }

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstructionOfParametersThatInherit) {
  SetThreadSafeMode(true);
  for (uint32_t seed = 0; seed < 3 && !HasFailure(); ++seed) {
    SCOPED_TRACE(seed);
    ExpectGoesOnFromASaveBeforeEveryInstruction(InheritingParameters(seed, 1).Source());
  }
  SetThreadSafeMode(false);
}

// The steps of a function that builds a tree, from its body on: `new` into a declared Reference
// and `::=` from a call are steps of their own, which the loop runs itself, so that the comparisons
// above meet them rather than the plain Interpreter.
TEST(FastLoop, DecodesNewInstancesAndBindingsFromCallsAsStepsOfTheirOwn) {
  TestCompiler compiler;
  ASSERT_TRUE(compiler.Compile(R"(
    Class Node
    Public
      Node& left
      Integer value
    EndClass
    Function Node& Build(Integer depth)
      Node& node := new Node
      node.value := depth
      If depth > 0
        node.left ::= Build(depth - 1)
      EndIf
      Return node
    EndFunc)"));
  ASSERT_OK(compiler.image.ResolveReferences());
  Decoder decoder(compiler.image, compiler.image.GetCode());
  const Callee* build = decoder.CalleeAt(compiler.image.FindFunction(u"Build")->start_address, 1);
  ASSERT_NE(build, nullptr);

  // A trace ends with one of these.
  const StepHandler ends[] = {&steps::Plain, &steps::Jump, &steps::ReturnValue,
                              &steps::ReturnNothing};
  std::vector<StepHandler> handlers;
  for (const Step* step = decoder.StepAt(build->body_address);; ++step) {
    handlers.push_back(step->handler);
    if (std::ranges::count(ends, step->handler) > 0) break;
  }
  EXPECT_EQ(std::ranges::count(handlers, &steps::BindNewInstance), 1);
  EXPECT_EQ(std::ranges::count(handlers, &steps::BindReference), 1);
  EXPECT_EQ(std::ranges::count(handlers, &steps::Plain), 0);
}

// A bounds check as games write one, whose middle terms the compiler converts to a truth twice:
// each compare is one step with the jump that && or || makes of it, and no truth is left on the
// stack for a step of its own to test.
TEST(FastLoop, DecodesEachCompareOfAChainOfAndsAndOrsWithItsJump) {
  TestCompiler compiler;
  ASSERT_TRUE(compiler.Compile(R"(
    Function Integer Inside(Integer x, Integer y, Integer size)
      If (x != 0 || y != 0) && x >= 0 && x < size && y >= 0 && y < size
        Return 1
      EndIf
      Return 0
    EndFunc)"));
  ASSERT_OK(compiler.image.ResolveReferences());
  Decoder decoder(compiler.image, compiler.image.GetCode());
  const Callee* inside = decoder.CalleeAt(compiler.image.FindFunction(u"Inside")->start_address, 3);
  ASSERT_NE(inside, nullptr);

  int compares_and_jumps = 0;
  for (const Step* step = decoder.StepAt(inside->body_address);
       step->handler != &steps::Plain && step->handler != &steps::ReturnValue; ++step) {
    SCOPED_TRACE(step->address);
    EXPECT_NE(step->handler, steps::ChooseTest(*step));
    EXPECT_NE(step->handler, steps::ChooseCompare(*step));
    if (step->handler == steps::ChooseCompareAndJump(*step)) ++compares_and_jumps;
  }
  EXPECT_EQ(compares_and_jumps, 6);
}

// A tree built as games build one: each node made by `new` into a declared Reference, its children
// bound with `::=` from the calls that return them, and the node returned from its variable; then
// walked with tests against null, rebuilt into a member that owns the old tree, and left.
TEST(FastLoop, GoesOnFromASaveInTreesBuiltByReturns) {
  ExpectGoesOnFromASaveBeforeEveryInstruction(R"(
    Include "testing.vdh"
    Class Node
    Public
      Node& left
      Node& right
      Integer value
    EndClass
    Function Node& Build(Integer depth, Integer value)
      Node& node := new Node
      node.value := value
      If depth > 0
        node.left ::= Build(depth - 1, value * 2)
        node.right ::= Build(depth - 1, value * 2 + 1)
      EndIf
      Return node
    EndFunc
    Function Integer Check(Node& node)
      If node.left === null
        Return node.value % 7
      EndIf
      Return node.value % 7 + Check(node.left) - Check(node.right)
    EndFunc
    Function void main()
      Node& holder := new Node
      For round := 1 To 2
        Node& tree := Build(2, round)
        Print(Check(tree))
        holder.left ::= Build(1, round)
        Print(Check(holder.left) + Check(tree))
      Next
    EndFunc)");
}

// Random look-ups of elements under computed keys, as in counts[words[seed % 7]]: Hashes of every
// element kind under Strings that are elements, parts, sums and conversions, constants and
// variables, and under Integers; entries that the look-up makes; Hashes that grow, or lose the
// entry, while a slot still refers to an element; Arrays of objects under computed indexes, within
// and beyond their bounds; containers reached through a parameter and a Reference; constants
// stored into the elements found, narrow ones among them and a division by zero; and Strings that
// those keys, and numbers, are appended to.
class KeyedElements : public ProgramGenerator {
 public:
  explicit KeyedElements(uint32_t seed) : ProgramGenerator(seed) {}

  std::string Source() {
    std::string source = kPrelude;
    for (int count = 0; count < 8; ++count) source += Statement() + "\n";
    return source + kEnding;
  }

 private:
  static constexpr char kPrelude[] = R"(
    Include "testing.vdh"
    Class Held
    Public
      Integer a
    EndClass
    Function Integer Grow(Hash<Integer>& h, Integer k)
      For g := 0 To 12
        h["g" + String(g * 7 + k)] := g
      Next
      Integer length := h.GetLength()
      Return length
    EndFunc
    Function Integer Shrink(Hash<Integer>& h, String key)
      h.Remove(key)
      Integer length := h.GetLength()
      Return length
    EndFunc
    Function Integer Walk(Hash<Integer>& counts, String[]& words, Integer rounds)
      Hash<Real> weights
      Hash<String> names
      Hash plain
      Hash<Held> helds
      Hash<Int8> narrow
      Hash<Integer>& alias := counts
      Real[] reals
      String line := "north,east"
      Integer seed := 1
      Integer total
      For k := 0 To rounds
        seed := seed * 48271 % 2147483647
        String word := words[seed % 7]
        Try
  )";
  static constexpr char kEnding[] = R"(
        Catch(Integer code, String message)
          Print(message)
        EndTry
        Print(total)
      Next
      Print(weights)
      Print(names)
      Print(plain)
      Print(helds)
      Print(narrow)
      Print(reals)
      Return total
    EndFunc
    Function void main()
      Hash<Integer> counts
      String[] words := {"a", "bb", "ccc", "dddd", "eeeee", "", "xé😀"}
      Print(Walk(counts, words, 4))
      Print(Walk(counts, words, 9))
      Print(counts)
      Print(words)
    EndFunc
  )";

  std::string Key() {
    return Pick({"words[seed % 7]", "words[k % 7]", "words[seed % 7].Left(2)", "String(seed % 5)",
                 "(\"k\" + String(k % 3))", "line.Right(k % 4)", "(words[k % 7] + \"s\")",
                 "words[seed % 9]", "\"bb\"", "line", "word", "(k % 3)"});
  }

  std::string Statement() {
    std::string text = Pick({
        "counts[#] += 1",
        "counts[#] := k",
        "counts[#] := 7",
        "counts[#] -= 3",
        "counts[#] %= 5",
        "counts[#] /= 0",
        "narrow[#] += 100",
        "plain[#] += 2",
        "weights[#] += 2",
        "total += counts[#]",
        "total += counts[#] + counts[#]",
        "alias[#] += 2",
        "weights[#] += 0.5",
        "weights[#] *= 3",
        "names[#] += \"x\"",
        "total += names[#].GetLength()",
        "plain[#] := k",
        "total += plain[#]",
        "helds[#].a += k",
        "total += helds[#].a",
        "Begin\nInteger& e := counts[#]\ntotal += Grow(counts, k)\ne += 1\nEnd",
        "counts[#] += Grow(counts, k)",
        "counts[#] += Shrink(counts, String(#))",
        "counts[word] := counts[word] + k",
        "line += #",
        "line += line.Left(3)",
        "line += k",
        "Begin\nString& tail := line\ntail += #\nEnd",
        "word += line.Right(2)",
        "Begin\nHash<Integer>& other := counts\ntotal += other[word] - counts[#]\nEnd",
        "Print(counts[#])",
        "total += words[seed % 7].GetLength()",
        "words[seed % 8] += \"z\"",
        "reals[seed % 4] += 0.5",
    });
    for (size_t at = 0; (at = text.find('#', at)) != std::string::npos;) text.replace(at, 1, Key());
    return text;
  }
};

// Every operator storing a constant into an element that a computed key finds, in Hashes of
// Integers, narrow Integers, Reals and values of no type, and divisions by zero.
constexpr char kConstantsIntoKeyedElements[] = R"(
    Include "testing.vdh"
    Function void main()
      Hash<Integer> counts
      Hash<Int8> narrow
      Hash<Real> weights
      Hash plain
      String[] words := {"a", "bb", "ccc", "dddd", "eeeee"}
      For k := 0 To 11
        counts[words[k % 5]] += 1
        counts[words[k % 3]] -= 7
        counts[words[k % 4].Left(2)] *= 3
        counts[words[k % 2]] %= 50
        counts[words[k % 5] + "s"] := 9
        counts[words[k % 5] + "s"] /= 2
        narrow[words[k % 2]] += 100
        weights[words[k % 3]] += 2
        plain[words[k % 4]] := 4
        plain[words[k % 4]] += 1
        Try
          counts[words[(k + 1) % 3]] /= k - 10
          If k > 7
            counts[words[k % 5]] /= 0
          EndIf
        Catch(Integer code, String message)
          Print(message)
        EndTry
      Next
      Print(counts)
      Print(narrow)
      Print(weights)
      Print(plain)
    EndFunc)";

TEST(FastLoop, AgreesOnConstantsStoredIntoElementsUnderComputedKeys) {
  ExpectAgreement(kConstantsIntoKeyedElements);
}

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstructionOfConstantsStoredIntoElements) {
  ExpectGoesOnFromASaveBeforeEveryInstruction(kConstantsIntoKeyedElements);
}

// Strings appended to in place: to themselves, after a copy was taken, through a Reference, and
// after their cursor moved, which the append leaves where it was.
constexpr char kTextsAppendedInPlace[] = R"(
    Include "testing.vdh"
    Function void main()
      String twice := "ab"
      String copied := "x"
      String kept
      String scanned := "10 20"
      String& alias := scanned
      scanned.NextInteger()
      For k := 0 To 4
        twice += twice
        kept := copied
        copied += "y"
        alias += " 3"
        scanned += String(k)
        Print(scanned.GetIndex())
        Print(scanned.NextInteger())
        scanned.SeekIndex(k % 3)
      Next
      Print(twice.GetLength())
      Print(twice.Right(3) + "|" + kept + "|" + copied + "|" + scanned)
    EndFunc)";

TEST(FastLoop, AgreesOnTextsAppendedInPlace) { ExpectAgreement(kTextsAppendedInPlace); }

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstructionOfTextsAppendedInPlace) {
  ExpectGoesOnFromASaveBeforeEveryInstruction(kTextsAppendedInPlace);
}

TEST(FastLoop, AgreesOnElementsUnderComputedKeys) { ExpectAgreementOnPrograms<KeyedElements>(); }

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstructionOfElementsUnderComputedKeys) {
  ExpectGoesOnFromASaveBeforeEveryInstructionOfPrograms<KeyedElements>(2);
}

// Elements of Arrays of instances whose key is itself an element, as in sprites[order[j - 1]]: keys
// from packed Integer Arrays, from narrow ones, from an Array of objects and from a global, plus
// constants or not; containers given as a Reference, held by a local and rebound between passes;
// an Array that grows while the step has found its elements, and keys that run off either end or
// are no Integer.
constexpr char kElementsByElementKeys[] = R"(
    Include "testing.vdh"
    Structure Sprite
      Integer id
      Integer depth
    EndStruct
    Integer[] shared
    Function Integer Pick(Sprite[]& sprites, Integer[]& order, Int8[]& narrow, Array& mixed)
      Integer total
      For j := 1 To sizeof order - 1
        total += sprites[order[j - 1]].depth * 3 + sprites[order[j]].id
        total += sprites[narrow[j]].depth - sprites[mixed[j]].id
        total += sprites[shared[j + 1]].id
        If sprites[order[j]].depth > sprites[order[j - 1]].depth
          order[j] := order[j - 1]
        EndIf
      Next
      Print(total)
      Return total
    EndFunc
    Function void main()
      Sprite[] sprites
      Sprite[] others
      Integer[] order
      Int8[] narrow
      Array mixed
      For i := 0 To 5
        sprites[i].id := i
        sprites[i].depth := i * 7 % 5
        others[i].id := 10 + i
        order[i] := 5 - i
        narrow[i] := i % 3
        mixed[i] := (i * 2) % 6
        shared[i] := i
      Next
      shared[6] := 1
      Sprite[]& view := sprites
      Print(Pick(view, order, narrow, mixed))
      view := others
      Print(Pick(view, order, narrow, mixed))
      sprites[9].id := 90
      order[2] := 9
      Print(Pick(sprites, order, narrow, mixed))
      Try
        order[3] := -1
        Print(Pick(sprites, order, narrow, mixed))
      Catch(Integer code, String message)
        Print(message)
      EndTry
      Try
        order[3] := 2
        mixed[4] := "two"
        Print(Pick(sprites, order, narrow, mixed))
      Catch(Integer code, String message)
        Print(message)
      EndTry
      Try
        mixed[4] := 1
        order[5] := 40
        Print(Pick(sprites, order, narrow, mixed))
      Catch(Integer code, String message)
        Print(message)
      EndTry
      Print(order)
    EndFunc)";

TEST(FastLoop, AgreesOnElementsByElementKeys) { ExpectAgreement(kElementsByElementKeys); }

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstructionOfElementsByElementKeys) {
  ExpectGoesOnFromASaveBeforeEveryInstruction(kElementsByElementKeys);
}

// Keys that are elements of Arrays whose elements change under the quick check: the key Array
// replaced, shortened, unpacked by a Real or a String, keys that run off either end or name an
// element that a store must make; and passes up to a count less a constant over a Reference that
// is rebound to a Hash, a String or an empty Array, left by Break and Continue, declaring.
constexpr char kKeysAndCountsThatChangeInThePass[] = R"(
    Include "testing.vdh"
    Structure Sprite
      Integer id
      Integer depth
    EndStruct
    Function Integer Draw(Sprite[]& sprites, Array& order, Integer[]& other)
      Integer total
      For j := 1 To sizeof order - 1
        Integer seen := sprites[order[j - 1]].id * 5 + sprites[order[j]].depth
        total := total * 3 + seen
        If j == 2
          order[j + 1] := 1.5
        ElseIf j == 3
          order := other
        ElseIf j == 4
          order.Remove(0, 1)
          Continue
        ElseIf j == 5
          sprites[order[1] + 9].id := 77
          order[2] := sizeof sprites - 1
        EndIf
        String note := "note"
        total += sizeof note
        If total > 1000000000
          Break
        EndIf
      Next
      Return total
    EndFunc
    Function Integer Count(Reference any, Hash<Integer>& hash, String& text, Integer[]& empty)
      Integer total
      For i := 0 To sizeof any - 1
        total := total * 7 + i
        If i == 1
          any ::= hash
        EndIf
      Next
      For i := 0 To sizeof any + 1
        total := total * 7 + i
        If i == 0
          any ::= text
        EndIf
      Next
      For i := 0 To sizeof any - 2
        Integer step := i * 2
        total += step
        If i == 0
          any ::= empty
        EndIf
      Next
      Return total
    EndFunc
    Function void main()
      Sprite[] sprites
      Array order
      Integer[] other := {4, 3, 2, 1, 0, 5, 4}
      For i := 0 To 7
        sprites[i].id := i
        sprites[i].depth := i * 3 % 4
        order[i] := (i * 5) % 8
      Next
      Try
        Print(Draw(sprites, order, other))
      Catch(Integer code, String message)
        Print(message)
      EndTry
      Print(order)
      Print(sizeof sprites)
      Array back
      back += 3
      back += 2
      back += -1
      back += 4
      Try
        Print(Draw(sprites, back, other))
      Catch(Integer code, String message)
        Print(message)
      EndTry
      Integer[] counted := {1, 2, 3, 4}
      Hash<Integer> hash
      hash["a"] := 1
      hash["b"] := 2
      hash["c"] := 3
      String text := "abcdef"
      Integer[] empty
      Try
        Print(Count(counted, hash, text, empty))
      Catch(Integer code, String message)
        Print(message)
      EndTry
      For i := 0 To sizeof counted - 1
        Continue If i == 1
        counted.Remove(0, 1)
        Print(i)
      Next
      Print(counted)
    EndFunc)";

TEST(FastLoop, AgreesOnKeysAndCountsThatChangeInThePass) {
  ExpectAgreement(kKeysAndCountsThatChangeInThePass);
}

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstructionOfKeysAndCountsThatChangeInThePass) {
  ExpectGoesOnFromASaveBeforeEveryInstruction(kKeysAndCountsThatChangeInThePass);
}

// Trees of instances beyond the random ones: each program agrees with the plain Interpreter, and
// goes on from a save before each of its instructions.
TEST(FastLoop, AgreesOnInstancesOfEveryShapeHandedFromOwnerToOwner) {
  const std::string sources[] = {
      // A constructor and a destructor, and members that are Strings, Arrays and References.
      R"(
    Include "testing.vdh"
    Class Bag
    Public
      Integer n
      String text
      Integer[3] cells
      Array items
      Bag& below
      Function void Bag()
        n := 5
        text := "made"
        Print("make")
      EndFunc
      Function void ~Bag()
        Print("end " + text + String(n))
      EndFunc
    EndClass
    Function Bag& Build(Integer depth)
      Bag& bag := new Bag
      bag.n := depth
      bag.cells[1] := depth * 2
      If depth > 0
        bag.below ::= Build(depth - 1)
      EndIf
      Return bag
    EndFunc
    Function void main()
      For round := 1 To 3
        Bag& b := Build(round)
        Print(b.n + b.cells[1])
        Print(b.text)
        b.below ::= Build(1)
        b ::= Build(0)
        b ::= b
        b.below ::= b
        Print(b.n)
      Next
    EndFunc)",
      // References of an abstract base bound to heirs, returned from loops and blocks.
      R"(
    Include "testing.vdh"
    Class Shape
    Public
      Integer id
      Shape& link
      Prototype Integer Area() abstract
      Function void ~Shape()
        Print(id)
      EndFunc
    EndClass
    Class Square : Public Shape
    Public
      Integer side
      Function Integer Area()
        Return side * side
      EndFunc
      Function void ~Square()
        Print(side)
      EndFunc
    EndClass
    Class Disc : Public Shape
    Public
      Function Integer Area()
        Return 3
      EndFunc
    EndClass
    Function Shape& Make(Integer kind)
      If kind % 2 == 0
        Shape& s := new Square
        s.id := kind
        Return s
      EndIf
      Shape& d := new Disc
      d.id := kind
      Return d
    EndFunc
    Function Shape& Nest(Integer count)
      For i := 1 To count
        If i == 2
          Square& sq := new Square
          sq.side := count
          sq.link ::= Make(count)
          Return sq
        EndIf
      Next
      Return Make(count)
    EndFunc
    Function void main()
      Shape& a
      For round := 1 To 4
        a ::= Make(round)
        Print(a.Area())
        a.link ::= Nest(round)
        Print(a.link.Area())
        a.link.link ::= a
        a ::= a.link
        Shape& made := Make(round + 1)
        Print(made.Area() * 10 + made.id)
      Next
    EndFunc)",
      // A returned value that other References designate too, and sources that own nothing.
      R"(
    Include "testing.vdh"
    Class Node
    Public
      Integer value
      Node& left
      Function void ~Node()
        Print(value)
      EndFunc
    EndClass
    Node& kept
    Function Node& Give(Integer value)
      Node& m
      Node& n := new Node
      n.value := value
      m ::= n
      kept ::= n
      Return n
    EndFunc
    Function Node& Other(Integer value)
      Node& n := new Node
      n.value := value
      Node& m
      m ::= n
      Return n
    EndFunc
    Function Node& Same(Node& node)
      Return node
    EndFunc
    Function void main()
      Node& a := new Node
      Node& b := new Node
      For round := 1 To 3
        b.left ::= Same(b)
        b.left ::= Other(round)
        b.left.left ::= Same(b)
        b ::= Other(round + 20)
        Print(b.value)
        a ::= Give(round)
        Print(a.value)
        a.left ::= Other(round + 10)
        Print(a.left.value)
        a.left ::= Same(a)
        a ::= Same(kept)
        kept ::= null
        Print(a.value)
      Next
    EndFunc)",
      // A subtree taken over by a variable and bound into itself, a call with many owning
      // References that returns from a Try, and parameters that own the value they return.
      R"(
    Include "testing.vdh"
    Class Node
    Public
      Integer value
      Node& left
      Node& right
      Function void ~Node()
        Print(value)
      EndFunc
    EndClass
)" + std::string(kMakeAndPass) +
          R"(
    Function Node& Steal(Node& holder)
      Node& taken
      taken ::= holder.left
      holder.left ::= null
      Return taken
    EndFunc
    Function Node& Id(Node& node)
      Return node
    EndFunc
    Function Node& Many(Integer value)
      Node& p := Make(0, value)
      Node& q := Make(0, value + 1)
      Node& r := Make(1, value + 2)
      Node& s := Make(0, value + 3)
      Node& t := Make(0, value + 4)
      Node& u := Make(1, value + 5)
      For i := 1 To 3
        Try
          p.left ::= Make(0, i)
          q.left ::= Pass(p)
          r.left.left ::= Make(1, i)
          s.right ::= Steal(r)
          t.left ::= Make(0, i * 10)
          u.left.right ::= Make(0, i * 100)
          If i == 2
            Return u
          EndIf
          Throw(i)
        Catch(Integer code)
          Print(code)
        EndTry
      Next
      Return p
    EndFunc
    Function void main()
      Node& a := Make(2, 1)
      Node& b := Make(1, 50)
      For round := 1 To 3
        a.left.left.left ::= Steal(a)
        Print(a.value)
        b.left ::= Pass(b)
        b.right ::= Make(1, round)
        b.right.left ::= Steal(b)
        b ::= Many(round)
        Print(b.value)
        a ::= Id(new Node)
        a.left ::= Id(new Node)
        a.left.left ::= Make(2, round)
        Reference any := new Node
        Print(any.value)
      Next
    EndFunc)",
      // Owning variables returned from inside For-each, Switch, While and Repeat.
      R"(
    Include "testing.vdh"
    Class Node
    Public
      Integer value
      Node& left
      Node& right
      Function void ~Node()
        Print(value)
      EndFunc
    EndClass
)" + std::string(kMakeAndPass) +
          R"(
    Node&[4] list
    Function Node& Find(Integer wanted)
      For n | list[i]
        Node& copy := new Node
        copy.value := i * 100
        Switch wanted
          Case 1
            If i == 2
              Return copy
            EndIf
          Case 2
            While true
              Node& inner := Make(1, wanted)
              If i == 1
                Return inner
              EndIf
              Break
            EndWhile
          Default
            Repeat
              Node& deep := Make(0, i)
              Return deep
            Until true
        EndSwitch
      Next
      Return null
    EndFunc
    Function void main()
      For k := 0 To 3
        list[k] ::= Make(1, k)
      Next
      Node& a := new Node
      For round := 1 To 4
        a.left ::= Find(round % 3)
        Print(a.left.value)
        a ::= Find(round)
        Print(a === null)
      Next
    EndFunc)",
      // Values that a global designates too, or members of their own, or of their members, when the
      // call returns them and a declared Reference or a member takes them over.
      R"(
    Include "testing.vdh"
    Class Node
    Public
      Node& left
      Node& right
      Integer value
      Function void ~Node()
        Print("end " + String(value))
      EndFunc
    EndClass
    Node& anchor
    Node[3] nodes
    Function Node& Build(Integer kind, Integer n)
      Node& made := new Node
      made.value := n
      If kind == 1
        anchor ::= made
      ElseIf kind == 2
        made.left ::= made
      ElseIf kind == 3
        made.left ::= new Node
        made.left.value := n + 1000
        made.left.left ::= made
      ElseIf kind == 4
        made.right ::= made
        anchor ::= made
      EndIf
      Return made
    EndFunc
    Function Integer Walk(Integer rounds)
      Integer total := 0
      Node& keep := new Node
      For round := 1 To rounds
        Node& t := Build(round % 5, round)
        total += t.value
        keep.left ::= Build((round + 1) % 5, round + 100)
        keep.right ::= Build((round + 2) % 5, round + 200)
        total += keep.left.value + keep.right.value
        t ::= keep.left
        keep.left ::= null
        total += t.value
      Next
      Return total
    EndFunc
    Function void main()
      Print(Walk(7))
      anchor ::= null
      Print("done")
    EndFunc)",
  };
  for (const std::string& source : sources) {
    ExpectAgreement(source);
    ExpectGoesOnFromASaveBeforeEveryInstruction(source);
  }
}

// A declared Reference that takes over what a call returns, where nothing in the pass makes the
// loop leave it first: the returned Reference's window selects the second base of an instance of
// multiple inheritance, whose members and functions lie behind the first base's.
TEST(FastLoop, AgreesOnDeclaredReferencesGivenTheReturnedSecondBase) {
  const std::string source = R"(
    Include "testing.vdh"
    Class First
    Public
      Integer a
      Function Integer Name()
        Return 1
      EndFunc
    EndClass
    Class Second
    Public
      Integer b
      Second& link
      Function Integer Tell()
        Return 2
      EndFunc
    EndClass
    Class Both : Public First, Public Second
    Public
      Integer c
    EndClass
    Function Second& Make(Integer depth, Integer n)
      Both& made := new Both
      made.a := -n
      made.b := n
      Return made
    EndFunc
    Function Integer Rebind(Second& held, Integer n)
      held ::= Make(0, n)
      Return held.b
    EndFunc
    Function void main()
      Integer total := 0
      For round := 1 To 3
        Second& taken := Make(1, round)
        total += taken.Tell() * 10 + taken.b
        Second& also := taken
        total += Rebind(taken, round * 100) + taken.b * 1000 + also.b * 100000
      Next
      Print(total)
    EndFunc)";
  ExpectAgreement(source);
  ExpectGoesOnFromASaveBeforeEveryInstruction(source);
}

// Steps that switch to a handler for one kind of number and then meet the edges of that kind:
// narrow variables, elements and members that a store must narrow and a copy must keep narrow, a
// Reference that leads to each kind of place in turn or is bound again, overflow, division by zero,
// and NaN.
TEST(FastLoop, AgreesAtTheEdgesOfQuickenedSteps) {
  const char* const sources[] = {
      R"(
    Include "testing.vdh"
    Function void main()
      Int8 s := 100
      Uint16 u := 65530
      Integer n := 1
      Real r := 0.5
      For k := 1 To 12
        s += 7
        u := u + 3
        n := s + u
        Integer t := s
        t += s * 2
        Int8 c := t + 100
        If s < u
          n += 1
        EndIf
        If s == -128
          n -= 5
        EndIf
        r := r * 3.0
        Print(s)
        Print(u)
        Print(t + c + n)
      Next
    EndFunc)",
      R"(
    Include "testing.vdh"
    Class Box
    Public
      Int8 small
      Integer wide
      Real real
    EndClass
    Function Integer Twist(Reference value, Integer k)
      Integer total := 0
      For i := 1 To 4
        value += 50
        value := value * 3
        If value < 1000
          total += 1
        EndIf
        total += value
        Real copy := value
        value -= copy / 2
      Next
      Print(value)
      Return total
    EndFunc
    Function void main()
      Int8 s := 1
      Uint16 u := 65000
      Integer n := 2
      Real x := 0.25
      Integer[] packed
      packed += 3
      packed += 4
      Uint8[] bytes := {1, 2}
      Box box
      Integer sum
      For round := 1 To 6
        sum += Twist(s, round)
        sum += Twist(u, round)
        sum += Twist(n, round)
        sum += Twist(x, round)
        sum += Twist(packed[1], round)
        sum += Twist(bytes[0], round)
        sum += Twist(box.small, round)
        sum += Twist(box.wide, round)
        sum += Twist(box.real, round)
        Integer& kept := packed[0]
        kept += sum % 7
        sum %= 1000000
        Print(sum)
      Next
    EndFunc)",
      R"(
    Include "testing.vdh"
    Function void main()
      Integer n := 100
      Integer d := 3
      Integer q
      Integer low := -9223372036854775807 - 1
      Integer high := 9223372036854775807
      For k := 1 To 6
        Try
          q := n / d
          q += n % d
          q += (-n) / d
          q += (-n) % d
          Print(q)
          Print(low / d)
          Print(high * d)
          Print(high + d)
          Print(low - d)
          Integer z := low / (d - 2)
          Print(z)
        Catch(Integer code, String message)
          Print(message)
        EndTry
        d -= 1
      Next
      d := 5
      For k := 1 To 7
        n /= d
        d -= 1
        Print(n)
      Next
    EndFunc)",
      R"(
    Include "testing.vdh"
    Function void main()
      Real zero := 0.0
      Real x := 1.5
      Real y := 2.5
      Integer n
      For k := 1 To 8
        If x < y
          n += 1
        EndIf
        If x >= y
          n += 10
        EndIf
        If x != y
          n += 100
        EndIf
        n += x == y
        Print(n)
        If k == 3
          x := zero / zero
        EndIf
        If k == 5
          y := zero / zero
        EndIf
        If k == 6
          x := 1.0 / zero
          y := -x
        EndIf
        x := x * 0.1 + y / 3.0
        y *= y * y
      Next
    EndFunc)",
      R"(
    Include "testing.vdh"
    Function Real Give(Real v)
      Real w := v
      Return w
    EndFunc
    Function Back(Reference v)
      Return v
    EndFunc
    Function Real Kept(const Real& v)
      Return v
    EndFunc
    Function void main()
      Real x := 1.25
      Integer n := 3
      Real total
      For k := 1 To 10
        total += Give(x)
        Real y := x
        total += y + Back(x) + Kept(x) + Back(n) + Kept(n)
        x := x * 1.5
        If k == 6
          x := total / 0.0
        EndIf
      Next
      Print(total)
    EndFunc)",
      R"(
    Include "testing.vdh"
    Function Int8 Small(Int8 v)
      Int8 s := v
      Return s
    EndFunc
    Function Small2(Int8 v)
      Int8 s := v
      Return s
    EndFunc
    Function Integer Wide(Int8 v)
      Int8 s := v
      Return s
    EndFunc
    Function void main()
      Integer total
      Uint8 b := 250
      For k := 1 To 6
        total += Small(100) + 100
        total += Small2(100) + 100
        total += Wide(100) + 100
        Integer c := Small(120)
        c += 10
        total += c
        Int8 d := Small(k * 20)
        total += d * 3
        Real r := b
        r += Small(k * 30)
        Print(total)
        Print(r)
        Print(Small(k * 25))
      Next
    EndFunc)",
      R"(
    Include "testing.vdh"
    Function void main()
      Integer a := 1
      Int8 s := 3
      Integer[] packed
      packed += 5
      packed += 6
      Integer& r := a
      Reference any
      any ::= a
      Real x := 0.5
      Integer total
      For k := 1 To 15
        r += 100
        r := r * 2 % 1000
        If r > 50
          total += r
        EndIf
        any += 1
        any := any * 3
        If any < 100
          total += 1
        EndIf
        If k % 4 == 0
          r ::= a
          any ::= x
        ElseIf k % 4 == 1
          r ::= packed[1]
          any ::= s
        ElseIf k % 4 == 2
          r ::= new Integer(k)
          any ::= new Real(0.25)
        Else
          r ::= packed[0]
          any ::= packed[1]
        EndIf
        If k == 13
          packed.Pop()
        EndIf
        Print(total)
        Print(r)
        Print(any)
      Next
    EndFunc)",
  };
  for (const char* source : sources) {
    SCOPED_TRACE(source);
    ExpectAgreement(source);
  }
}

// Members of structures reached through References bound to elements, as a simulation of bodies
// reaches them, and packed Arrays indexed by a variable plus a constant, as a sort indexes them.
class ElementProgram : public ProgramGenerator {
 public:
  explicit ElementProgram(uint32_t seed) : ProgramGenerator(seed) {}

  std::string Source() {
    std::string source = kPrelude;
    for (int count = 0; count < 12; ++count) source += Statement() + "\n";
    return source + kEnding;
  }

 private:
  static constexpr char kPrelude[] = R"(
    Include "testing.vdh"
    Structure Body
      Real x
      Integer n
      Real mass
    EndStruct
    Function void Tally(Hash<Integer>& tally, String word)
      Try
        tally[word + 0] += 1
      Catch(Integer code, String message)
        Print(code)
      EndTry
      Try
        tally[word - 4294967296] += 1
      Catch(Integer code, String message)
        Print(code)
      EndTry
    EndFunc
    Function Integer Walk(Body[]& bodies, Integer[]& values, Integer count)
      Integer total
      Hash<Integer> tally
      For i := 0 To count - 1
        Body& a := bodies[i]
        For j := i + 1 To count
          Body& b := bodies[j]
          Real d := a.x - b.x
          String word := "w" + String(j)
  )";
  // The plain interpreter enters a Try, and the variables of the call that it runs in stay objects
  // from then on, which only the general look-up takes. So only the calls of Walk are in one.
  static constexpr char kEnding[] = R"(
        Next
        a.x += a.mass * 0.5
      Next
      Print(values[0])
      Return total
    EndFunc
    Function void main()
      Body[] bodies
      Integer[] values
      For i := 0 To 5
        Body& body := bodies[i]
        body.x := i * 1.5
        body.n := i
        body.mass := i + 1.0
        values += i * 7 % 5
      Next
      Try
        For round := 1 To 3
          Print(Walk(bodies, values, round + 2))
        Next
      Catch(Integer code, String message)
        Print(code)
      EndTry
      Print(bodies[2].x + bodies[3].n)
    EndFunc
  )";

  // A constant beyond 32 bits stands for its low half, as the index is cut to that.
  std::string Offset() { return Pick({"1", "2", "0", "6", "4294967297"}); }
  // Keys stay small, since every Print saves the whole Array, and at zero or above.
  std::string Key() {
    return Pick({"i + " + Offset(), "j + " + Offset(), "j - 1", "j - 4294967297", "i - 0"});
  }
  std::string Number() {
    return Pick({"a.x", "b.mass", "b.x * a.mass", "d", "values[j - 1]", "values[i + 1]",
                 "values[" + Key() + "]", "a.n", "2", "0.25"});
  }

  std::string Statement() {
    const std::string key = Key();
    switch (random_() % 13) {
      case 0:
        return Pick({"a.x", "b.x", "a.mass", "b.mass"}) + Pick({" += ", " -= ", " := "}) +
               Number() + " * " + Number();
      case 1:
        return "values[" + key + "] := values[" + Key() + "]";
      case 2:
        return "values[" + key + "] " + Pick({"+= ", ":= ", "-= "}) + Number();
      case 3:
        return "If values[" + key + "] > " + Number() + "\ntotal += 1\nEndIf";
      case 4:
        return "Print(values[" + key + "])";
      case 5:
        return "If total >= 0\nBody& c := bodies[" + key + "]\nc.n += 1\nPrint(c.x)\nEndIf";
      case 6:
        return "If total >= 0\nInteger& cell := values[" + key + "]\ncell += 1\nEndIf";
      case 7:
        return "b.n := values[" + key + "]";
      case 8:
        return "Print(a.x - b.x)";
      case 9:
        return "For k := 1 To 3\nBreak If values[" + key + "] < k\ntotal -= k\nNext";
      case 10:
        return "If total >= 0\nReal& far := b.mass\nfar *= 1.5\nEndIf";
      case 11:  // A String plus an Integer is no key.
        return "Tally(tally, word)\nPrint(tally[word])";
      default:
        return "total += values[" + key + "] * " + Number();
    }
  }
};

TEST(FastLoop, AgreesOnMembersAndElements) { ExpectAgreementOnPrograms<ElementProgram>(); }

// A variable plus a constant as the key, where the sum is cut to 32 bits, is negative, or is no
// Integer; and a declared Reference bound to elements of every kind. The functions hold no Try, so
// their variables stay numbers in the loop.
TEST(FastLoop, AgreesOnKeysPlusConstants) {
  ExpectAgreement(R"(
    Include "testing.vdh"
    Structure Body
      Integer x
      Real m
    EndStruct
    Function Integer After(Integer[]& values, Integer i)
      Return values[i + 1] * 10 + values[i - 4294967295]
    EndFunc
    Function Integer Before(Integer[]& values, Integer i)
      Return values[i - 1]
    EndFunc
    Function void Put(Integer[]& values, Integer i)
      values[i + 2147483648 + 2147483648] += 5
      Integer& cell := values[i + 2]
      cell += 1
    EndFunc
    Function void Member(Body& body, Integer i)
      Print(body[i + 1])
    EndFunc
    Function Integer Loose(Integer[]& values, Reference key)
      Return values[key + 1]
    EndFunc
    Function Integer Position(Hash<Integer>& table, Integer i)
      Return table[i + 1]
    EndFunc
    Function void main()
      Integer[] values
      values += 1
      values += 2
      values += 3
      Body body
      body.x := 4
      Hash<Integer> table
      table["b"] := 2
      table["a"] := 1
      Integer n := 1
      Real r := 1.0
      String s := "1"
      Integer[] keys
      keys += 0
      keys += -1
      keys += 1
      keys += 2147483647
      keys += 4294967296
      keys += -4294967296
      keys += 4294967295
      For k | keys[at]
        Try
          Print(After(values, k))
        Catch(Integer code, String message)
          Print(message)
        EndTry
        Try
          Print(Before(values, k))
        Catch(Integer code, String message)
          Print(message)
        EndTry
        Try
          Put(values, k)
          Print(values)
        Catch(Integer code, String message)
          Print(message)
        EndTry
        Try
          Member(body, k)
        Catch(Integer code, String message)
          Print(message)
        EndTry
        Try
          Print(Position(table, k))
        Catch(Integer code, String message)
          Print(message)
        EndTry
      Next
      For round := 1 To 2
        Print(Loose(values, n))
        Try
          Print(Loose(values, r))
        Catch(Integer code, String message)
          Print(message)
        EndTry
        Try
          Print(Loose(values, s))
        Catch(Integer code, String message)
          Print(message)
        EndTry
      Next
    EndFunc)");
  ExpectAgreement(R"(
    Include "testing.vdh"
    Structure Body
      Integer x
      Real m
    EndStruct
    Function void Bind(Integer[]& values, Uint8[]& bytes, Integer[3]& fixed, Body[]& bodies,
                       Reference[]& refs, Real[]& reals, Integer i)
      Integer& a := values[i + 3]
      a += 1
      Uint8& b := bytes[i + 1]
      b += 300
      Body& body := bodies[i + 2]
      body.x += 1
      Reference r := refs[i + 0]
      r += 1
      Real& real := reals[i + 1]
      real += 0.25
      Print(0)
      Integer& f := fixed[i + 2]
      f += 1
    EndFunc
    Function void main()
      Integer[] values
      values += 1
      Uint8[] bytes
      bytes += 255
      Integer[3] fixed
      Body[] bodies
      Reference[] refs
      Integer n := 4
      refs[0] ::= n
      refs[1] ::= values
      Real[] reals
      reals += 0.5
      For i := 0 To 3
        Try
          Bind(values, bytes, fixed, bodies, refs, reals, i)
        Catch(Integer code, String message)
          Print(message)
        EndTry
        Print(values[0])
      Next
    EndFunc)");
}

// Members as operands, of `this` in a method and of References in a function: narrow and wide
// Integers and Reals, a second base class that its References see through a window, and calls
// through a chain of References and through one that leads nowhere, which quickened steps must
// hand back to the general ones.
class MemberProgram : public ProgramGenerator {
 public:
  explicit MemberProgram(uint32_t seed) : ProgramGenerator(seed) {}

  std::string Source() {
    std::string source = kPrelude;
    for (int count = 0; count < 6; ++count) source += Statement(kOwn) + "\n";
    source += kBetween;
    for (int count = 0; count < 8; ++count) source += Statement(kOthers) + "\n";
    source += kMain;
    for (int count = 0; count < 4; ++count) source += Statement(kAliases) + "\n";
    return source + kEnding;
  }

 private:
  struct Members {
    std::initializer_list<const char*> integers;
    std::initializer_list<const char*> reals;
  };
  static constexpr Members kOwn = {{"small", "count"}, {"level"}};
  static constexpr Members kOthers = {{"c.small", "c.count", "e.tally"}, {"c.level", "e.far"}};
  // References of main itself, which each Print makes objects of.
  static constexpr Members kAliases = {{"again.small", "alias.count"}, {"again.level"}};

  static constexpr char kPrelude[] = R"(
    Include "testing.vdh"
    Integer total
    Class Counter
    Public
      Int8 small
      Integer count
      Real level
      Function void Bump(Integer k)
        Integer sum := k
  )";
  static constexpr char kBetween[] = R"(
        total += sum
      EndFunc
    EndClass
    Class Extra
    Public
      Real far
      Uint8 tally
    EndClass
    Class Both : Public Counter, Public Extra
    Public
      Integer own
    EndClass
    Function void Touch(Counter& c, Extra& e, Integer k)
      Integer sum := k
      For i := 1 To 3
  )";
  static constexpr char kMain[] = R"(
      Next
      total += sum
    EndFunc
    Function void main()
      Both both
      Counter first
      Extra extra
      Counter[] many
      Counter& none
      Counter& alias := first
      Counter& again := alias
      For round := 1 To 4
        first.Bump(round)
        both.Bump(round * 3)
        again.Bump(round)
        Touch(both, both, round)
        Touch(again, extra, round)
        Counter& item := many[round % 3]
        item.Bump(round)
        Touch(item, both, round)
        Integer sum := round
        Integer k := round + 1
  )";
  static constexpr char kEnding[] = R"(
        Print(round)
      Next
      Try
        Touch(none, extra, 2)
      Catch(Integer code, String message)
        Print(code)
      EndTry
      For round := 1 To 2
        Touch(first, extra, round)
        first.Bump(round)
      Next
      Print(total)
      Print(first.level + both.far)
    EndFunc
  )";

  std::string PickFrom(std::initializer_list<const char*> choices) {
    return choices.begin()[random_() % choices.size()];
  }
  std::string Integer(const Members& members) {
    return Pick({PickFrom(members.integers), PickFrom(members.integers), "k", "3", "sum"});
  }
  std::string Real(const Members& members) {
    return Pick({PickFrom(members.reals), PickFrom(members.reals), "0.5", "1.25"});
  }

  std::string Statement(const Members& members) {
    const std::string integer = PickFrom(members.integers);
    const std::string real = PickFrom(members.reals);
    switch (random_() % 10) {
      case 0:
        return integer + Pick({" += ", " -= ", " := ", " *= "}) + Integer(members) +
               Pick({"", " * " + Integer(members)});
      case 1:
        return real + Pick({" += ", " -= ", " := "}) + Real(members) +
               Pick({"", " * " + Real(members), " - " + Real(members)});
      case 2:
        return integer + " := (" + integer + " + " + Integer(members) + ") % 7";
      case 3:
        return "If " + Pick({integer + " > " + Integer(members), real + " < " + Real(members)}) +
               "\nsum += 1\nEndIf";
      case 4:
        return "Print(" + Pick({integer, real}) + ")";
      case 5:
        return "sum += " + integer + Pick({" - ", " * "}) + Integer(members);
      case 6:
        return "If sum >= 0\nBoolean holds := " +
               Pick({integer + " <= " + Integer(members), real + " >= " + Real(members)}) +
               "\nPrint(holds)\nEndIf";
      case 7:
        return "If sum >= 0\nReal& far := " + real + "\nfar += 1.5\nEndIf";
      case 8:
        return integer + " := " + real + " * " + Real(members);
      default:
        return "total += " + Pick({integer + " * " + Integer(members), integer});
    }
  }
};

TEST(FastLoop, AgreesOnMembersAsOperands) { ExpectAgreementOnPrograms<MemberProgram>(); }

// Packed Arrays indexed by loop variables, as a sieve and a sort index them, where the steps that
// have quickened on their elements meet them unpacked (by a Print, which saves the stack, or by a
// Reference to an element), missing, or beyond the cells. What leaves the loop comes late in a
// call, since the variables that the plain interpreter has touched stay objects.
class PackedArrays : public ProgramGenerator {
 public:
  explicit PackedArrays(uint32_t seed) : ProgramGenerator(seed) {}

  std::string Source() {
    std::string source = kPrelude;
    for (int count = 0; count < 10; ++count) source += Statement() + "\n";
    return source + kEnding;
  }

 private:
  static constexpr char kPrelude[] = R"(
    Include "testing.vdh"
    Function Integer Twice(Integer x)
      Return x * 2
    EndFunc
    Function void Bump(Integer& x)
      x += 3
    EndFunc
    Function Integer Fill(Integer[]& values, Integer count)
      Integer total
      Integer[] own
      For i := 0 To count
        own += i * 3 % 7
      Next
      For i := 0 To count - 1
        For j := 0 To i
  )";
  static constexpr char kEnding[] = R"(
        Next
      Next
      Print(own[1] + total)
      Print(own[own.GetLength() - 1] * 100 + own.GetLength())
      Return total
    EndFunc
    Function void main()
      Integer[] values
      For i := 0 To 9
        values += i * 5 % 11
      Next
      For round := 1 To 3
        Print(Fill(values, round + 5))
      Next
      Bump(values[3])
      Print(Twice(values[2]))
    EndFunc
  )";

  // Within the cells mostly; `j + 9` may be just past them, where a store or a read adds one.
  std::string Key() { return Pick({"j", "i", "j + 1", "i - j", "j + 9", "0"}); }
  std::string Element() { return Pick({"values[", "own["}) + Key() + "]"; }
  std::string Number() { return Pick({Element(), Element(), "j", "2", "(i * 2)", "total"}); }
  // Two elements under one key variable, of one Array, which a step then checks once for both, or
  // of two: either may be the one just past the cells, or both.
  std::string ElementPair(const std::string& between, bool of_one = true) {
    const std::string array = Pick({"values[", "own["});
    const std::string other = array == "own[" ? "values[" : "own[";
    const auto key = [&] { return Pick({"j", "j + 1", "j + 9"}); };
    const std::string left = array + key() + "]";
    return left + between + (of_one ? array : other) + key() + "]";
  }

  std::string Statement() {
    switch (random_() % 16) {
      case 0:
        return Element() + Pick({" := ", " += "}) + Pick({Element(), "1", "j", "(j * 3)"});
      case 1:
        return Element() + Pick({" += ", " -= ", " := ", " *= "}) + Number();
      case 2:
        return "If " + Element() + Pick({" > ", " == ", " <= "}) + Number() + "\ntotal += 1\nEndIf";
      case 3:
        return "If " + Pick({"j", "2", "total"}) + Pick({" < ", " != "}) + Element() +
               "\ntotal -= 1\nEndIf";
      case 4:
        return "total += " + Element() + Pick({" * ", " - ", " % 5 + ", " + "}) + Number();
      case 5:
        return "total := total % 1000 + (" + Element() + " & 7)";
      case 6:
        return "total += Twice(" + Element() + ")";
      case 7:
        return "If i == count - 1 && j == 2\nBump(" + Element() + ")\nEndIf";
      case 8:
        return "If i == count - 1 && j == 1\nInteger& cell := " + Element() + "\ncell += 1\nEndIf";
      case 9:
        return "If i == count - 2 && j == 0\nPrint(" + Element() + ")\nEndIf";
      case 10:
        return "If total >= 0\nInteger v := " + Element() + "\ntotal += v\nEndIf";
      case 11:  // Appended to the Array that is read, or to the caller's.
        return Pick({"own", "values"}) + " += " + Pick({"1", "j", "total", Element()});
      case 12:
        return ElementPair(Pick({" := ", " += "}));
      case 13:
        return "If " + ElementPair(Pick({" > ", " == "})) + "\ntotal += 1\nEndIf";
      case 14:
        return "total += " + ElementPair(Pick({" - ", " * "}));
      case 15:
        return ElementPair(Pick({" := ", " -= "}), false);
      default:
        return "For k := 1 To 2\nBreak If " + Element() + " < k\ntotal -= k\nNext";
    }
  }
};

TEST(FastLoop, AgreesOnPackedElements) { ExpectAgreementOnPrograms<PackedArrays>(); }

// Real Arrays, a global one, a local one that grows as it is read, and a member, indexed by loop
// variables, with Real declarations, comparisons, Real calls, and global numbers as operands. Steps
// that have quickened on an element meet it missing, past the bound, referred to by a variable
// while another step appends to its Array, or made an object of by a Print; the Integers stay
// packed beside them. Negative zeros, NaNs from square roots, Reals rounded into Integers and
// Integers narrowed where they are declared all pass.
class RealArrays : public ProgramGenerator {
 public:
  explicit RealArrays(uint32_t seed) : ProgramGenerator(seed) {}

  std::string Source() {
    std::string source = kPrelude;
    // Each in a block of its own, where it declares variables.
    for (int count = 0; count < 10; ++count) source += "If j >= 0\n" + Statement() + "\nEndIf\n";
    return source + kEnding;
  }

 private:
  static constexpr char kPrelude[] = R"(
    Include "testing.vdh"
    Real[] table
    Real[4] bounded
    Integer[] counts
    Integer limit := 4
    Real scale := -0.0
    Structure Holder
      Real[] values
      Real weight
    EndStruct
    Holder holder
    Function Real Blend(Real a, Real b, Integer n)
      Real mixed := a * n - b
      Return mixed / (n % 5)
    EndFunc
    Function Real Walk(Real[]& values, Integer count)
      Real total := scale
      Real[] own
      For i := 0 To count
        own += i * 0.25 - 1.0
      Next
      For i := 0 To count - 1
        Integer j := i % limit
        Real x := own[i]
        Real y := table[j] * scale
  )";
  static constexpr char kEnding[] = R"(
      Next
      Print(total)
      Print(own[1] + own[own.GetLength() - 1] * 100 + own.GetLength())
      Return total
    EndFunc
    Function void main()
      For k := 0 To 5
        table[k] := k * 0.75 - 1.5
        counts[k] := k * 3
        holder.values[k] := 1.0 / (k + 1)
      Next
      For round := 1 To 3
        Try
          If round == 2
            Print(Walk(holder.values, round + 4))
          Else
            Print(Walk(table, round + 4))
          EndIf
        Catch(Integer code, String message)
          Print(message)
        EndTry
        scale += 0.5
      Next
      Print(table[1] + holder.values[2] + counts[3] + table.GetLength())
    EndFunc
  )";

  // Within the elements mostly; `i + 7` lies past them, where a read adds one, and `bounded` has
  // room for four only, which `i` runs past late in a call.
  std::string Element() {
    if (random_() % 6 == 0) return Pick({"bounded[j]", "bounded[i]"});
    return Pick({"table[", "own[", "values[", "holder.values["}) +
           Pick({"i", "j", "i + 1", "i + 7", "count - i"}) + "]";
  }
  std::string Real() {
    return Pick({Element(), Element(), "x", "y", "total", "scale", "0.5", "-0.0", "limit",
                 "counts[j]", "(x - y)", "holder.weight"});
  }

  std::string Statement() {
    switch (random_() % 15) {
      case 0:
        return Element() + Pick({" := ", " += ", " -= ", " *= "}) + Real();
      case 1:
        return "Real v := " + Real() + Pick({" * ", " - ", " + ", " / 4 + "}) + Real() +
               "\ntotal += v";
      case 2:
        return "Real v := " + Element() + "\nIf v " + Pick({"< ", "> ", "== ", "!= "}) + Real() +
               "\ntotal += 1\nEndIf";
      case 3:
        return "If " + Element() + Pick({" <= ", " > "}) + Real() + "\ntotal -= 0.5\nEndIf";
      case 4: {  // Half the time one element on both sides, which the step then finds once.
        const std::string left = Element();
        return "total += " + left + Pick({" * ", " - "}) + (random_() % 2 ? left : Element());
      }
      case 5:
        return "total += Blend(" + Real() + ", " + Real() + ", " + Pick({"i + 1", "limit", "2"}) +
               ")";
      case 6:  // An Integer given an element of a global Array of Integers, of Reals, or a product.
        return "Integer n := " + Pick({Element() + " * 3", Element(), "counts[j]"}) +
               "\ncounts[j] += n\ntotal += n";
      case 7:  // A variable refers to an element while its Array grows.
        return "If i == count - 2\nReal& cell := " + Element() + "\n" +
               Pick({"table", "own", "values"}) + " += cell\ncell += 0.25\nEndIf";
      case 8:
        return Pick({"table", "own", "values", "holder.values"}) + " += " + Real();
      case 9:
        return "If i == count - 1 && j == 1\nPrint(" + Element() + ")\nEndIf";
      case 10:
        return "Real root := (" + Real() +
               " - 0.5).Sqrt()\nIf root == root\ntotal += root\n"
               "Else\nPrint(root)\nEndIf";
      case 11:
        return "scale := " + Real() + " * -1.0\nholder.weight += scale";
      case 12:
        return "counts[j] := " + Element() + "\nlimit := counts[j] % 3 + 2";
      case 13:  // Narrowed where it is declared, from values that Int8 cannot all hold.
        return "Int8 small := " + Pick({"counts[j] * 20", "j * 40 + 100", "limit * 60", "150"}) +
               "\ntotal += small";
      default:
        return "Real w := Blend(" + Element() + ", x, i)\nIf w < y\ntotal += w\nEndIf";
    }
  }
};

TEST(FastLoop, AgreesOnRealArrays) { ExpectAgreementOnPrograms<RealArrays>(); }

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstructionOfRealArrays) {
  ExpectGoesOnFromASaveBeforeEveryInstructionOfPrograms<RealArrays>(2);
}

// Declared Integers of every width given, at once, values that they cannot hold: a local, a global,
// elements of a local and of a global Array, a member, and sums and products of numbers. Each must
// be narrowed as a store narrows it, whichever step gives the value.
constexpr char kNarrowDeclarations[] = R"(
  Include "testing.vdh"
  Integer wide := 150
  Integer[] globals
  Structure Box
    Integer amount
  EndStruct
  Function void main()
    Integer[] locals
    Box box
    For i := 0 To 4
      globals[i] := i * 100 - 250
      locals[i] := 300 - i * 170
    Next
    For i := 0 To 4
      Integer step := i * 90 - 180
      box.amount := step * 3
      Int8 fromLocal := step
      Uint8 fromGlobal := wide
      Int16 fromGlobalElement := globals[i] * 200
      Boolean fromElement := locals[i]
      Uint16 fromMember := box.amount * -300
      Int8 sum := step + 100
      Uint32 product := step * 30000000
      Int8 fromShifted := globals[i + 1]
      Print(fromLocal + fromGlobal * 1000)
      Print(fromGlobalElement + fromElement * 100000)
      Print(fromMember + sum * 100000)
      Print(product)
      Print(fromShifted)
    Next
  EndFunc
)";

TEST(FastLoop, AgreesOnNarrowDeclarations) { ExpectAgreement(kNarrowDeclarations); }

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstructionOfNarrowDeclarations) {
  ExpectGoesOnFromASaveBeforeEveryInstruction(kNarrowDeclarations);
}

// Elements of globals by a local key, and global numbers, where the global changes between the
// steps that read them: an Array grown, given the elements of another, a Reference rebound to
// another Array, keys before the first element and past the last, a local of a global's name,
// Reals rounded into Integers, NaNs and negative zeros.
constexpr char kChangingGlobals[] = R"(
  Include "testing.vdh"
  Integer[] counts
  Real[] reals
  Integer[] spare
  Integer[]& view
  Real zero := -0.0
  Integer shadowed := 7
  Function Integer Shadowing(Integer k)
    Integer shadowed := k * 1000
    Integer copy := shadowed
    Return copy + counts[k % 3]
  EndFunc
  Function void Walk(Integer low, Integer high)
    For k := low To high
      Integer first := counts[k]
      Real real := reals[k]
      Real negative := zero
      Integer rounded := reals[k + 1] * 3
      Integer before := counts[k - 1]
      Integer through := view[k] + before * counts[k - 1]
      Real square := reals[k + 1] * reals[k + 1] + reals[k] * reals[k + 1]
      Integer twice := view[k] + view[k]
      If counts[k] < counts[k]
        twice := -1
      EndIf
      Print(first + through * 1000)
      Print(square + twice)
      Print(real)
      Print(negative)
      Print(rounded + Shadowing(k) + shadowed)
      If k == 2
        counts += k
        view ::= spare
      ElseIf k == 4
        counts := spare
        zero := 0.0 / zero
      EndIf
      counts[k - 1] *= counts[k - 1]
      Integer after := counts[k] + view[k]
      Print(after + counts.GetLength() * 100000)
    Next
  EndFunc
  Function void main()
    For k := 0 To 3
      counts[k] := k * 11
      reals[k] := k * 0.75 - 1.0
      spare[k] := 500 - k
    Next
    reals[1] := (-1.0).Sqrt()
    For round := 1 To 3
      view ::= counts
      Try
        Walk(round - 1, round * 3)
      Catch(Integer code, String message)
        Print(message)
      EndTry
    Next
  EndFunc
)";

TEST(FastLoop, AgreesWhereGlobalsChangeBetweenTheirSteps) { ExpectAgreement(kChangingGlobals); }

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstructionWhereGlobalsChange) {
  ExpectGoesOnFromASaveBeforeEveryInstruction(kChangingGlobals);
}

// Reads through References that another thread could rebind: globals that own a number or a
// String, a member and an element that are References, and the member of an instance behind a
// global, read by every operator, by a test and by an assignment. With the lock on, the loop leaves
// them to the plain interpreter. A call between the selection of a member and its use rebinds what
// led to its instance: the thread's own rebinding ends the instance at once, as without the lock.
constexpr char kReadsThroughSharedReferences[] = R"(
  Include "testing.vdh"
  Class Item
  Public
    Integer kind
    Integer& part
  EndClass
  Integer& number
  String& text
  Item holder
  Integer&[3] slots
  Item& current
  Item& other
  Function Item& NewItem(Integer kind)
    Item& made := new Item
    made.kind := kind
    made.part ::= new Integer
    made.part := kind * 2
    Return made
  EndFunc
  Function Integer Swap(Integer kind)
    current ::= NewItem(kind)
    Return kind
  EndFunc
  Function void main()
    number ::= new Integer
    number := 5
    text ::= new String
    text := "five"
    holder.part ::= new Integer
    holder.part := 3
    For k := 0 To 2
      slots[k] ::= new Integer
      slots[k] := k * 10
    Next
    current ::= NewItem(4)
    other ::= current
    For k := 0 To 2
      Integer sum := number + holder.part * slots[k] + current.kind + current.part
      Print(sum - number)
      Print(-number + (text + "!").GetLength())
      If number > slots[k] || current === other || text == "five"
        Print(number * 100 + current.part)
      EndIf
      Integer copy := current.part
      copy += number
      Print(copy)
      Try
        Print(current.kind + Swap(k + 7))
      Catch(Integer code, String message)
        Print(message)
      EndTry
      If current.part
        Print(current.kind)
      EndIf
    Next
  EndFunc
)";

TEST(FastLoop, AgreesOnReadsThroughSharedReferences) {
  ExpectAgreement(kReadsThroughSharedReferences);
}

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstructionOfReadsThroughSharedReferences) {
  ExpectGoesOnFromASaveBeforeEveryInstruction(kReadsThroughSharedReferences);
}

// Bindings to elements that are References, which the loop makes under the lock, and what is read
// through them: a For-each variable and a declared Reference over an Array of References, a virtual
// call on the instance behind each, the size of an Array through a Reference parameter, and an
// element rebound while a variable is bound to it, which the variable then follows.
constexpr char kBindingsToSharedElements[] = R"(
  Include "testing.vdh"
  Class Actor
  Public
    Integer x
    Prototype Integer Update(Integer tick) abstract
  EndClass
  Class Walker : Public Actor
  Public
    Function Integer Update(Integer tick)
      x := x + tick
      Return x
    EndFunc
  EndClass
  Class Sleeper : Public Actor
  Public
    Function Integer Update(Integer tick)
      x := x * 2 - tick
      Return -x
    EndFunc
  EndClass
  Function Integer Count(Actor&[]& actors)
    Integer sum := 0
    For i := 0 To sizeof actors - 1
      Actor& actor := actors[i]
      sum += actor.Update(i)
    Next
    Return sum
  EndFunc
  Function void main()
    Actor&[] actors
    For i := 0 To 5
      If i % 2 == 0
        actors[i] ::= new Walker
      Else
        actors[i] ::= new Sleeper
      EndIf
    Next
    For tick := 1 To 3
      For actor | actors[i]
        Print(actor.Update(tick))
        If i == tick
          actors[i] ::= new Walker
          Print(actor.Update(tick))
        EndIf
      Next
      Print(Count(actors))
    Next
  EndFunc
)";

TEST(FastLoop, AgreesOnBindingsToSharedElements) { ExpectAgreement(kBindingsToSharedElements); }

TEST(FastLoop, GoesOnFromASaveBeforeEveryInstructionOfBindingsToSharedElements) {
  for (const bool locked : {false, true}) {
    SetThreadSafeMode(locked);
    ExpectGoesOnFromASaveBeforeEveryInstruction(kBindingsToSharedElements);
  }
  SetThreadSafeMode(false);
}

// `+=` grows a bounded Array past its bound, and the cells beyond it are there but may not be
// indexed: each quickened form, with one element or two under one key, must fail on them as the
// plain interpreter does.
TEST(FastLoop, AgreesOnCellsBeyondTheBound) {
  ExpectAgreement(R"(
    Include "testing.vdh"
    ; Each form has an Array of its own, since one that the plain interpreter has failed on keeps
    ; objects from then on.
    Function Integer Walk(Integer form)
      Integer[4] values
      For i := 0 To 9
        values += i * 3
      Next
      Integer total
      For j := 0 To 5
        If form == 1
          If values[j] > values[j + 1]
            total += 1
          EndIf
        ElseIf form == 2
          values[j + 1] := values[j]
        ElseIf form == 3
          values[j] += values[j + 1]
        ElseIf form == 4
          total += values[j + 1]
        ElseIf form == 5
          values[j + 1] := total
        Else
          If values[j + 1] < 5
            total += 1
          EndIf
        EndIf
        total += j
      Next
      Return total
    EndFunc
  )" + WalkingEachForm(6));
}

// Two elements under one key, the right one running past the cells while the left is still among
// them: the plain interpreter adds the element just past them and fails beyond, which the step
// that checks both at once must leave to it.
TEST(FastLoop, AgreesWhereTheRightOfTwoElementsRunsPastTheCells) {
  ExpectAgreement(R"(
    Include "testing.vdh"
    Function Integer Walk(Integer form)
      Integer[] values
      For i := 0 To 5
        values += i * 3 + 1
      Next
      Integer total
      For j := 0 To 5
        If form == 1
          values[j] := values[j + 1]
        ElseIf form == 2
          values[j] -= values[j + 1]
        ElseIf form == 3
          If values[j] < values[j + 1]
            total += 1
          EndIf
        Else
          total += values[j] * values[j + 1]
        EndIf
        total += j
      Next
      Print(values.GetLength())
      Return total + values[values.GetLength() - 1]
    EndFunc
  )" + WalkingEachForm(4));
}

// Checks of members that pass at first and fail later, where the general handlers must take over:
// each form with a member of `this` whose instance leaves its Array in the middle of the method,
// and a Reference bound again and again to other windows and then to nothing.
TEST(FastLoop, AgreesWhereAMemberCheckFailsLater) {
  ExpectAgreement(R"(
    Include "testing.vdh"
    Prototype void Shrink(Integer k, Integer i)
    Prototype Integer Twice(Integer k)
    Integer total
    Class Counter
    Public
      Int8 small
      Integer count
      Real level
      Function void Use(Integer form, Integer k)
        For i := 1 To 3
          If form == 1
            count += k
          ElseIf form == 2
            total += count * k
          ElseIf form == 3
            If small < k
              total += 1
            EndIf
          ElseIf form == 4
            Integer seen := count
            total += seen
          Else
            level -= Twice(k)
          EndIf
          Shrink(k, i)
        Next
      EndFunc
    EndClass
    Counter[] many
    Function void Shrink(Integer k, Integer i)
      If k == 3 land i == 2
        many.Pop()
        many.Pop()
      EndIf
    EndFunc
    Function Integer Twice(Integer k)
      Return k * 2
    EndFunc
    Function void main()
      For form := 1 To 5
        many[1].count := 0
        For k := 1 To 3
          Try
            many[0].Use(form, k)
          Catch(Integer code, String message)
            Print(message)
          EndTry
        Next
        Print(total)
      Next
    EndFunc
  )");
  ExpectAgreement(R"(
    Include "testing.vdh"
    Class Counter
    Public
      Int8 small
      Integer count
    EndClass
    Class Extra
    Public
      Real far
      Uint8 tally
    EndClass
    Class Both : Public Extra, Public Counter
    Public
      Integer own
    EndClass
    Function void main()
      Counter first
      Both both
      Extra extra
      Counter& c := first
      Extra& e := extra
      For round := 1 To 8
        Try
          c.count += round
          c.small := c.small + 100
          e.tally *= 3
          e.far += e.tally
          If c.count > 6
            Print(c.count)
          EndIf
        Catch(Integer code, String message)
          Print(message)
        EndTry
        If round == 6
          c ::= null
          e ::= null
        ElseIf round % 2 == 0
          c ::= both
          e ::= both
        Else
          c ::= first
          e ::= extra
        EndIf
      Next
      Print(first.small + both.small)
      Print(both.far)
    EndFunc
  )");
}

// Runs the program, whose main loops until the global `stop` is set, on a thread of its own, and
// pauses it that often, each time saving it. Each save goes on in a new context, which sets `stop`
// and must then return 999.
void ExpectPausedRunsGoOn(const std::string& source, int pauses) {
  Program running(source);
  std::thread thread([&] { EXPECT_OK(running.context.ExecuteInCurrentState()); });
  for (int pause = 0; pause < pauses; ++pause) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EMemoryFile save;
    if (running.context.Suspend(10'000).Failed()) {
      // Ends the loop, racing with it, since it has not heard of the pause.
      As<RTMInteger>(running.context.GetGlobalTable()->FindVariable(u"stop"))->SetValue(1);
      ADD_FAILURE() << "the run did not pause";
      break;
    }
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
  ExpectPausedRunsGoOn(source, 10);
}

// A counted loop whose only jump is its own, taken by the step that ends each pass: a pause still
// reaches it there, and the save made then goes on to the loop's result.
TEST(FastLoopThreadTest, APauseReachesACountedLoopThatOnlyJumpsBack) {
  const std::string source = R"(
    Integer stop
    Function Integer main()
      Integer limit := 1 << 40
      Integer sum
      Integer last
      For k := 1 To limit
        sum += 1
        k += stop * limit
        last := k
      Next
      Return 999 + sum - (last - limit)
    EndFunc)";
  ExpectPausedRunsGoOn(source, 5);
}

// Pauses at random moments in the fast loop, each one saved. Every save goes on in a new context,
// and the paused run goes on too, with the Arrays that the save has made objects.
TEST(FastLoopThreadTest, GoesOnFromSavesMadeInRandomPauses) {
  constexpr size_t kMaxSaves = 30;  // Each costs a compilation, and a slow build pauses more often.
  for (uint32_t seed = 0; seed < 8 && !HasFailure(); ++seed) {
    SCOPED_TRACE(seed);
    SetThreadSafeMode(seed % 2 == 1);
    Program running(RandomProgram(seed, 12).Source());
    const Observations expected = Program(running).RunPlainly();
    observations.clear();
    std::atomic<bool> finished = false;
    ZAMError error;
    std::thread thread([&] {
      error = running.context.ExecuteInCurrentState();
      finished = true;
    });
    std::vector<SavedPoint> points;
    std::mt19937 random(seed);
    while (!finished && points.size() < kMaxSaves) {
      const auto until =
          std::chrono::steady_clock::now() + std::chrono::microseconds(random() % 200);
      while (std::chrono::steady_clock::now() < until) {
        // A sleep would outlast most of the program.
      }
      if (running.context.Suspend(platform::kInfinite).Failed()) break;
      if (!finished) points.push_back(Save(running.context));
      EXPECT_OK(running.context.Resume());
    }
    thread.join();
    EXPECT_TRUE(running.Finish(error) == expected);
    for (const SavedPoint& point : points) ExpectResumed(running, point, expected);
  }
  SetThreadSafeMode(false);
}

}  // namespace

extern "C" intptr_t rtm_Observe(RTMContext* context, ValueList* arguments) {
  const SaveScope scope;
  observations.push_back(SavedBytes(*context, context->GetStack()) +
                         SavedBytes(*context, *context->GetGlobalTable()));
  if (observations.size() == stop_after_observations) context->SetState(RunState::kStopped);
  return MethodCall(*context, *arguments).Return().Word();
}

}  // namespace pimora::test
