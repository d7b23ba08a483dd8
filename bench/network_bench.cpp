// Loopback downloads to a file, beside the curl command.

#include <filesystem>

#include "../tests/support/loopback_server.h"
#include "base/io/raw_file.h"
#include "compare.h"
#include "net/ftp/ftp_file.h"
#include "net/internet/internet_file.h"
#include "platform/text/unicode.h"

namespace pimora::bench {
namespace {

namespace fs = std::filesystem;

// The shift is done in int before it widens: 256 << 20 is 268,435,456, which fits, while 2048 <<
// 20 would not.
constexpr uintmax_t kFileSize = 256 << 20;
constexpr double kTarget = 1 / 0.8;

// The constructor makes the folder and the file to serve, and the destructor removes both with
// whatever copies the downloads left there.
struct Folder {
  Folder() {
    fs::create_directory(path);
    // resize_file fails on a missing file, so the file is created first.
    OpenRawFile(platform::FromUtf8(path + "/large"), kOpenForWriting);
    // The file grows without a write from here, and the added bytes read as zeros.
    fs::resize_file(path + "/large", kFileSize);
  }
  ~Folder() { fs::remove_all(path); }

  // It is set before the constructor's body runs, which needs it. The process number keeps two
  // runs apart.
  const std::string path = fs::temp_directory_path() / ("pimora-net-" + std::to_string(getpid()));
};

}  // namespace

void RegisterComparisons() {
  // The folder is built before the servers, so at exit it is removed after they are gone. All
  // three are static because the workloads use them after this function has returned.
  static const Folder folder;
  static const test::LoopbackServer web(".", "http", folder.path);
  static const test::LoopbackServer ftp(".", "ftp", folder.path);
  const std::string curl = "curl -sf -o " + folder.path + "/copy ";

  const auto download_by_http = [](benchmark::State& state) {
    EInternetSession session;
    session.Open().Ignore();
    for (auto _ : state) {
      EInternetFile file;
      auto copy = OpenRawFile(platform::FromUtf8(folder.path + "/copy"), kCreateForUpdate);
      // The length is read only after the wait, when the transfer has ended. A short file counts
      // as a failure, as an error does.
      if (file.OpenURL(session, web.Url("/large"), std::move(copy)).Failed() ||
          file.WaitForThread(kInfinite).Failed() || file.GetWrittenLength() != kFileSize) {
        state.SkipWithError("download failed");
      }
    }
  };
  const auto download_by_ftp = [](benchmark::State& state) {
    for (auto _ : state) {
      ESyncFtpFile file(ftp.Port());
      // Reaching position kFileSize shows that the file has its full length. A smaller result
      // means that bytes are missing.
      if (file.Open("ftp://127.0.0.1/large", {}, kInfinite).Failed() ||
          file.LargeSeek(kFileSize) != kFileSize) {
        state.SkipWithError("download failed");
      }
    }
  };
  Compare("HTTP download, 256 MB", download_by_http, "curl", Command(curl + web.Url("/large")),
          kTarget);
  Compare("FTP download, 256 MB", download_by_ftp, "curl", Command(curl + ftp.Url("/large")),
          kTarget);
}

}  // namespace pimora::bench
