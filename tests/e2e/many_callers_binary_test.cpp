// The built door under load: fifty nodes of one system at once, and callers who send floods
// of bytes, telnet commands, subnegotiations longer than telnet's buffer, endless escape
// sequences, nothing, or never read (even the answers to their own negotiations).

#include <signal.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "session/exit_info_record.h"
#include "session/ra_records.h"
#include "support/host_node.h"

namespace kivo::testing {
namespace {

using namespace std::chrono_literals;

const std::string startLine = "-=\xF0\xFE VEX LUM GAUGER \xFE\xF0=- eXeCuTeD! Code by ZeNiTh";

std::vector<std::string> logLines(const std::string& log) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t end = log.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(log.substr(at));
      break;
    }
    lines.push_back(log.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Resident memory of a running process in KB (0 when it is gone).
long residentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

TEST(ManyNodes, FiftyDoorsAtOnceOnOneSystemAllEndNormally) {
  constexpr int nodes = 50;
  HostNode system;
  std::vector<std::unique_ptr<HostNode>> node;
  std::string userOn;
  for (int n = 1; n <= nodes; ++n) {
    nodefiles::NodeOptions o = HostNode::remoteCaller();
    o.userName = "Caller " + std::to_string(n);
    node.push_back(std::make_unique<HostNode>(system, o, n));
    // Each node's caller in the system's USERON.BBS, on the record of its line.
    const auto& own = node.back()->files["USERON.BBS"];
    const std::size_t at = static_cast<std::size_t>(n - 1) * UserOnRecord::size;
    userOn.append(own.begin() + static_cast<std::ptrdiff_t>(at),
                  own.begin() + static_cast<std::ptrdiff_t>(at + UserOnRecord::size));
  }
  for (int n = 1; n <= nodes; ++n) node[static_cast<std::size_t>(n - 1)]->write(n == 1);
  std::ofstream(system.systemDir() + "/USERON.BBS", std::ios::binary) << userOn;

  std::vector<std::unique_ptr<RemoteCaller>> callers;
  std::vector<std::unique_ptr<ChildProcess>> doors;
  const auto started = std::chrono::steady_clock::now();
  for (int n = 0; n < nodes; ++n) {
    callers.push_back(std::make_unique<RemoteCaller>());
    doors.push_back(std::make_unique<ChildProcess>(
        node[static_cast<std::size_t>(n)]->doorOptions(callers.back()->doorsEnd())));
    callers.back()->releaseDoorsEnd();
  }
  // Every caller presses Enter once its prompt shows; all at once, each on its own thread.
  std::vector<std::thread> threads;
  std::atomic<int> prompted{0};
  for (int n = 0; n < nodes; ++n) {
    threads.emplace_back([&, n] {
      if (callers[static_cast<std::size_t>(n)]->readUntil("PReSS eNTeR", 60s)) {
        ++prompted;
        callers[static_cast<std::size_t>(n)]->send("\r");
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(prompted.load(), nodes);
  for (int n = 0; n < nodes; ++n)
    EXPECT_EQ(doors[static_cast<std::size_t>(n)]->waitForExit(60s), 0) << n + 1;
  EXPECT_LT(std::chrono::steady_clock::now() - started, 120s);

  EXPECT_EQ(system.systemFile("USERON.BBS"), userOn);
  // One whole start line per node, each with its own node tag.
  const std::regex whole(
      "> \\d\\d-[A-Za-z]{3} \\d\\d:\\d\\d:\\d\\d RA(\\d\\d) " +
      std::regex_replace(startLine, std::regex("[\\^$.|?*+()\\[\\]{}\\\\]"), "\\$&"));
  std::set<int> tagged;
  const auto lines = logLines(system.systemFile("RA.LOG"));
  for (const std::string& line : lines) {
    std::smatch match;
    if (!std::regex_match(line, match, whole)) {
      ADD_FAILURE() << "not a whole start line: " << line;
      continue;
    }
    tagged.insert(std::stoi(match[1]));
  }
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(nodes));
  EXPECT_EQ(tagged.size(), static_cast<std::size_t>(nodes));
  for (int n = 1; n <= nodes; ++n) {
    EXPECT_FALSE(system.systemHas("USERDOES." + std::to_string(n))) << n;
    const std::string exitInfo = node[static_cast<std::size_t>(n - 1)]->nodeFile("EXITINFO.BBS");
    EXPECT_EQ(exitInfo.size(), ExitInfoRecord::size);
    if (exitInfo.size() > 1310) {
      EXPECT_EQ(exitInfo[1310], ':') << n;
    }
  }
}

// How much a flood may be: KIVO_HOSTILE_BYTES for the long run by hand, 1 MB in the suite.
std::size_t floodSize() {
  const char* set = std::getenv("KIVO_HOSTILE_BYTES");
  return set != nullptr ? std::strtoull(set, nullptr, 10) : std::size_t{1} << 20;
}

struct Hostile {
  const char* name;
  bool telnet;
  std::string (*bytes)(std::size_t size);
  bool readsOutput;
  bool endsPrompt = false;  // a key the prompt ends on is among the bytes
};

void PrintTo(const Hostile& c, std::ostream* out) {
  *out << c.name;
}

std::string randomBytes(std::size_t size) {
  std::mt19937 random(10);
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  return bytes;
}
std::string telnetCommands(std::size_t size) {
  // NOP, DO and WILL of every option, and subnegotiations: none of it is the caller's keys.
  std::string bytes;
  for (unsigned n = 0; bytes.size() < size; ++n) {
    const char option = static_cast<char>(n & 0xFF);
    bytes += {'\xFF', '\xF1', '\xFF', '\xFD', option, '\xFF', '\xFB', option};
    bytes += {'\xFF', '\xFA', option, 'x', 'y', '\xFF', '\xF0'};
  }
  return bytes;
}
std::string longSubnegotiations(std::size_t size) {
  // Each longer than libtelnet's buffer, and full of Enters that are no key.
  std::string bytes;
  while (bytes.size() < size) {
    bytes += {'\xFF', '\xFA', '\x18'};
    bytes += std::string(17'000, '\r');
    bytes += {'\xFF', '\xF0'};
  }
  return bytes;
}
std::string unreadNegotiations(std::size_t size) {
  // Each asks for an answer; the caller reads none. Far more than the door may hold.
  std::string bytes;
  while (bytes.size() < std::max(size, std::size_t{64} << 20)) bytes += {'\xFF', '\xFD', '\x99'};
  return bytes;
}
std::string escapeSequences(std::size_t size) {
  std::string bytes;
  while (bytes.size() < size) bytes += "\x1b[";
  return bytes;
}
std::string nothingAtAll(std::size_t) {
  return {};
}

const Hostile hostileCallers[] = {
    {"RandomBytes", false, randomBytes, true, true},
    {"TelnetCommands", true, telnetCommands, true},
    {"EndlessEscapeSequences", false, escapeSequences, true, true},
    {"NothingAtAll", false, nothingAtAll, true},
    {"ReadsNothing", false, nothingAtAll, false},
    {"LongSubnegotiations", true, longSubnegotiations, true},
    {"NegotiatesAndReadsNothing", true, unreadNegotiations, false},
};

class HostileCaller : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileCaller, TheDoorStaysBoundedAndEndsByTheSessionsRules) {
  const Hostile& hostile = GetParam();
  HostNode node;
  node.write();
  RemoteCaller caller;
  if (!hostile.readsOutput) {
    // The least buffering the line allows, so that the unread output backs up into the door.
    const int least = 1;
    setsockopt(caller.doorsEnd(), SOL_SOCKET, SO_SNDBUF, &least, sizeof least);
    setsockopt(caller.fd(), SOL_SOCKET, SO_RCVBUF, &least, sizeof least);
  }
  ChildProcess door(node.doorOptions(caller.doorsEnd(),
                                     {{"KIVO_COM1", hostile.telnet ? "fd:3,telnet" : "fd:3"}}));
  caller.releaseDoorsEnd();
  ASSERT_TRUE(caller.readUntil("PReSS eNTeR", 20s)) << caller.received();
  const long baseline = residentKb(door.pid());

  std::atomic<bool> sent{false};
  std::atomic<std::size_t> taken{0};
  std::thread writer([&] {
    const std::string flood = hostile.bytes(floodSize());
    constexpr std::size_t chunk = 64 * 1024;
    for (std::size_t at = 0; at < flood.size(); at += chunk) {
      if (!caller.send(flood.substr(at, chunk))) break;
      taken = at + chunk;
    }
    sent = true;
  });
  std::atomic<bool> stopReading{false};
  std::thread reader([&] {
    while (hostile.readsOutput && !stopReading && caller.readUntil("\x01never\x02", 200ms)) {
    }
  });
  // A silent caller or one who reads nothing is watched for a while; a flood until it is out
  // or the door has stopped taking it.
  long peak = baseline;
  const auto until = std::chrono::steady_clock::now() + 4s;
  auto lastTaken = std::chrono::steady_clock::now();
  std::size_t takenBefore = 0;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (taken != takenBefore) {
      takenBefore = taken;
      lastTaken = now;
    }
    if (now >= until && (sent || now - lastTaken > 2s)) break;
    peak = std::max(peak, residentKb(door.pid()));
    if (residentKb(door.pid()) == 0) break;
    std::this_thread::sleep_for(50ms);
  }
  // Whoever is still connected then hangs up, ending a flood the door stopped taking.
  shutdown(caller.fd(), SHUT_RDWR);
  stopReading = true;
  writer.join();
  reader.join();
  caller.hangUp();
  EXPECT_EQ(door.waitForExit(30s), 0);
  EXPECT_LT(peak - baseline, 16 * 1024) << "KB more than at the prompt";

  const std::string exitInfo = node.nodeFile("EXITINFO.BBS");
  ASSERT_EQ(exitInfo.size(), ExitInfoRecord::size);
  EXPECT_EQ(exitInfo[1307], 5);  // the exit time, HH:MM, written back
  EXPECT_EQ(exitInfo[1310], ':');
  const auto lines = logLines(node.systemFile("RA.LOG"));
  ASSERT_FALSE(lines.empty());
  const std::string& last = lines.back();
  // A flood holding a key the prompt ends on (Enter, Esc) may end it; any other caller ends
  // with the line.
  if (hostile.endsPrompt)
    EXPECT_TRUE(last.ends_with(startLine) || last.ends_with("Carrier lost.")) << last;
  else
    EXPECT_TRUE(last.ends_with("Carrier lost.")) << last << " (of " << lines.size() << ")";
  EXPECT_FALSE(node.systemHas("USERDOES.1"));
}

INSTANTIATE_TEST_SUITE_P(Binary, HostileCaller, ::testing::ValuesIn(hostileCallers),
                         [](const auto& hostile) { return std::string(hostile.param.name); });

}  // namespace
}  // namespace kivo::testing
