/*
 * Starts a program in a forked child, its standard input and output on two pipes or one
 * pseudo-terminal, and waits on it against deadlines. The waits share one read routine that
 * gathers output in a buffer and closes the descriptor at the end of output. The exit status is
 * collected once, by a wait or by the destructor, which kills a child not yet reaped. Helpers for
 * temporary directories, file text and a listening socket stand beside it.
 */
#include "support/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace kivo::testing {

namespace {

// The descriptor turns readable when the process ends, so poll can wait for that with a time
// limit, which waitpid lacks.
int openPidFd(pid_t pid) {
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

int remainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // Never negative, since poll takes a negative timeout as no limit at all. Part milliseconds are
  // cut: 0.9 ms left counts as 0.
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

ChildProcess::ChildProcess(const Options& options) {
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  int master = -1;
  std::string slaveName;
  if (options.terminal) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::abort();
    slaveName = ptsname(master);
  } else if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    std::abort();
  }
  std::map<std::string, std::string> base = {
      {"PATH", "/usr/bin:/bin"}, {"HOME", "/tmp"}, {"TERM", options.terminal ? "xterm" : "dumb"}};
  // The caller's entries replace base ones of the same name; the test's own environment is not
  // passed on.
  for (const auto& [name, value] : options.environment) base[name] = value;
  std::vector<std::string> env;
  for (const auto& [name, value] : base) env.push_back(name + "=" + value);
  pid_ = fork();
  if (pid_ == 0) {
    if (options.terminal) {
      // Only a session leader without a controlling terminal gets one by opening it, so this must
      // precede the open.
      setsid();
      const int slave = open(slaveName.c_str(), O_RDWR);  // becomes the controlling terminal
      if (slave < 0) _exit(125);
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
    } else {
      // The copies made by dup2 lose close-on-exec, so the pipes' original descriptors vanish at
      // exec while 0 and 1 stay.
      dup2(in[0], 0);
      dup2(out[1], 1);
    }
    // Comes after the terminal setup, so the file wins over the terminal as standard error, and
    // before chdir, so a relative name counts from the test's directory.
    if (!options.standardErrorFile.empty()) {
      const int error = open(options.standardErrorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (error < 0) _exit(124);
      if (error != 2) {
        dup2(error, 2);
        close(error);
      }
    }
    if (options.extraFd >= 0) {
      dup2(options.extraFd, 3);
      fcntl(3, F_SETFD, 0);  // dup2 onto itself would keep close-on-exec
    }
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
      _exit(126);
    if (options.fileSizeLimit) {
      const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(options.program.c_str()));
    for (const auto& argument : options.arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    execve(options.program.c_str(), argv.data(), envp.data());
    // The codes 124 to 127 reach waitForExit like the program's own exit codes. _exit skips the
    // exit handlers and stdio buffers copied from the test.
    _exit(127);
  }
  if (options.terminal) {
    // A second descriptor of the same master, so that closeStdin and closeStdout each close their
    // own.
    stdin_ = dup(master);
    stdout_ = master;
  } else {
    close(in[0]);
    // While the test held this write end, reading the program's output would never reach its end.
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  pidFd_ = openPidFd(pid_);
}

ChildProcess::~ChildProcess() {
  if (!reaped_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (stdin_ >= 0) close(stdin_);
  if (stdout_ >= 0) close(stdout_);
  if (pidFd_ >= 0) close(pidFd_);
}

void ChildProcess::closeStdin() {
  if (stdin_ >= 0) close(stdin_);
  stdin_ = -1;
}

void ChildProcess::closeStdout() {
  if (stdout_ >= 0) close(stdout_);
  stdout_ = -1;
}

bool ChildProcess::waitUntilHandling(int signal, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The mask has signal 1 in its lowest bit: SIGTERM, 15, is bit 14, 0x4000.
  const unsigned long long bit = 1ULL << (signal - 1);
  for (;;) {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("SigCgt:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) & bit) != 0)
        return true;
    }
    if (remainingMs(deadline) == 0) return false;
    // Wakes early if the program ends instead.
    pollfd fd{pidFd_, POLLIN, 0};
    poll(&fd, 1, 5);
  }
}

void ChildProcess::sendSignal(int signal) {
  kill(pid_, signal);
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    // Checked before the deadline, so even a limit of 0 finds a program that has already ended.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      // As shells report it: a program ended by SIGKILL, 9, gives 137.
      return 128 + WTERMSIG(status);
    }
    // Keep draining the program's output so it never blocks on a full pipe.
    pollfd fds[2] = {{pidFd_, POLLIN, 0}, {stdout_, POLLIN, 0}};
    const int timeout = remainingMs(deadline);
    if (timeout == 0) return std::nullopt;
    // Once stdout_ is -1, poll skips that entry and leaves its revents 0.
    if (poll(fds, 2, timeout) > 0 && (fds[1].revents & (POLLIN | POLLHUP)) != 0) readAvailable();
  }
}

bool ChildProcess::readUntil(const std::string& needle, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Searches everything gathered so far, so a needle from earlier output matches without a read.
  while (output_.find(needle) == std::string::npos) {
    pollfd fd{stdout_, POLLIN, 0};
    if (stdout_ < 0 || poll(&fd, 1, remainingMs(deadline)) <= 0) return false;
    readAvailable();
  }
  return true;
}

void ChildProcess::readUntilClosed(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (stdout_ >= 0) {
    pollfd fd{stdout_, POLLIN, 0};
    if (poll(&fd, 1, remainingMs(deadline)) <= 0) return;
    readAvailable();
  }
}

void ChildProcess::readAvailable() {
  char buffer[4096];
  // Blocks when nothing is waiting, so callers poll first; beyond 4096 bytes the rest is left for
  // the next call.
  const ssize_t got = read(stdout_, buffer, sizeof buffer);
  if (got > 0) output_.append(buffer, static_cast<std::size_t>(got));
  // End of a pipe; a terminal's master reads EIO once the program's side is closed.
  if (got == 0 || (got < 0 && errno == EIO)) {
    close(stdout_);
    stdout_ = -1;
  }
}

TempDirectory::TempDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kivo-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

TempDirectory::~TempDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string readHostFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

pid_t listenAsNobody(const std::string& path) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    // The group goes first, because after setuid the process may no longer change it.
    if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(3);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(1);
    chmod(path.c_str(), 0777);
    if (listen(fd, 4) != 0 || write(ready[1], "r", 1) != 1) _exit(1);
    for (;;) pause();
  }
  // With this copy closed, a child that exits early makes the read below return 0 instead of
  // waiting forever.
  close(ready[1]);
  char byte = 0;
  const bool listening = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  return listening ? child : -1;
}

std::vector<std::string> dropFileLinesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // "a\r\n\r\nb" gives "a", an empty line and "b"; an empty text gives no lines.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

}  // namespace kivo::testing
