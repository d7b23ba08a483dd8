// The dictionary coder beside xz and zlib on the engine's own sources, and the cost of opening an
// entry as an archive grows.
#include "codec/archive/archive.h"

#include <lzma.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "base/io/memory_file.h"
#include "codec/entropy/decode_context.h"
#include "codec/entropy/encode_context.h"
#include "compare.h"

namespace pimora::bench {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kBufferSize = 64 * 1024;
// An upper bound of 2 MiB; a smaller source tree is used whole.
constexpr size_t kCorpusSize = 2 * 1024 * 1024;
constexpr int kPeerLevel = 6;

// Unlike assert(), this still evaluates its argument when NDEBUG is defined. That matters because
// the calls passed to it do the actual work.
void Require(bool succeeded) {
  if (!succeeded) std::abort();
}

Bytes LoadCorpus() {
  // Directory iteration has no specified order. The sorted set fixes it, so that the cut at
  // kCorpusSize keeps the same bytes on each run over the same tree.
  std::set<std::filesystem::path> paths;
  for (const auto& item : std::filesystem::recursive_directory_iterator(SOURCE_DIR "/src")) {
    if (item.is_regular_file()) paths.insert(item.path());
  }
  Bytes corpus;
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    corpus.insert(corpus.end(), std::istreambuf_iterator<char>(in), {});
  }
  // Without std::min, resize() would pad a short corpus with zeros, which compress far too well.
  corpus.resize(std::min(corpus.size(), kCorpusSize));
  return corpus;
}

Bytes Compress(const Bytes& plain) {
  EMemoryFile file;
  TOVAKEncodeContext out(kBufferSize);
  out.AttachOutputFile(&file);
  out.PrepareDictionaryEncoder();
  out.Encode(plain.data(), plain.size());
  Require(out.Finish().Succeeded());
  return {file.GetBytes().begin(), file.GetBytes().end()};
}

// `plain` must already have the unpacked length: its size is the number of bytes asked for, and a
// shorter result aborts.
void Expand(const Bytes& packed, Bytes& plain) {
  EMemoryFile file;
  file.Open(packed);
  TOVAKDecodeContext in(kBufferSize);
  in.AttachInputFile(&file);
  in.PrepareDictionaryDecoder();
  Require(in.DecodeDictionaryBytes(plain.data(), plain.size()) == plain.size());
}

Bytes CompressXz(const Bytes& plain) {
  Bytes packed(lzma_stream_buffer_bound(plain.size()));
  size_t size = 0;
  // `size` is a position that liblzma advances from zero, so it ends as the packed length. No
  // integrity check is stored, which keeps checksum work out of the timing.
  Require(lzma_easy_buffer_encode(kPeerLevel, LZMA_CHECK_NONE, nullptr, plain.data(), plain.size(),
                                  packed.data(), &size, packed.size()) == LZMA_OK);
  packed.resize(size);
  return packed;
}

void ExpandXz(const Bytes& packed, Bytes& plain) {
  uint64_t memory_limit = UINT64_MAX;
  size_t read = 0;
  size_t written = 0;
  Require(lzma_stream_buffer_decode(&memory_limit, 0, nullptr, packed.data(), &read, packed.size(),
                                    plain.data(), &written, plain.size()) == LZMA_OK);
}

Bytes CompressZlib(const Bytes& plain) {
  // compress2() reads `size` as the capacity and overwrites it with the packed length, hence the
  // resize afterwards.
  uLongf size = compressBound(plain.size());
  Bytes packed(size);
  Require(compress2(packed.data(), &size, plain.data(), plain.size(), kPeerLevel) == Z_OK);
  packed.resize(size);
  return packed;
}

void ExpandZlib(const Bytes& packed, Bytes& plain) {
  uLongf size = plain.size();
  Require(uncompress(plain.data(), &size, packed.data(), packed.size()) == Z_OK);
}

Workload Compressing(Bytes (*compress)(const Bytes&), const Bytes& plain) {
  // The benchmark runs after RegisterComparisons() has returned, so the lambda must hold its own
  // copy of the corpus, not a reference.
  return [=](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(compress(plain));
  };
}

Workload Expanding(void (*expand)(const Bytes&, Bytes&), const Bytes& packed, size_t size) {
  return [=](benchmark::State& state) {
    // Allocated once, outside the timed loop. `size` has to be the exact unpacked length, as
    // Expand() checks it.
    Bytes plain(size);
    for (auto _ : state) expand(packed, plain);
  };
}

Workload OpeningAnEntryAmong(int count) {
  return [=](benchmark::State& state) {
    TOVAKDirectory entries;
    for (int i = 0; i < count; ++i) {
      // Counting from `count` gives unique names of equal length within an archive: 10 to 19, or
      // 10000 to 19999.
      entries.AddFileEntry(std::to_string(count + i), 0, TOVAKEncoding::kEnciphered);
    }
    EMemoryFile file;
    TOVAKArchive archive;
    Require(archive.Open(file, &entries).Succeeded());
    const Bytes contents(1000, 1);
    for (const TOVAKFileEntry& entry : entries.GetEntries()) {
      Require(archive.OpenFile(entry.name).Succeeded());
      Require(archive.WriteExactly(contents.data(), contents.size()));
    }
    Require(archive.Close().Succeeded());

    // The archive was written through this same file, so it is rewound before being opened again
    // for reading. Building and reopening stay untimed.
    file.Seek(0);
    Require(archive.Open(file).Succeeded());
    // The last entry is where a search from the front would take longest, so a cost that grows
    // with the directory shows up here.
    const std::string& name = entries.GetEntries().back().name;
    for (auto _ : state) Require(archive.OpenFileByPath(name).Succeeded());
  };
}

}  // namespace

void RegisterComparisons() {
  const Bytes plain = LoadCorpus();
  const Bytes ours = Compress(plain);
  const Bytes xz = CompressXz(plain);
  const Bytes zlib = CompressZlib(plain);
  std::printf("%zu bytes of source become %zu; with xz %zu, with zlib %zu\n", plain.size(),
              ours.size(), xz.size(), zlib.size());

  Compare("compress", Compressing(Compress, plain), "xz -6", Compressing(CompressXz, plain), 1);
  const Workload expanding = Expanding(Expand, ours, plain.size());
  Compare("expand beside xz", expanding, "xz", Expanding(ExpandXz, xz, plain.size()), kNoTarget);
  Compare("expand beside zlib", expanding, "zlib", Expanding(ExpandZlib, zlib, plain.size()),
          kNoTarget);
  // A thousand times as many entries may make opening one at most a fifth slower.
  Compare("open one entry of 10000", OpeningAnEntryAmong(10'000), "of 10", OpeningAnEntryAmong(10),
          1.2);
}

}  // namespace pimora::bench
