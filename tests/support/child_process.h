#pragma once
// Runs a built program of the project as a BBS would: its own working directory, its own
// environment, standard I/O on pipes. Tests use it for the real binaries.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kivo::testing {

class ChildProcess {
 public:
  struct Options {
    std::string program;
    std::vector<std::string> arguments;
    std::string workingDirectory;
    std::map<std::string, std::string> environment;  // added to a clean base environment
    int extraFd = -1;                                // inherited as file descriptor 3
    // Standard I/O on a pseudo-terminal that is the program's controlling terminal (its
    // /dev/tty), as when a sysop starts it in a terminal; stdinFd and stdoutFd are its master.
    bool terminal = false;
    // The largest file it may write, in bytes (RLIMIT_FSIZE), where a full disk is wanted.
    std::optional<std::uint64_t> fileSizeLimit = std::nullopt;
    // Standard error into this file; empty: the test's own standard error.
    std::string standardErrorFile{};
  };

  explicit ChildProcess(const Options& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  int stdinFd() const { return stdin_; }
  int stdoutFd() const { return stdout_; }
  void closeStdin();
  void closeStdout();

  // True once the program has a handler for the signal (read from /proc), so a signal sent
  // afterwards is the program's to handle.
  bool waitUntilHandling(int signal, std::chrono::milliseconds limit);
  void sendSignal(int signal);
  // The exit code, or nothing when it did not end in time (it is then killed).
  std::optional<int> waitForExit(std::chrono::milliseconds limit);
  // Reads what the program wrote to standard output until `needle` shows up or time runs out.
  bool readUntil(const std::string& needle, std::chrono::milliseconds limit);
  // Reads what the program writes until its side is closed or time runs out.
  void readUntilClosed(std::chrono::milliseconds limit);
  const std::string& output() const { return output_; }

 private:
  // One read of standard output into output_; closes it at its end.
  void readAvailable();

  pid_t pid_ = -1;
  int pidFd_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  bool reaped_ = false;
  std::string output_;
};

// A fresh directory under the system's temporary directory, removed at the end.
class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string readHostFile(const std::string& path);
// The lines of a text as a BBS writes its drop files: CR LF or LF ends each, a last line may
// lack it.
std::vector<std::string> dropFileLinesOf(const std::string& text);

// The user id of `nobody`, another user than the tests' (which run as root where they need it).
inline constexpr uid_t nobody = 65534;

// A child that listens at `path` as `nobody`, in a directory anybody may write, until killed;
// its pid once it listens, -1 when it could not.
pid_t listenAsNobody(const std::string& path);

}  // namespace kivo::testing
