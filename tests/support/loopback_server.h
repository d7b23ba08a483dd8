// Runs loopback_server.py over a folder for as long as it lives.
#pragma once

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace pimora::test {

class LoopbackServer {
 public:
  // `kind` is "http", "https" or "ftp".
  LoopbackServer(const std::string& source_directory, const char* kind, const std::string& folder) {
    const std::string script = source_directory + "/tests/support/loopback_server.py";
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
    process_ = fork();
    if (process_ == 0) {
      dup2(ends[1], STDIN_FILENO);
      dup2(ends[1], STDOUT_FILENO);
      // The system's own Python is the one that sees the packaged FTP server.
      execl("/usr/bin/python3", "/usr/bin/python3", script.c_str(), kind, folder.c_str(), nullptr);
      _exit(1);
    }
    close(ends[1]);
    channel_ = ends[0];
    std::string line;
    for (char digit; read(channel_, &digit, 1) == 1 && digit != '\n';) line += digit;
    port_ = static_cast<uint16_t>(std::stoi(line));
    origin_ = std::string(kind) + "://127.0.0.1:" + line;

    // No proxy of the user's may stand in between.
    setenv("no_proxy", "*", 1);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  ~LoopbackServer() {
    close(channel_);
    waitpid(process_, nullptr, 0);
  }

  uint16_t Port() const { return port_; }
  std::string Url(const std::string& path) const { return origin_ + path; }

 private:
  pid_t process_;
  int channel_;
  uint16_t port_;
  std::string origin_;
};

}  // namespace pimora::test
