// kivo-watch: the sysop's view of a headless node. Lists the doors that can be watched under
// KIVO_WATCH's directory, attaches to one, shows its local screen with the door's own
// presenter and sends the sysop's keys to it. Ctrl-] detaches and never reaches the door.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/host_terminal.h"
#include "platform/host/host_waiter.h"
#include "platform/host/watch_client.h"
#include "platform/text_screen.h"

namespace {

using namespace kivo::platform;
using namespace kivo::platform::host;

constexpr std::uint8_t detachKey = 0x1D;  // Ctrl-]
constexpr int helloWaitMilliseconds = 500;
constexpr int helloTries = 4;
constexpr std::int64_t idleWaitNanoseconds = 1'000'000'000;

// Asked for, the usage goes to standard output and is no error; after bad arguments it is one.
int usage(bool asked = false) {
  std::fputs(
      "usage: kivo-watch [-d DIR]            list the nodes that can be watched\n"
      "       kivo-watch [-d DIR] NODE       watch a node: its number, its name in DIR\n"
      "                                      (node1, kivo-PID-XXXXXXXX.sock) or a socket's path\n"
      "       kivo-watch --help | --version  this text, or the version\n"
      "DIR is KIVO_WATCH's directory unless given. Ctrl-] detaches. Only a door running as\n"
      "you or as root is watched.\n",
      asked ? stdout : stderr);
  return asked ? 0 : 2;
}

bool allDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string socketPathOf(const std::string& directory, const std::string& node) {
  if (node.find('/') != std::string::npos) return node;
  if (allDigits(node)) return directory + "/node" + node;
  return directory + "/" + node;
}

int listNodes(const std::string& directory) {
  DIR* folder = opendir(directory.c_str());
  if (folder == nullptr) {
    std::perror(("kivo-watch: " + directory).c_str());
    return 1;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name.starts_with("kivo-") && name.ends_with(".sock")) names.push_back(name);
  }
  closedir(folder);
  std::sort(names.begin(), names.end());
  int listed = 0;
  for (const std::string& name : names) {
    std::string error;
    auto client = WatchClient::connect(directory + "/" + name, error);
    // A door that ended without cleaning up, or a socket of somebody else's: not listed.
    if (!client) continue;
    // A door says hello at once; a socket that keeps silent is not waited for any longer.
    for (int tries = 0; tries < helloTries && !client->hello(); ++tries)
      if (!client->waitAndUpdate(helloWaitMilliseconds)) break;
    if (!client->hello()) continue;
    const auto& hello = *client->hello();
    const std::string node =
        hello.nodeNumber > 0 ? "node" + std::to_string(hello.nodeNumber) : "node ?";
    std::printf("%-8s %-22s pid %-8u %s\n", node.c_str(), name.c_str(), hello.pid,
                hello.nodeDirectory.c_str());
    ++listed;
  }
  if (listed == 0) std::printf("No node can be watched in %s.\n", directory.c_str());
  return 0;
}

int watchNode(const std::string& path) {
  std::string error;
  auto client = WatchClient::connect(path, error);
  if (!client) {
    std::fprintf(stderr, "kivo-watch: %s\n", error.c_str());
    return 1;
  }
  TextScreen mirror;
  HostWaiter waiter;
  HostTerminal terminal(mirror, &waiter, nullptr);
  if (!terminal.presenting()) {
    std::fputs("kivo-watch: it needs a terminal to show the node on\n", stderr);
    return 1;
  }
  waiter.addWakeSource(client->fd());  // read after each wait
  bool doorEnded = false;
  bool scanCodeNext = false;
  std::size_t shownFrames = 0;
  for (;;) {
    if (!client->update()) {
      doorEnded = true;
      break;
    }
    if (client->framesApplied() != shownFrames) {
      shownFrames = client->framesApplied();
      applyImage(client->screen(), mirror);
    }
    std::vector<std::uint8_t> keys;
    bool detach = false;
    while (!detach && terminal.keyPressed()) {
      const std::uint8_t key = terminal.readKey();
      if (scanCodeNext) {
        scanCodeNext = false;
      } else if (key == 0) {
        scanCodeNext = true;
      } else if (key == detachKey) {
        detach = true;
        break;
      }
      keys.push_back(key);
    }
    if (!keys.empty() && !client->sendKeys(keys)) {
      doorEnded = true;
      break;
    }
    if (detach) break;
    waiter.beforeBlocking();
    waiter.waitUntil(HostWaiter::monotonicNanoseconds() + idleWaitNanoseconds);
  }
  terminal.shutdown();
  std::printf(doorEnded ? "kivo-watch: the door has ended.\n" : "kivo-watch: detached.\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h"))
    return usage(true);
  if (arguments.size() == 1 && arguments[0] == "--version") {
    std::puts("kivo-watch (kivo) " KIVO_VERSION);
    return 0;
  }
  const char* setting = std::getenv("KIVO_WATCH");
  std::string directory = setting != nullptr ? setting : "";
  if (arguments.size() >= 2 && arguments[0] == "-d") {
    directory = arguments[1];
    arguments.erase(arguments.begin(), arguments.begin() + 2);
  }
  if (arguments.size() > 1 || (!arguments.empty() && arguments[0].starts_with("-"))) return usage();
  if (arguments.empty()) {
    if (directory.empty()) return usage();
    return listNodes(directory);
  }
  if (directory.empty() && arguments[0].find('/') == std::string::npos) return usage();
  return watchNode(socketPathOf(directory, arguments[0]));
}
