#include "platform/process/executable.h"

#include <elf.h>
#include <signal.h>

#include "platform/files/files.h"
#include "platform/text/unicode.h"

namespace pimora::platform {
namespace {

// Empty when the range does not lie inside the file.
template <class Record>
std::vector<Record> ReadRecords(File& file, uint64_t offset, uint64_t count) {
  if (count > file.GetLength() / sizeof(Record) || !file.SetPosition(offset)) return {};
  std::vector<Record> records(count);
  const size_t size = count * sizeof(Record);
  return file.Read(records.data(), size) == size ? records : std::vector<Record>();
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadExecutableResource(std::string_view name) {
  File file = File::Open(u"/proc/self/exe", {.read = true});
  const auto header = ReadRecords<Elf64_Ehdr>(file, 0, 1);
  if (header.empty()) return std::nullopt;
  const auto sections = ReadRecords<Elf64_Shdr>(file, header[0].e_shoff, header[0].e_shnum);
  if (header[0].e_shstrndx >= sections.size()) return std::nullopt;

  const Elf64_Shdr& name_table = sections[header[0].e_shstrndx];
  auto names = ReadRecords<char>(file, name_table.sh_offset, name_table.sh_size);
  names.push_back('\0');
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_name < names.size() && name == &names[section.sh_name]) {
      return ReadRecords<uint8_t>(file, section.sh_offset, section.sh_size);
    }
  }
  return std::nullopt;
}

std::vector<std::u16string> StartProcess(int argument_count, char** arguments) {
  // A handler, because ignoring would be inherited by the programs that a script starts.
  for (const int signal_number : {SIGPIPE, SIGXFSZ}) signal(signal_number, [](int) {});

  std::vector<std::u16string> texts;
  for (int index = 1; index < argument_count; ++index) texts.push_back(FromUtf8(arguments[index]));
  return texts;
}

}  // namespace pimora::platform
