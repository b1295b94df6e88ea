/*
 * Finds a program's host file, runs it and waits for it to end. run resolves the path before it
 * touches the terminal, so a missing program causes no screen change. The child reports a failed
 * exec through a pipe that a successful exec closes, which is how run tells the two apart.
 * Afterwards the old key signals come back, the file system is told that directories may have
 * changed, and the terminal is taken back last.
 */
#include "platform/host/host_processes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/dos_error.h"
#include "platform/host/host_files.h"
#include "platform/host/host_terminal.h"

namespace kivo::platform::host {

namespace {

bool isRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Used for the PATH search alone. A file named directly need only be regular; without execute
// permission its exec fails and run returns access denied.
bool isExecutableFile(const std::string& path) {
  return isRegularFile(path) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> searchPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string directories = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  for (;;) {
    // At the last entry end is npos; end - start then reaches past the text and substr clips it.
    const std::size_t end = directories.find(':', start);
    // An empty entry is the current directory; built in one expression, which also keeps
    // GCC 12's false memcpy-overlap warning of the optimised build away.
    const std::string entry = directories.substr(start, end - start);
    const std::string candidate = (entry.empty() ? std::string(".") : entry) + "/" + name;
    if (isExecutableFile(candidate)) return candidate;
    if (end == std::string::npos) return std::nullopt;
    start = end + 1;
  }
}

int dosErrorOfExec(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return dos::accessDenied;
    case ENOMEM:
    case E2BIG:
      return 8;  // not enough memory
    case ENOEXEC:
      return 11;  // invalid format
    default:
      return dos::fileNotFound;
  }
}

// The interrupt and quit keys of the terminal are the child's while the door waits for it.
class KeySignalsIgnored {
 public:
  // Runs before the fork, so there is no moment when an interrupt key meant for the child could
  // reach the door.
  KeySignalsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &interrupt_);
    ::sigaction(SIGQUIT, &ignore, &quit_);
  }
  ~KeySignalsIgnored() {
    ::sigaction(SIGINT, &interrupt_, nullptr);
    ::sigaction(SIGQUIT, &quit_, nullptr);
  }
  KeySignalsIgnored(const KeySignalsIgnored&) = delete;
  KeySignalsIgnored& operator=(const KeySignalsIgnored&) = delete;

 private:
  struct sigaction interrupt_ {
  }, quit_{};
};

// Only async-signal-safe calls between fork and exec: the door may have threads of its own.
[[noreturn]] void becomeChild(const char* path, char* const* argv, int reportFd) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  // exec keeps ignored signals ignored, and the door ignores several of these; without the reset
  // the child would, for example, not die on a broken pipe.
  for (const int signal : {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ, SIGHUP, SIGTERM, SIGCHLD})
    ::sigaction(signal, &standard, nullptr);
  // A mask of blocked signals also survives exec.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execv(path, argv);
  const int error = errno;
  [[maybe_unused]] const ssize_t written = ::write(reportFd, &error, sizeof error);
  ::_exit(127);
}

}  // namespace

std::optional<std::string> hostProgramPath(const Text& program, HostFileSystem& files) {
  const std::string name = program.str();
  if (name.empty()) return std::nullopt;
  if (name.front() == '/') return isRegularFile(name) ? std::optional(name) : std::nullopt;
  if (name.find('\\') != std::string::npos || name.find(':') != std::string::npos) {
    const auto host = files.hostPathOf(program);
    return host && isRegularFile(*host) ? host : std::nullopt;
  }
  // A name without a drive or backslash goes on to PATH only when no regular file answers to it
  // here.
  if (const auto here = files.hostPathOf(program); here && isRegularFile(*here)) {
    // A bare name found here is run from here, as DOS would; exec needs a path for that.
    return here->find('/') == std::string::npos ? "./" + *here : *here;
  }
  return searchPath(name);
}

Text HostProcessRunner::commandInterpreter() {
  const char* shell = std::getenv("SHELL");
  return shell != nullptr && *shell != 0 ? Text(shell) : Text("/bin/sh");
}

int HostProcessRunner::run(const Text& program, const std::vector<Text>& arguments) {
  const auto path = hostProgramPath(program, files_);
  if (!path) return dos::fileNotFound;

  std::vector<std::string> words;
  words.push_back(program.str());
  for (const Text& argument : arguments) words.push_back(argument.str());
  std::vector<char*> argv;
  // These pointers aim into words, which must not grow or change until the fork.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return 8;

  if (terminal_ != nullptr) terminal_->suspend();
  int result = dos::ok;
  {
    const KeySignalsIgnored keys;
    const pid_t child = ::fork();
    if (child == 0) becomeChild(path->c_str(), argv.data(), report[1]);
    ::close(report[1]);
    if (child < 0) {
      result = 8;
    } else {
      int error = 0;
      ssize_t got = 0;
      // Ends with 0 bytes when exec closes the child's write end, leaving the result ok; a failed
      // exec sends its errno instead. The door's own write end had to be closed first, or this
      // read would never end.
      do {
        got = ::read(report[0], &error, sizeof error);
      } while (got < 0 && errno == EINTR);
      if (got == static_cast<ssize_t>(sizeof error)) result = dosErrorOfExec(error);
      // Waiting reaps the child. Its exit status is not looked at: a program that started counts
      // as ok whatever it returned.
      int status = 0;
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }
    ::close(report[0]);
  }
  files_.directoriesMayHaveChanged();
  if (terminal_ != nullptr) terminal_->resume();
  return result;
}

}  // namespace kivo::platform::host
