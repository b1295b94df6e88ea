// kivo-run: runs a Remote Access door from another BBS's drop file. It makes the node files
// from the drop file, starts the door in the node directory with the caller's link, and
// carries the door's results back into the drop file, ending with the door's exit code.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "nodefiles/drop_files.h"
#include "nodefiles/node_directory.h"

namespace {

constexpr const char* kUsage =
    R"(usage: kivo-run [--link SETTING] [--system PATH] DROPFILE NODEDIR [DOOR [ARGUMENT...]]
Turns the BBS's DOOR32.SYS, DOOR.SYS or CHAIN.TXT (known by its name) into the Remote Access
node files in NODEDIR as `ranode from` does, runs DOOR there (by default the vexlum beside
kivo-run) with the caller on the COM port the drop file names, then carries the minutes left
and the security level back into DROPFILE as `ranode back` does.
  --link SETTING   how the door reaches the caller, as KIVO_COMn takes it (default stdio):
                   stdio, stdio,telnet, fd:N,telnet ...; set as KIVO_COMn for the drop
                   file's port (a local session gets none). Given, the caller is on it:
                   the session is remote (COM1 when the drop file names no port) even
                   where the drop file says local
  --system PATH    DOS path of NODEDIR for a new CONFIG.RA (as ranode from --system)
  --help           this text
  --version        the version
The door is started directly (no shell) with kivo-run's standard input, output and error
and its environment. Nothing of kivo-run's own goes to standard output.
NODEDIR must be kivo-run's user's (or root's) and writable by nobody else; one it makes is its
user's alone, and no node file is more open than DROPFILE.
Exit codes: the door's own; 128+N when signal N ended it; 125 kivo-run failed (bad arguments,
a drop file it cannot read, a node it refuses or cannot write, results it cannot carry back);
126 the door cannot be started; 127 no such door.
)";

constexpr int kOwnFailure = 125;
constexpr int kCannotStart = 126;
constexpr int kNoSuchDoor = 127;

volatile sig_atomic_t doorPid = 0;

// A request to end while the door runs is the door's: kivo-run stays to carry its results back.
void passOn(int signal) {
  if (doorPid > 0) kill(doorPid, signal);
}

constexpr int kPassedSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

struct Arguments {
  std::string link = "stdio";
  bool linkGiven = false;
  std::string systemPath;
  std::string dropFile;
  std::string nodeDirectory;
  std::vector<std::string> door;  // program and its arguments
};

// The vexlum installed beside this program, else the one along $PATH.
std::string defaultDoor() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const auto beside = self.parent_path() / "vexlum";
    if (access(beside.c_str(), X_OK) == 0) return beside.string();
  }
  return "vexlum";
}

std::optional<Arguments> parse(int argc, char** argv) {
  Arguments a;
  std::vector<std::string> positional;
  int i = 1;
  for (; i < argc && positional.size() < 2; ++i) {
    const std::string arg = argv[i];
    if (positional.empty() && arg.rfind("--", 0) == 0) {
      const std::size_t eq = arg.find('=');
      const std::string name = arg.substr(0, eq);
      std::string* target = name == "--link"     ? &a.link
                            : name == "--system" ? &a.systemPath
                                                 : nullptr;
      if (target == nullptr) {
        std::cerr << "kivo-run: unknown option " << arg << "\n";
        return std::nullopt;
      }
      a.linkGiven = a.linkGiven || target == &a.link;
      if (eq != std::string::npos) {
        *target = arg.substr(eq + 1);
      } else if (i + 1 < argc) {
        *target = argv[++i];
      } else {
        std::cerr << "kivo-run: " << name << " needs a value\n";
        return std::nullopt;
      }
      continue;
    }
    positional.push_back(arg);
  }
  if (positional.size() < 2) {
    std::cerr << "kivo-run: DROPFILE and NODEDIR are needed (kivo-run --help)\n";
    return std::nullopt;
  }
  a.dropFile = positional[0];
  a.nodeDirectory = positional[1];
  for (; i < argc; ++i) a.door.emplace_back(argv[i]);
  if (a.door.empty()) a.door.push_back(defaultDoor());
  // A path is the caller's, from where kivo-run was started, not from the node directory.
  if (a.door[0].find('/') != std::string::npos)
    a.door[0] = std::filesystem::absolute(a.door[0]).string();
  return a;
}

// What the child reports through its close-on-exec pipe when it could not become the door.
struct StartFailure {
  int stage = 0;  // 1 entering the node directory, 2 starting the program
  int error = 0;
};

// The dispositions and mask kivo-run was started with, which the door gets as they were.
struct StartedWith {
  struct sigaction actions[std::size(kPassedSignals)];
  sigset_t mask;
};

[[noreturn]] void becomeDoor(const Arguments& a, int node, const std::string& linkVariable,
                             int report, const StartedWith& startedWith) {
  for (std::size_t i = 0; i < std::size(kPassedSignals); ++i)
    sigaction(kPassedSignals[i], &startedWith.actions[i], nullptr);
  sigprocmask(SIG_SETMASK, &startedWith.mask, nullptr);
  StartFailure failure;
  // The directory made and checked, whatever its path names by now.
  if (fchdir(node) != 0) {
    failure = {1, errno};
  } else {
    if (!linkVariable.empty()) setenv(linkVariable.c_str(), a.link.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& arg : a.door) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // A bare name is looked for along $PATH, as a shell would; a path is taken as it is.
    if (a.door[0].find('/') == std::string::npos)
      execvp(argv[0], argv.data());
    else
      execv(argv[0], argv.data());
    failure = {2, errno};
  }
  [[maybe_unused]] const ssize_t written = write(report, &failure, sizeof failure);
  _exit(kNoSuchDoor);
}

struct DoorRun {
  bool ran = false;  // false: it never started, and the code is kivo-run's
  int code = kOwnFailure;
};

// Starts the door and waits for it; its exit code in the shell's manner.
DoorRun runDoor(const Arguments& a, int node, const std::string& linkVariable) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    std::cerr << "kivo-run: " << std::strerror(errno) << "\n";
    return {};
  }
  struct sigaction action {};
  action.sa_handler = passOn;
  sigemptyset(&action.sa_mask);
  // Held until the door's pid is known, so that none is lost in between.
  StartedWith before;
  sigset_t passed;
  sigemptyset(&passed);
  for (std::size_t i = 0; i < std::size(kPassedSignals); ++i) {
    sigaction(kPassedSignals[i], &action, &before.actions[i]);
    sigaddset(&passed, kPassedSignals[i]);
  }
  sigprocmask(SIG_BLOCK, &passed, &before.mask);
  const pid_t pid = fork();
  if (pid < 0) {
    sigprocmask(SIG_SETMASK, &before.mask, nullptr);
    std::cerr << "kivo-run: cannot start a process: " << std::strerror(errno) << "\n";
    return {};
  }
  if (pid == 0) {
    close(report[0]);
    becomeDoor(a, node, linkVariable, report[1], before);
  }
  doorPid = pid;
  sigprocmask(SIG_SETMASK, &before.mask, nullptr);
  close(report[1]);
  StartFailure failure;
  ssize_t got;
  do {
    got = read(report[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  doorPid = 0;
  if (got == static_cast<ssize_t>(sizeof failure)) {
    if (failure.stage == 1) {
      std::cerr << "kivo-run: cannot enter " << a.nodeDirectory << ": "
                << std::strerror(failure.error) << "\n";
      return {};
    }
    std::cerr << "kivo-run: cannot start " << a.door[0] << ": " << std::strerror(failure.error)
              << "\n";
    return {false, failure.error == ENOENT ? kNoSuchDoor : kCannotStart};
  }
  if (WIFSIGNALED(status)) return {true, 128 + WTERMSIG(status)};
  return {true, WEXITSTATUS(status)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "help")) {
    std::cout << kUsage;
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::cout << "kivo-run (kivo) " KIVO_VERSION "\n";
    return 0;
  }
  const auto arguments = parse(argc, argv);
  if (!arguments) return kOwnFailure;
  const Arguments& a = *arguments;
  const auto format = kivo::nodefiles::dropFormatForFile(a.dropFile);
  // A DORINFO1.DEF is what the node gets, never what it is made from.
  if (!format || *format == kivo::nodefiles::DropFormat::dorInfo) {
    std::cerr << "kivo-run: not DOOR32.SYS, DOOR.SYS or CHAIN.TXT: " << a.dropFile << "\n";
    return kOwnFailure;
  }
  std::optional<kivo::nodefiles::NodeDirectory> node;
  std::string linkVariable;
  try {
    using kivo::nodefiles::CallerLink;
    auto made = kivo::nodefiles::nodeFromDropFile(
        *format, a.dropFile, a.nodeDirectory, a.systemPath,
        a.linkGiven ? CallerLink::given : CallerLink::asTheDropFileSays);
    if (made.caller.comPort >= 1 && made.caller.comPort <= 8)
      linkVariable = "KIVO_COM" + std::to_string(made.caller.comPort);
    node.emplace(std::move(made.directory));
  } catch (const std::exception& error) {
    std::cerr << "kivo-run: " << error.what() << "\n";
    return kOwnFailure;
  }
  const DoorRun run = runDoor(a, node->fd(), linkVariable);
  // A door that never ran changed nothing to carry back.
  if (!run.ran) return run.code;
  try {
    kivo::nodefiles::backIntoDropFile(*format, *node, a.dropFile);
  } catch (const std::exception& error) {
    std::cerr << "kivo-run: " << error.what() << "\n";
    return kOwnFailure;
  }
  return run.code;
}
