/*
 * Saves a running script from inside a native call and checks that another context carries on from
 * that point. The fixture compiles `main`, which produces the save during its second call to Host,
 * and `loader`, which loads it from its own Host call. The tests run `main` first to fill `save`,
 * then hand the bytes, whole, cut short or edited, to RunLoader and compare what the script
 * prints. A last test saves into files that are too small and expects each failure to be reported.
 */
#include <climits>
#include <vector>

#include "base/io/memory_file.h"
#include "codec/container/container_file.h"
#include "platform/threads/clock.h"
#include "script/vm/machine_fixture.h"

namespace pimora {
namespace {

class ContextSaveTest : public MachineFixture {
 public:
  // `main` reaches Host inside a loop, a try block and two calls, with an operand under way.
  ContextSaveTest() {
    image.GetGlobals().prototypes.AddVariable(u"total", std::make_unique<RTMInteger>());
    image.GetGlobals().prototypes.AddVariable(u"link", std::make_unique<RTMReference>());
    code.Function(u"step", {{kReference, u"sum"}, {kInteger, u"n"}});
    // `n` is already on the stack when Host runs, so a save made there holds an unfinished
    // addition. Host's result is added to `n`, and that to `sum`: with a result of 0, the rounds
    // 1, 2 and 3 print 1, 3 and 6.
    code.Load(u"sum").Load(u"n").Call(u"Host").Op(opOperate, BinaryOperator::kAdd);
    code.Op(opStore, BinaryOperator::kAdd).Print().End();
    code.Function(u"main").New({kNamedObject, u"table", u"Global"}).New({kInteger, u"i"}).Try(2);
    code.Label(1).Global(u"total").Load(u"i").Int(1).Op(opStore, BinaryOperator::kAdd);
    code.Call(u"step", 2).Load(u"i").Int(3).Op(opCompare, Comparison::kLess);
    code.JumpIf(kJumpIfTrue, 1).Load(u"table").Call(u"GetCurrentTime").Throw(2);
    code.Label(2).Enter(u"@CATCH", {{kReference, u"table"}, {kInteger, u"time"}});
    code.Load(u"table").Load(u"time").Print(2).End();
    code.Function(u"loader").Try(3).Call(u"Host").Label(3).Text(u"went on").Print().End();

    // The clock moves by 10 in each call, so the full run ends at 30, while the save made in the
    // second call carries 20.
    host = [this, calls = 0](RTMContext& machine, MethodCall& call) mutable {
      clock.Advance(10);
      machine.GetCurrentTime();
      if (++calls == 2) RETURN_IF_ERROR(machine.SaveContext(save));
      return call.Return();
    };
  }

  // Like a script's File, the loader reports failure only by its result.
  std::string RunLoader(std::span<const uint8_t> bytes) {
    // Replacing the host also stops the resumed script from saving again. The first call loads;
    // after a successful load its result 0 completes the saved addition, 2 + 0, and later calls
    // return 0. On failure the code goes back to `loader`, which prints "went on" if its run was
    // not ended.
    host = [bytes, loaded = false](RTMContext& machine, MethodCall& call) mutable {
      EMemoryFile file;
      file.Open(bytes);
      return call.Return(std::exchange(loaded, true) ? 0 : machine.LoadContext(file).Code());
    };
    RTMContext other;
    EXPECT_OK(other.LoadImage(image, true));
    return TakeOutput(other.CallFunction(AddressOf(u"loader"), {}));
  }

  platform::ManualClock clock;
  EMemoryFile save;
};

constexpr std::string_view kResumed = "3 6 <Global> 20";

TEST_F(ContextSaveTest, AnotherContextGoesOnWhereTheSaveWasMade) {
  EXPECT_EQ(RunMain(), "1 3 6 <Global> 30");
  EXPECT_EQ(RunLoader(save.GetBytes()), kResumed);
  EXPECT_TRUE(As<RTMReference>(image.FindGlobal(u"link"))->IsVariable());

  UXCFile container;
  save.Seek(0);
  ASSERT_OK(container.Open(save));
  std::string records;
  while (container.DescendRecord().Succeeded()) {
    // The first record alone has its length checked, as the truncation test counts on its 16
    // bytes.
    EXPECT_TRUE(!records.empty() || container.GetRecordLength() == 16);
    records += container.GetRecordId().View();
    ASSERT_OK(container.AscendRecord());
  }
  EXPECT_EQ(records, "context global  stack   argumentimage   ");
}

TEST_F(ContextSaveTest, ATruncatedSaveChangesNothingOrEndsTheRun) {
  RunMain();
  constexpr size_t kEndOfFirstRecord = UXCFileHeader::kSize + UXCRecordHeader::kSize + 16;
  // Cut before the last record, which says which program wrote the save, it loads as a save made
  // before there was one. Cut inside its digests, it is refused.
  constexpr size_t kDigestsSize = 2 * sizeof(uint64_t);
  const size_t end_of_values = save.GetBytes().size() - UXCRecordHeader::kSize - kDigestsSize;
  const size_t start_of_digest = end_of_values + UXCRecordHeader::kSize;
  for (size_t size = 0; size < save.GetBytes().size(); ++size) {
    const std::string outcome = RunLoader(save.GetBytes().first(size));
    // Two ranges leave the loader running: a cut before the first record is complete, and a cut
    // within the last 16 bytes, the digests. A cut between the values and the digests either ends
    // the run or, within the last record's header, still resumes.
    if (size < kEndOfFirstRecord || size >= start_of_digest) {
      ASSERT_EQ(outcome, "went on") << size;
    } else if (size < end_of_values) {
      ASSERT_TRUE(outcome.starts_with("!")) << size << outcome;
    } else {
      ASSERT_EQ(outcome, kResumed) << size;
    }
  }
}

// Saves of the version before the classes were recorded hold the first digest alone.
TEST_F(ContextSaveTest, ASaveThatRecordsOnlyItsCodeStillLoads) {
  RunMain();
  const std::span<const uint8_t> whole = save.GetBytes();
  std::vector<uint8_t> bytes(whole.begin(), whole.end() - sizeof(uint64_t));
  constexpr uint64_t kOneDigest = sizeof(uint64_t);
  // The length takes the last 8 bytes of the record header, directly before the digest. With N
  // bytes left, the digest starts at N - 8 and the length at N - 16; the loop stores 8 there,
  // lowest byte first.
  const size_t length_at = bytes.size() - kOneDigest - sizeof(uint64_t);
  for (size_t byte = 0; byte < sizeof(uint64_t); ++byte) {
    bytes[length_at + byte] = static_cast<uint8_t>(kOneDigest >> (CHAR_BIT * byte));
  }
  EXPECT_EQ(RunLoader(bytes), kResumed);
}

class FullFile : public EMemoryFile {
 public:
  explicit FullFile(size_t capacity) : capacity_(capacity) {}
  // A write that would pass the capacity stores nothing and returns 0; one that ends exactly at
  // the capacity goes through.
  size_t Write(const void* buffer, size_t size) override {
    return GetPosition() + size > capacity_ ? 0 : EMemoryFile::Write(buffer, size);
  }

 private:
  size_t capacity_;
};

TEST_F(ContextSaveTest, EveryShortWriteIsReported) {
  ASSERT_OK(Load());
  ASSERT_OK(context.SaveContext(save));
  for (size_t capacity = 0; capacity < save.GetBytes().size(); ++capacity) {
    FullFile file(capacity);
    ASSERT_TRUE(context.SaveContext(file).Failed()) << capacity;
  }
}

}  // namespace
}  // namespace pimora
