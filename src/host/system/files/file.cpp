/*
 * Gives a script one object for disk files, standard streams, memory files and the entries of
 * archives. The open files form a stack, with the base file at the bottom and each archive on top
 * of the file it reads from. All reading, writing and seeking goes through current_, which must be
 * attached to the top of the stack whenever that changes. Saving records the name, mode, encoding
 * and position but no contents, and loading opens the name again and seeks to the position.
 */
#include "host/system/files/file.h"

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "base/io/memory_file.h"
#include "base/io/raw_file.h"
#include "codec/archive/archive.h"
#include "script/object/dump_text.h"
#include "script/object/messages.h"
#include "script/vm/context.h"
#include "script/vm/environment/environment.h"
#include "script/vm/environment/search_entry.h"

namespace pimora {
namespace {

// Only a hint, so a wild one need not be honoured.
constexpr size_t kMaxMemoryFileCapacity = 16 << 20;

// Saved beside the open-mode bits of a File whose download was running, which comes back closed
// as every download does. A File saved with a name never has it.
constexpr uint32_t kSavedDownloadCut = 0x100;

// The environment, if it keeps the script inside the save directory.
RTMEnvironment* ConfiningEnvironment(const RTMContext* context) {
  // Null means no confinement: there is no context, it has no environment, or the environment
  // accepts other directories.
  RTMEnvironment* environment = context ? context->GetEnvironment() : nullptr;
  return environment && !environment->AcceptsOtherDirectories() ? environment : nullptr;
}

std::unique_ptr<ZAMFileObject> OpenStandardStream(ZAMFileOpenFlags mode) {
  using platform::StandardStream;
  // Writing decides: a mode that asks for both reading and writing gets the output stream.
  const auto stream = (mode & kFileWrite) ? StandardStream::kOutput : StandardStream::kInput;
  auto file = std::make_unique<ERawFile>();
  if (file->OpenHandle(platform::File::OpenStandard(stream), mode).Failed()) return nullptr;
  return file;
}

std::unique_ptr<ZAMFileObject> OpenNamedFile(std::u16string_view name, ZAMFileOpenFlags mode,
                                             RTMContext* context) {
  if (context) {
    // The context is asked first, and only a name it cannot open is tried as a plain path.
    if (std::unique_ptr<ZAMFileObject> file = context->OpenFile(name, mode)) return file;
  }
  const bool changes_file = (mode & (kFileCreate | kFileWrite)) != 0;
  // A confined script may not create or change a file by plain path, but it may still read one.
  if (changes_file && ConfiningEnvironment(context)) return nullptr;
  return OpenRawFile(name, mode);
}

// A saved game may come from anyone, so the names in it are confined even for reading.
std::unique_ptr<ZAMFileObject> ReopenSavedFile(std::u16string_view name, ZAMFileOpenFlags mode,
                                               RTMContext* context) {
  RTMEnvironment* environment = ConfiningEnvironment(context);
  if (!environment) return OpenNamedFile(name, mode, context);
  const std::optional<std::u16string> path = environment->ResolveSavePath(name);
  if (!path) return nullptr;
  if (IsAbsoluteName(name)) return OpenRawFile(*path, mode);
  return environment->OpenFile(name, mode);
}

bool IsTextEncoding(int32_t index) {
  // Relies on the encodings being numbered without gaps from kShiftJIS to kUTF16. Load checks a
  // saved number here before it casts it.
  return index >= static_cast<int32_t>(ZAMTextEncoding::kShiftJIS) &&
         index <= static_cast<int32_t>(ZAMTextEncoding::kUTF16);
}

}  // namespace

// Nobody is left to be told of a loss.
RTMFile::~RTMFile() { CloseFile().Ignore(); }

// ---- Opening.

ZAMError RTMFile::OpenFile(std::u16string_view name, ZAMFileOpenFlags mode, RTMContext* context) {
  CloseFile().Ignore();  // Its answer is that of the new file.
  if (name.empty()) return SetBaseFile(OpenStandardStream(mode), mode);
  return SetBaseFile(OpenNamedFile(name, mode, context), mode, name);
}

void RTMFile::CreateMemoryFile(size_t capacity) {
  CloseFile().Ignore();
  auto file = std::make_unique<EMemoryFile>();
  file->Create(std::min(capacity, kMaxMemoryFileCapacity));
  SetBaseFile(std::move(file), kCreateForUpdate).Ignore();
}

ZAMError RTMFile::CloseFile() {
  // PopFile stands on the left of the && so that it runs even after an earlier loss; the other way
  // round, the loop would never end. Files go from the top down, because an archive reads from the
  // file beneath it.
  bool kept = true;
  while (!files_.empty()) kept = PopFile() && kept;
  name_.SetText({});
  mode_ = 0;
  download_cut_by_save_ = false;
  awaited_download_.reset();
  return SuccessIf(kept);
}

ZAMError RTMFile::SetBaseFile(std::unique_ptr<ZAMFileObject> file, ZAMFileOpenFlags mode,
                              std::u16string_view name) {
  // A null file is how the callers report that opening failed; the name and mode then stay unset.
  // The stack must be empty before the call, since nothing is closed here.
  if (!file) return zamErrGeneral;
  current_.Attach(files_.emplace_back(std::move(file)).get());
  name_.SetText(name);
  mode_ = mode;
  return zamErrSuccess;
}

bool RTMFile::PopFile() {
  current_.GiveBack();       // Standard input shares its position with whoever opens it next.
  current_.Attach(nullptr);  // Lets go of the file while it is still open.
  // Deleting would close it too, but without a word of what was lost.
  auto* disk_file = CastTo<ERawFile>(files_.back().get());
  // Only a disk file can report a loss, so anything else counts as kept.
  const bool kept = !disk_file || disk_file->Close();
  files_.pop_back();
  current_.Attach(files_.empty() ? nullptr : files_.back().get());
  if (files_.empty()) mode_ = 0;
  return kept;
}

// ---- Archives.

TOVAKArchive* RTMFile::CurrentArchive() const {
  return files_.empty() ? nullptr : CastTo<TOVAKArchive>(files_.back().get());
}

ZAMError RTMFile::OpenArchive() {
  // The archive reads the file beneath directly, not through current_, so the file's own position
  // must first be put where the script had got to.
  if (files_.empty() || !current_.GiveBack()) return zamErrGeneral;
  auto archive = std::make_unique<TOVAKArchive>();
  if (archive->Open(*files_.back()).Failed()) return zamErrGeneral;
  current_.Attach(files_.emplace_back(std::move(archive)).get());
  return zamErrSuccess;
}

ZAMError RTMFile::CloseArchive() {
  if (!CurrentArchive()) return zamErrGeneral;
  // The result can be dropped, as it only ever tells of a disk file and the top is an archive.
  PopFile();
  return zamErrSuccess;
}

ZAMError RTMFile::OpenArchiveFile(std::string_view path, std::string_view key, bool streamed) {
  TOVAKArchive* archive = CurrentArchive();
  if (!archive) return zamErrGeneral;
  // What current_ holds belongs to the entry open so far. Attaching it afresh before the entry
  // changes keeps those bytes from being taken for the next entry's.
  current_.GiveBack();
  current_.Attach(archive);
  using Access = TOVAKArchive::Access;
  return archive->OpenFileByPath(path, key, streamed ? Access::kStreamed : Access::kWhole);
}

ZAMError RTMFile::CloseArchiveFile() {
  TOVAKArchive* archive = CurrentArchive();
  if (!archive) return zamErrGeneral;
  current_.Attach(archive);
  return archive->CloseFile();
}

// ---- Bytes.

size_t RTMFile::Read(void* buffer, size_t size) {
  return files_.empty() ? 0 : current_.Read(buffer, size);
}

size_t RTMFile::Write(const void* buffer, size_t size) {
  return files_.empty() ? 0 : current_.Write(buffer, size);
}

int64_t RTMFile::GetLength() {
  return files_.empty() ? 0 : static_cast<int64_t>(current_.GetLargeLength());
}

int64_t RTMFile::GetPosition() {
  return files_.empty() ? 0 : static_cast<int64_t>(current_.GetLargePosition());
}

int64_t RTMFile::Seek(int64_t offset, SeekOrigin origin) {
  return files_.empty() ? 0 : static_cast<int64_t>(current_.LargeSeek(offset, origin));
}

// A closed File counts as ended, so a script that reads until the end stops at once.
bool RTMFile::IsEndOfFile() { return files_.empty() || current_.IsAtEnd(); }

void RTMFile::SetEndOfFile() {
  if (CanWrite()) current_.SetEndOfFile().Ignore();
}

ZAMError RTMFile::GetFileTime(platform::CalendarTime& created, platform::CalendarTime& accessed,
                              platform::CalendarTime& modified) {
  // Looks at the top of the stack only, so this fails while an archive is open, even one that lies
  // on a disk file.
  auto* disk_file = files_.empty() ? nullptr : CastTo<ERawFile>(files_.back().get());
  return disk_file ? disk_file->GetFileTime(&created, &accessed, &modified) : zamErrGeneral;
}

// ---- Operators.

ValuePtr RTMFile::Duplicate() {
  auto copy = std::make_unique<RTMFile>();
  // The copy gets a single base file, however deep the stack is here. If there is nothing to copy
  // or that fails, the copy is simply a closed File.
  if (!files_.empty() && copy->SetBaseFile(current_.Duplicate(), mode_, name_.View()).Succeeded()) {
    copy->encoding_ = encoding_;
  }
  copy->download_cut_by_save_ = download_cut_by_save_;
  return copy;
}

ZAMError RTMFile::Move(RTMValueContext& context, ValuePtr& source) {
  const RTMObject* value = FinalValue(source.get());
  if (!value) return u"代入元のオブジェクトが存在しません。";
  const auto* position = As<RTMInteger>(value);
  if (!position) return u"定義されていない File 型への代入操作です。";
  // Assigning an integer moves the position: after `file = 10` the next read starts at byte 10.
  // The source is released only on success, so after an error it is still the caller's.
  Seek(position->Value());
  context.ReleaseValue(std::move(source));
  return zamErrSuccess;
}

ZAMError RTMFile::UnaryOperate(RTMValueContext& context, UnaryOperator op) {
  if (op != UnaryOperator::kLogicalNot) return u"File 型の定義されていない単項演算子です。";
  // `!file` is true at the end of the file, the opposite of ToBoolean.
  SetSubstitute(context.NewInteger(ScriptTruth(IsEndOfFile())));
  return zamErrSuccess;
}

ZAMError RTMFile::Operate(RTMValueContext& context, BinaryOperator op, ValuePtr& source) {
  RTMObject* operand = FinalValue(source.get());
  if (!operand) return u"File 型への演算オブジェクトが存在しません。";
  if (op != BinaryOperator::kAdd) return u"File 型の定義されていない演算子です。";
  WriteLineFromObject(*operand);
  context.ReleaseValue(std::move(source));
  return zamErrSuccess;
}

ZAMError RTMFile::Compare(RTMValueContext& context, int32_t& truth, Comparison comparison,
                          RTMObject& other) {
  auto* integer = As<RTMInteger>(FinalValue(&other));
  if (!integer) return u"File 型の定義されていない比較です。";
  // Files compare by position, so `file < 100` asks whether fewer than 100 bytes lie before it. A
  // closed File compares as 0.
  return RTMInteger(GetPosition()).Compare(context, truth, comparison, *integer);
}

ZAMError RTMFile::ToBoolean(int32_t& truth) {
  truth = ScriptTruth(!IsEndOfFile());
  return zamErrSuccess;
}

ZAMError RTMFile::SizeOf(int64_t& size) {
  size = GetLength();
  return zamErrSuccess;
}

// ---- Persistence.

ZAMError RTMFile::Save(ZAMFileObject& file, RTMValueContext& context) {
  // Load reads these fields back in the same order: name, mode, encoding, position.
  RETURN_IF_ERROR(name_.Save(file, context));
  BinaryWriter out(file);
  // A download keeps its body in memory or in a local file that the save does not hold, finished
  // or not, so the loaded File has nothing to read and must say that the download failed.
  out.WriteU32(mode_ | (HoldsDownload() ? kSavedDownloadCut : 0));
  out.WriteI32(static_cast<int32_t>(encoding_));
  out.WriteI64(GetPosition());
  return out.Result(kObjectSaveFailed);
}

ZAMError RTMFile::Load(ZAMFileObject& file, RTMValueContext& context) {
  CloseFile().Ignore();
  RTMString name;
  RETURN_IF_ERROR(name.Load(file, context));
  BinaryReader in(file);
  const uint32_t saved_mode = in.ReadU32();
  // The create bit is taken out so that loading opens the existing file instead of making it anew.
  // The download mark is no open mode and goes too.
  const ZAMFileOpenFlags mode = saved_mode & ~(kFileCreate | kSavedDownloadCut);
  const int32_t encoding = in.ReadI32();
  const int64_t position = in.ReadI64();
  if (in.Failed() || !IsTextEncoding(encoding)) return kObjectLoadFailed;
  // Without a name there is nothing to open again, so standard streams, memory files and downloads
  // come back closed.
  if (name.View().empty()) {
    download_cut_by_save_ = (saved_mode & kSavedDownloadCut) != 0;
    return zamErrSuccess;
  }

  auto reopened = ReopenSavedFile(name.View(), mode, CastTo<RTMContext>(&context));
  // A file that can no longer be opened does not fail the load. The File comes back closed, and
  // the rest of the saved data can still be read.
  if (SetBaseFile(std::move(reopened), mode, name.View()).Succeeded()) {
    encoding_ = static_cast<ZAMTextEncoding>(encoding);
    Seek(position);
  }
  return zamErrSuccess;
}

ZAMError RTMFile::DumpObject(EStreamBuffer& out, int, RTMValueContext&) {
  if (name_.View().empty()) return zamErrSuccess;
  DumpText(out, u"filename = ");
  DumpText(out, name_.View());
  return zamErrSuccess;
}

}  // namespace pimora
