// Saving, restoring and dumping a whole context. A save is a container with these records:
//
//   "context "   u32 program counter, u32 run state, u64 milliseconds on the context clock
//   "global  "   the payload of the live global table
//   "stack   "   the payload of the value stack, frames included
//   "argument"   the payload of the pending-argument array
//   "image   "   u64 digest of the bound image, which the other records make sense only with
//
// A save without the last record, as older engines wrote it, loads without that check.
// Script threads are values, and so are saved wherever they are stored. The data table is not.
#include "base/diagnostics/trace.h"
#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "codec/container/container_file.h"
#include "platform/text/unicode.h"
#include "platform/threads/clock.h"
#include "script/object/dump_text.h"
#include "script/object/runtime/save_scope.h"
#include "script/vm/context.h"
#include "script/vm/image/execution_image.h"
#include "script/vm/messages.h"
#include "script/vm/script_thread.h"

namespace pimora {
namespace {

struct Record {
  UXCRecordId id;
  ZAMError write_failed;
  ZAMError read_failed;
};

constexpr Record kContextRecord = {"context ", u"コンテキストの書き出しに失敗しました。",
                                   u"コンテキストの読み込みに失敗しました。"};
constexpr Record kGlobalRecord = {"global  ", u"大域変数の書き出しに失敗しました。",
                                  u"大域変数の読み込みに失敗しました。"};
constexpr Record kStackRecord = {"stack   ", u"スタックの書き出しに失敗しました。",
                                 u"スタックの読み込みに失敗しました。"};
constexpr Record kArgumentRecord = {"argument", u"引数の書き出しに失敗しました。",
                                    u"引数の読み込みに失敗しました。"};

// The digest of the code and the global names, then that of the classes.
constexpr UXCRecordId kImageRecord = "image   ";
constexpr uint64_t kImageDigestSize = sizeof(uint64_t);

struct Registers {
  uint32_t program_counter = 0;
  RunState state = RunState::kStopped;
  uint64_t elapsed_milliseconds = 0;
};

ZAMError WriteRegisters(UXCFile& container, const Registers& registers) {
  if (container.DescendRecord(kContextRecord.id).Failed()) return kContextRecord.write_failed;
  BinaryWriter out(container);
  out.WriteU32(registers.program_counter);
  out.WriteU32(static_cast<uint32_t>(registers.state));
  out.WriteU64(registers.elapsed_milliseconds);
  if (container.AscendRecord().Failed()) out.Fail();
  return out.Result(kContextRecord.write_failed);
}

ZAMError ReadRegisters(UXCFile& container, Registers& registers) {
  if (container.DescendRecord(kContextRecord.id).Failed()) return kContextRecord.read_failed;
  BinaryReader in(container);
  registers.program_counter = in.ReadU32();
  registers.state = static_cast<RunState>(in.ReadU32());
  registers.elapsed_milliseconds = in.ReadU64();
  if (registers.state > RunState::kPaused || container.AscendRecord().Failed()) in.Fail();
  return in.Result(kContextRecord.read_failed);
}

ZAMError WriteValues(UXCFile& container, const Record& record, RTMObject* values,
                     RTMContext& context) {
  if (!values || container.DescendRecord(record.id).Failed()) return record.write_failed;
  RETURN_IF_ERROR(values->Save(container, context));
  return container.AscendRecord().Succeeded() ? zamErrSuccess : record.write_failed;
}

ZAMError ReadValues(UXCFile& container, const Record& record, RTMObject& values,
                    RTMContext& context) {
  if (container.DescendRecord(record.id).Failed()) return record.read_failed;
  RETURN_IF_ERROR(values.Load(container, context));
  return container.AscendRecord();
}

// Looks ahead for the record, and comes back, so that a load can refuse before it begins.
ZAMError CheckSavedImage(UXCFile& container, const RTMExecutionImage& image) {
  const uint64_t resume_at = container.GetLargePosition();
  bool same_image = true;
  if (container.DescendRecord(kImageRecord).Succeeded()) {
    // Saves made before the classes were recorded hold only the first digest, and are judged by
    // the code alone. A record that was cut short is not such a save.
    const bool has_classes =
        container.GetRecordLength() > kImageDigestSize || container.IsRecordCutShort();
    BinaryReader in(container);
    const uint64_t digest = in.ReadU64();
    const uint64_t class_digest = has_classes ? in.ReadU64() : 0;
    same_image = !in.Failed() && digest == image.ComputeDigest() &&
                 (!has_classes || class_digest == image.ComputeClassDigest());
    container.AscendRecord().Ignore();
  }
  if (container.LargeSeek(static_cast<int64_t>(resume_at)) != resume_at) {
    return kContextRecord.read_failed;
  }
  if (same_image) return zamErrSuccess;
  zamTrace("%s\n", platform::ToUtf8(kSavedByAnotherProgramText).c_str());
  return kSavedByAnotherProgram;
}

void DumpSection(EStreamBuffer& out, std::u16string_view heading, RTMObject* values,
                 RTMContext& context) {
  if (!values) return;
  DumpText(out, heading);
  values->DumpObject(out, 0, context).Ignore();
}

}  // namespace

// ---- Saving.

ZAMError RTMContext::SaveContext(ZAMFileObject& file) {
  UXCFile container;
  const UXCFileHeader header =
      UXCFile::MakeFileHeader(kUnregisteredFileId, "Vendral Script Context");
  if (container.Open(file, &header).Failed() || !container.IsWriting()) {
    return u"ファイルヘッダを書き込めませんでした。";
  }

  const ScriptThreadList::Threads held =
      threads_->VisitAll([this](ScriptThread& thread) { thread.OnBeginSaveContext(*this); });
  KeepThreadsAtRest();
  const ZAMError error = WriteRecords(container);
  EndKeepingThreads();
  for (const auto& thread : held) thread->OnEndSaveContext(*this);
  return error;
}

ZAMError RTMContext::WriteRecords(UXCFile& container) {
  const SaveScope scope;
  PrepareSave();
  RETURN_IF_ERROR(WriteRegisters(container, {program_counter_, GetState(), elapsed_milliseconds_}));
  RETURN_IF_ERROR(WriteValues(container, kGlobalRecord, GetGlobalTable(), *this));
  RETURN_IF_ERROR(WriteValues(container, kStackRecord, &GetStack(), *this));
  RETURN_IF_ERROR(WriteValues(container, kArgumentRecord, &GetArgumentArray(), *this));
  RETURN_IF_ERROR(SaveExtraData(container));
  return container.Close().Succeeded() ? zamErrSuccess : kContextRecord.write_failed;
}

ZAMError RTMContext::SaveExtraData(UXCFile& container) {
  if (!image_) return zamErrSuccess;
  if (container.DescendRecord(kImageRecord).Failed()) return kContextRecord.write_failed;
  BinaryWriter out(container);
  out.WriteU64(image_->ComputeDigest());
  out.WriteU64(image_->ComputeClassDigest());
  if (container.AscendRecord().Failed()) out.Fail();
  return out.Result(kContextRecord.write_failed);
}

// ---- Loading.

ZAMError RTMContext::LoadContext(ZAMFileObject& file) {
  UXCFile container;
  if (container.Open(file).Failed()) return u"ファイルヘッダを読み込めませんでした。";
  // Under a nested run an instruction is still at work on the values that a load would delete.
  if (!image_ || FrameFloor() > 0) return kContextRecord.read_failed;
  Registers registers;
  RETURN_IF_ERROR(ReadRegisters(container, registers));
  RETURN_IF_ERROR(CheckSavedImage(container, *image_));

  threads_->VisitAll([this](ScriptThread& thread) { thread.OnBeginLoadContext(*this); });
  DiscardSavedState();
  if (const ZAMError error = ReadValueRecords(container); error.Failed()) {
    JoinThreads();
    DiscardSavedState();
    return AbortRun(error);
  }

  program_counter_ = registers.program_counter;
  wait_deadline_.reset();
  elapsed_milliseconds_ = registers.elapsed_milliseconds;
  last_tick_ = platform::TickCount();
  // A pause is between a loop and whoever will resume it, so a live loop keeps its own.
  if (!run_ || registers.state == RunState::kStopped) SetState(registers.state);
  for (const auto& thread : threads_->Snapshot()) thread->OnEndLoadContext(*this);
  return zamErrSuccess;
}

void RTMContext::DiscardSavedState() {
  GetArgumentArray().DetachReferrers(*this);
  GetStack().DetachReferrers(*this);
  GetGlobalTable()->DetachReferrers(*this);
  escaping_exception_.reset();
  PendingArguments().Clear();
  GetStack().RemoveAll();
  GetGlobalTable()->RemoveAll();
}

ZAMError RTMContext::ReadValueRecords(UXCFile& container) {
  RETURN_IF_ERROR(ReadValues(container, kGlobalRecord, *GetGlobalTable(), *this));
  RETURN_IF_ERROR(ReadValues(container, kStackRecord, GetStack(), *this));
  RETURN_IF_ERROR(ReadValues(container, kArgumentRecord, GetArgumentArray(), *this));

  RETURN_IF_ERROR(GetGlobalTable()->CommitAllReference(*this));
  RETURN_IF_ERROR(GetStack().CommitAllReference(*this));
  RETURN_IF_ERROR(GetArgumentArray().CommitAllReference(*this));

  // A save does not say which References are declared variables, but every global is one.
  for (RTMObject* global : GetGlobalTable()->Elements()) {
    if (auto* reference = As<RTMReference>(global)) reference->SetVariable(true);
  }
  return LoadExtraData(container);
}

// ---- Dumping.

void RTMContext::DumpContext(EStreamBuffer& out) {
  const SaveScope scope;
  PrepareSave();
  DumpSection(out, u"\n[stack]\n", &GetStack(), *this);
  DumpSection(out, u"\n[global]\n", GetGlobalTable(), *this);
  DumpSection(out, u"\n[data]\n", GetDataTable(), *this);
}

}  // namespace pimora
