#pragma once
// A Remote Access node on the host for the built door: drive C: is a fresh directory with the
// system directory C:\RA and a node directory, the node's files from the node builder, and a
// remote caller on a socket pair that the door reaches as COM1 (KIVO_COM1=fd:3).

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "nodefiles/node_builder.h"
#include "support/child_process.h"

namespace kivo::testing {

// The caller's end of the line.
class RemoteCaller {
 public:
  RemoteCaller() {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
      mine_ = pair[0];
      doors_ = pair[1];
    }
  }
  ~RemoteCaller() {
    hangUp();
    releaseDoorsEnd();
  }
  RemoteCaller(const RemoteCaller&) = delete;
  RemoteCaller& operator=(const RemoteCaller&) = delete;

  int doorsEnd() const { return doors_; }
  // Once the door has its own copy, the test keeps none, so that the door's close is the end.
  void releaseDoorsEnd() {
    if (doors_ >= 0) ::close(doors_);
    doors_ = -1;
  }
  void hangUp() {
    if (mine_ >= 0) ::close(mine_);
    mine_ = -1;
  }
  bool send(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
      // A door that has ended closes the line: that is an answer, not a signal to the test.
      const ssize_t n = ::send(mine_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<std::size_t>(n);
    }
    return true;
  }
  // Reads until `needle` has arrived (true) or the time is up or the line closed (false).
  bool readUntil(const std::string& needle, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (received_.find(needle) == std::string::npos) {
      if (!readSome(end)) return false;
    }
    return true;
  }
  // Reads until the door closes its end; false when the time ran out first.
  bool readToEnd(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (readSome(end)) {
    }
    return closed_;
  }
  const std::string& received() const { return received_; }
  int fd() const { return mine_; }

 private:
  bool readSome(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{mine_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(mine_, buffer, sizeof buffer);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    received_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  int mine_ = -1;
  int doors_ = -1;
  bool closed_ = false;
  std::string received_;
};

class HostNode {
 public:
  explicit HostNode(nodefiles::NodeOptions options = remoteCaller(), int node = 1)
      : options_(std::move(options)) {
    options_.nodeNumber = static_cast<std::uint8_t>(node);
    nodeDir_ = root_.path() + "/NODE" + std::to_string(node);
    std::filesystem::create_directories(systemDir());
    files = nodefiles::buildNode(options_);
  }
  // A caller at 19200 bps on COM1, the system in C:\RA.
  static nodefiles::NodeOptions remoteCaller() {
    nodefiles::NodeOptions o;
    o.baudRate = 19200;
    o.comPort = 1;
    o.systemPath = "C:\\RA\\";
    return o;
  }
  // Shares another node's drive C: (its system directory, log and USERON.BBS).
  HostNode(const HostNode& system, nodefiles::NodeOptions options, int node)
      : options_(std::move(options)), shared_(&system) {
    options_.nodeNumber = static_cast<std::uint8_t>(node);
    nodeDir_ = system.drive() + "/NODE" + std::to_string(node);
    files = nodefiles::buildNode(options_);
  }

  // Writes the node's files into its node directory; the system's into C:\RA unless shared.
  void write(bool systemFiles = true) {
    nodefiles::writeNode(files, nodeDir_);
    if (systemFiles) nodefiles::writeNode(files, systemDir());
  }
  ChildProcess::Options doorOptions(int callerFd,
                                    std::map<std::string, std::string> extra = {}) const {
    std::map<std::string, std::string> env = {{"KIVO_SCREEN", "none"},
                                              {"KIVO_DRIVE_C", drive()},
                                              {"KIVO_SCREEN_DUMP", nodeDir_ + "/screen.txt"}};
    if (callerFd >= 0) env["KIVO_COM1"] = "fd:3";
    for (auto& [k, v] : extra) env[k] = v;
    return {VEXLUM_BINARY, {}, nodeDir_, env, callerFd};
  }
  const std::string& drive() const { return shared_ ? shared_->drive() : root_.path(); }
  std::string systemDir() const { return drive() + "/RA"; }
  const std::string& nodeDir() const { return nodeDir_; }
  std::string nodeFile(const std::string& name) const {
    return readHostFile(nodeDir_ + "/" + name);
  }
  std::string systemFile(const std::string& name) const {
    return readHostFile(systemDir() + "/" + name);
  }
  std::string screen() const { return readHostFile(nodeDir_ + "/screen.txt"); }
  // Whether a file of that name (in any case) is in the system directory.
  bool systemHas(const std::string& name) const {
    for (const auto& entry : std::filesystem::directory_iterator(systemDir())) {
      std::string found = entry.path().filename().string();
      if (found.size() != name.size()) continue;
      bool same = true;
      for (std::size_t i = 0; i < name.size(); ++i)
        same = same && std::toupper(static_cast<unsigned char>(found[i])) ==
                           std::toupper(static_cast<unsigned char>(name[i]));
      if (same) return true;
    }
    return false;
  }

  nodefiles::NodeFiles files;

 private:
  TempDirectory root_;
  nodefiles::NodeOptions options_;
  const HostNode* shared_ = nullptr;
  std::string nodeDir_;
};

}  // namespace kivo::testing
