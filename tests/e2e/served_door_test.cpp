// The installed ways to serve the door on a telnet port without socat: systemd's socket pair
// (kivo-door.socket with Accept=yes, kivo-door@.service with the socket as standard I/O) and
// the inetd line. systemd-socket-activate plays systemd or inetd: it listens on a free loopback
// port and starts the installed command for each connection, as the unit or the line names it.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/caller_line.h"
#include "support/child_process.h"
#include "support/installed_kit.h"

namespace kivo::testing {
namespace {

using namespace std::chrono_literals;
constexpr auto patience = 20s;

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// The value of the first "KEY=value" line of a unit file.
std::string unitSetting(const std::string& unit, const std::string& key) {
  std::istringstream in(unit);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return "";
}

// The installed unit pair's command for one connection.
std::vector<std::string> systemdCommand(const std::string& serve) {
  const std::string socket = readHostFile(serve + "/kivo-door.socket");
  const std::string service = readHostFile(serve + "/kivo-door@.service");
  EXPECT_EQ(unitSetting(socket, "Accept"), "yes");
  EXPECT_NE(unitSetting(socket, "ListenStream"), "");
  EXPECT_EQ(unitSetting(service, "StandardInput"), "socket");
  EXPECT_EQ(unitSetting(service, "StandardOutput"), "socket");
  return words(unitSetting(service, "ExecStart"));
}

// The inetd line: service, socket type, protocol, wait, user, program, its argument vector.
std::vector<std::string> inetdCommand(const std::string& serve) {
  std::istringstream in(readHostFile(serve + "/kivo-door.inetd"));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> fields = words(line);
    EXPECT_GE(fields.size(), 7u) << line;
    if (fields.size() < 7) return {};
    EXPECT_EQ(fields[1], "stream");
    EXPECT_EQ(fields[2], "tcp");
    EXPECT_EQ(fields[3], "nowait");
    // The program, then the arguments from argv[0] on: the program given as itself.
    std::vector<std::string> command = {fields[5]};
    command.insert(command.end(), fields.begin() + 7, fields.end());
    return command;
  }
  ADD_FAILURE() << "no inetd line";
  return {};
}

int freeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

CallerEnd call(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return CallerEnd();
  }
  return CallerEnd(fd);
}

// Reads the program's output until `needle` has shown up `times` times.
bool readUntilTimes(ChildProcess& program, const std::string& needle, int times) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    int seen = 0;
    for (std::size_t at = program.output().find(needle); at != std::string::npos;
         at = program.output().find(needle, at + 1))
      ++seen;
    if (seen >= times) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    program.readUntil(std::string(1, '\0'), 100ms);
  }
}

struct ServeCase {
  const char* name;
  std::vector<std::string> (*command)(const std::string& serve);
};

void PrintTo(const ServeCase& c, std::ostream* out) {
  *out << c.name;
}

class ServedDoor : public ::testing::TestWithParam<ServeCase> {};

TEST_P(ServedDoor, EachTelnetCallGetsTheDoorOnAFreshNode) {
  const InstalledKit& kit = installedKit();
  ASSERT_EQ(kit.error, "");
  const std::vector<std::string> command = GetParam().command(kit.prefix + "/share/kivo/serve");
  ASSERT_FALSE(command.empty());
  TempDirectory temporary;
  const int port = freeLoopbackPort();
  // Standard error, the activator's and the calls', on its standard output to read.
  std::string line =
      "exec systemd-socket-activate --accept --inetd -l 127.0.0.1:" + std::to_string(port) +
      " -E TMPDIR='" + temporary.path() + "'";
  for (const std::string& word : command) line += " '" + word + "'";
  ChildProcess activator({"/bin/sh", {"-c", line + " 2>&1"}, temporary.path(), {}});
  ASSERT_TRUE(activator.readUntil("Listening on", patience)) << activator.output();

  for (int n = 1; n <= 2; ++n) {
    CallerEnd caller = call(port);
    ASSERT_GE(caller.fd(), 0);
    ASSERT_TRUE(caller.readUntil("PReSS eNTeR", patience)) << caller.received();
    // The door speaks telnet on the caller's own connection: WILL ECHO.
    EXPECT_NE(caller.received().find("\xFF\xFB\x01"), std::string::npos);
    EXPECT_NE(caller.received().find("\x1b[8;18HRegular caller"), std::string::npos);
    caller.send(std::string("\r\0", 2));
    EXPECT_TRUE(caller.readToEnd(patience)) << caller.received();
    // The banner is the last the caller gets, with a line end: the caller's telnet says
    // "Connection closed" on a line of its own.
    const std::string seen = withoutTelnetCommands(caller.received());
    EXPECT_TRUE(seen.ends_with("[VEX] LuM GaUGeR! CoDeD By ZeNiTh\r\n"))
        << seen.substr(seen.size() - std::min<std::size_t>(seen.size(), 80));
    ASSERT_TRUE(readUntilTimes(activator, "call ended: exit code 0", n)) << activator.output();
    EXPECT_EQ(activator.output().find("rror"), std::string::npos) << activator.output();
    // Its node went with the call.
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path())) << "call " << n;
  }
}

// The unit pair as systemd reads it: no setting it rejects or does not know, and the port on
// this host only until the sysop opens it, as `make serve` listens.
TEST(ServedDoorUnits, SystemdTakesEverySettingAndTheyListenOnLoopback) {
  const InstalledKit& kit = installedKit();
  ASSERT_EQ(kit.error, "");
  const std::string serve = kit.prefix + "/share/kivo/serve";
  TempDirectory work;
  const std::string log = work.path() + "/verify.log";
  EXPECT_EQ(runCommand("systemd-analyze verify --man=no '" + serve + "/kivo-door.socket' '" +
                           serve + "/kivo-door@.service'",
                       log),
            0)
      << readHostFile(log);
  EXPECT_EQ(readHostFile(log), "");
  // With the drop-in that gives the calls one user to watch them by, as the README puts it.
  const std::string units = work.path() + "/units";
  std::filesystem::create_directories(units + "/kivo-door@.service.d");
  for (const char* unit : {"kivo-door.socket", "kivo-door@.service"})
    std::filesystem::copy_file(serve + "/" + unit, units + "/" + unit);
  std::filesystem::copy_file(serve + "/kivo-door-watch.conf",
                             units + "/kivo-door@.service.d/watch.conf");
  EXPECT_EQ(runCommand("cd '" + units + "' && SYSTEMD_UNIT_PATH='" + units +
                           ":' systemd-analyze verify --man=no kivo-door.socket kivo-door@.service",
                       log),
            0)
      << readHostFile(log);
  EXPECT_EQ(readHostFile(log), "");
  const std::string socket = readHostFile(serve + "/kivo-door.socket");
  EXPECT_EQ(unitSetting(socket, "ListenStream").rfind("127.0.0.1:", 0), 0u);
  // Failed calls do not pile up as failed instances.
  EXPECT_EQ(unitSetting(readHostFile(serve + "/kivo-door@.service"), "CollectMode"),
            "inactive-or-failed");
}

INSTANTIATE_TEST_SUITE_P(Ways, ServedDoor,
                         ::testing::Values(ServeCase{"SystemdSocketUnits", systemdCommand},
                                           ServeCase{"InetdLine", inetdCommand}),
                         [](const auto& param) { return std::string(param.param.name); });

// One call of the installed kivo-door-call as inetd starts it: the caller's connection its
// standard input, output and error, in a process group of its own as a service's processes
// are, its node under `temporary`.
class DoorCall {
 public:
  explicit DoorCall(const std::string& temporary) {
    const std::string program = installedKit().prefix + "/share/kivo/serve/kivo-door-call";
    const std::string tmpdir = "TMPDIR=" + temporary;
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      for (int fd = 0; fd <= 2; ++fd) dup2(line_.door, fd);
      char* const argv[] = {const_cast<char*>("kivo-door-call"), nullptr};
      char* const envp[] = {const_cast<char*>("PATH=/usr/local/bin:/usr/bin:/bin"),
                            const_cast<char*>(tmpdir.c_str()), nullptr};
      execve(program.c_str(), argv, envp);
      _exit(127);
    }
    setpgid(pid_, pid_);
    line_.closeDoorEnd();
  }
  ~DoorCall() {
    if (!status_) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  CallerEnd& caller() { return line_.caller; }
  // The call's wait status once it ended in time.
  std::optional<int> waitForEnd() {
    for (int tries = 0; tries < 2000 && !status_; ++tries) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_)
        status_ = status;
      else
        usleep(10000);
    }
    return status_;
  }

 private:
  SocketPair line_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Under inetd the caller's connection is standard error too: the caller gets the door's bytes
// and nothing of the call's own, its end line among them.
TEST(DoorCall, UnderInetdTheCallerGetsNothingButTheDoor) {
  ASSERT_EQ(installedKit().error, "");
  TempDirectory temporary;
  DoorCall call(temporary.path());
  ASSERT_TRUE(call.caller().readUntil("PReSS eNTeR", patience)) << call.caller().received();
  call.caller().send(std::string("\r\0", 2));
  EXPECT_TRUE(call.caller().readToEnd(patience));
  const std::optional<int> status = call.waitForEnd();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  const std::string received = withoutTelnetCommands(call.caller().received());
  const std::string last = "[VEX] LuM GaUGeR! CoDeD By ZeNiTh";
  const std::size_t end = received.rfind(last);
  ASSERT_NE(end, std::string::npos) << received;
  // The call's end line ("kivo-door-call: call ended: exit code 0") came after the door's last.
  EXPECT_EQ(received.find("kivo-door-call"), std::string::npos)
      << "after the door's last line: " << ::testing::PrintToString(received.substr(end));
  EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
}

// systemd's stop sends its signal to every process of the call; a signal may also reach the
// shell alone. Either way the door gets it and ends its own way, the call's node goes, the call
// ends by that signal, and the caller hears nothing of the call's own.
struct CallSignal {
  int signal;
  bool toTheGroup;
};

TEST(DoorCall, EverySignalEndsTheDoorAndTakesTheNodeAway) {
  ASSERT_EQ(installedKit().error, "");
  for (const CallSignal c :
       {CallSignal{SIGTERM, true}, CallSignal{SIGHUP, true}, CallSignal{SIGINT, true},
        CallSignal{SIGTERM, false}, CallSignal{SIGHUP, false}, CallSignal{SIGINT, false}}) {
    const std::string what =
        std::string(strsignal(c.signal)) + (c.toTheGroup ? " to the group" : " to the shell");
    TempDirectory temporary;
    DoorCall call(temporary.path());
    ASSERT_TRUE(call.caller().readUntil("PReSS eNTeR", patience))
        << what << call.caller().received();
    EXPECT_FALSE(std::filesystem::is_empty(temporary.path())) << what << ": the call's node";
    kill(c.toTheGroup ? -call.pid() : call.pid(), c.signal);
    EXPECT_TRUE(call.caller().readToEnd(patience)) << what << ": the door ended";
    const std::optional<int> status = call.waitForEnd();
    ASSERT_TRUE(status) << what;
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal) << what << " " << *status;
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path())) << what << ": no kivo-call.* left";
    EXPECT_EQ(call.caller().received().find("kivo-door-call"), std::string::npos) << what;
  }
}

}  // namespace
}  // namespace kivo::testing
