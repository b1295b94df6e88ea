// A sysop watching the built door, run headless as a BBS starts it, over its watch socket.

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <vector>

#include "platform/host/screen_dump.h"
#include "platform/host/watch_client.h"
#include "session/exit_info_record.h"
#include "session/ra_records.h"
#include "support/child_process.h"
#include "support/watched_node.h"

namespace kivo::testing {
namespace {

using namespace std::chrono_literals;
using platform::TextScreen;
using platform::host::WatchClient;

// Limit for one wait, not for a whole loop: loops over waitAndUpdate pass it anew each time round,
// while waitForEntry turns it into a single deadline.
constexpr int waitMilliseconds = 20000;

// Puts the image through a TextScreen so that it can be compared as text with the dump file the
// door writes.
std::string dumpOf(const platform::host::watch::ScreenImage& image) {
  TextScreen screen;
  applyImage(image, screen);
  return platform::host::screenDumpOf(screen);
}

// "VmRSS:" is six characters long; stol skips the blanks after it and stops before the unit, so
// "VmRSS:   5120 kB" gives 5120. Returns -1 when the process or the line is not there.
long residentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

class DoorUnderWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(node.path() + "/VEX_LUM.CFG", std::ios::binary) << "1\r\n";
    ExitInfoRecord record;
    record.userName() = "John Doe";
    record.securityLevel() = 100;
    record.minutesLeft() = 60;
    std::ofstream(node.path() + "/EXITINFO.BBS", std::ios::binary)
        .write(reinterpret_cast<const char*>(record.bytes.data()),
               static_cast<std::streamsize>(record.bytes.size()));
    RaConfigImage config;
    config.configVersion() = 0x0200;
    config.perNodeFiles() = 1;
    config.logPath() = "RA.LOG";
    std::ofstream(node.path() + "/CONFIG.RA", std::ios::binary)
        .write(reinterpret_cast<const char*>(config.bytes.data()),
               static_cast<std::streamsize>(config.bytes.size()));
    std::ofstream(node.path() + "/MODEM.RA", std::ios::binary)
        << std::string(ModemConfigImage::size, '\0');
    door = std::make_unique<ChildProcess>(ChildProcess::Options{
        VEXLUM_BINARY,
        {},
        node.path(),
        {{"KIVO_SCREEN", "none"},
         {"KIVO_WATCH", watchPath},
         {"KIVO_SCREEN_DUMP", node.path() + "/screen.txt"},
         // Freed memory is reused at once, so the door's resident size shows only what it
         // keeps.
         {"ASAN_OPTIONS", "quarantine_size_mb=0:thread_local_quarantine_size_kb=0"}}});
    // The node's name appears once the session has started: the socket listens by then.
    ASSERT_TRUE(waitForEntry(watchPath, "node1", waitMilliseconds));
    socketPath = watchPath + "/" + std::filesystem::read_symlink(watchPath + "/node1").string();
  }

  std::unique_ptr<WatchClient> attach(const std::string& path) {
    std::string error;
    auto client = WatchClient::connect(path, error);
    EXPECT_TRUE(client) << error;
    while (client && !client->hasScreen() && client->waitAndUpdate(waitMilliseconds)) {
    }
    EXPECT_TRUE(client && client->hasScreen())
        << (client && client->hello() ? "a hello only" : "not even a hello");
    return client;
  }
  // Reads until the prompt loop shows its prompt.
  void waitForPrompt(WatchClient& client) {
    while (watchedRow(client.screen(), 21).find("PReSS") == std::string::npos &&
           client.waitAndUpdate(waitMilliseconds)) {
    }
    ASSERT_NE(watchedRow(client.screen(), 21).find("PReSS"), std::string::npos);
  }
  // Enter from the watcher ends the prompt loop; the watcher follows the door to its end.
  void endWithEnter(WatchClient& client) {
    ASSERT_TRUE(client.sendKeys(std::vector<std::uint8_t>{13}));
    while (client.waitAndUpdate(waitMilliseconds)) {
    }
    EXPECT_EQ(door->waitForExit(20s), 0);
    EXPECT_EQ(dumpOf(client.screen()), readHostFile(node.path() + "/screen.txt"));
    EXPECT_NE(watchedRow(client.screen(), 0).find("[VEX] LuM GaUGeR!"), std::string::npos);
  }

  TempDirectory node, watchDir;
  std::string watchPath = watchDir.path();  // KIVO_WATCH
  std::unique_ptr<ChildProcess> door;
  std::string socketPath;
};

TEST_F(DoorUnderWatch, TheWatcherSeesTheScreenTheDoorEndsWithAndItsEnterEndsTheDoor) {
  // Attaches through the node's link; most other tests use the socket path behind it.
  auto client = attach(watchDir.path() + "/node1");
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->hello());
  EXPECT_EQ(client->hello()->pid, static_cast<std::uint32_t>(door->pid()));
  EXPECT_EQ(client->hello()->nodeNumber, 1);
  EXPECT_EQ(client->hello()->nodeDirectory, std::filesystem::canonical(node.path()).string());
  struct stat status {};
  ASSERT_EQ(stat(socketPath.c_str(), &status), 0);
  // The mask drops the file type bits, leaving the permissions: read and write for the owner
  // alone.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(status.st_uid, geteuid());
  waitForPrompt(*client);
  endWithEnter(*client);
  EXPECT_FALSE(std::filesystem::exists(socketPath));
  // Asks about the link itself, because exists() follows links and would also be false for one
  // left dangling.
  EXPECT_FALSE(std::filesystem::is_symlink(watchDir.path() + "/node1"));
}

// The frames the door sends a socket, one at a time, as they arrive.
class FrameReader {
 public:
  explicit FrameReader(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~FrameReader() {
    if (fd_ >= 0) close(fd_);
  }
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;
  bool connected() const { return fd_ >= 0; }
  std::optional<platform::host::watch::Frame> next() {
    for (;;) {
      if (auto frame = decoder_.next()) return frame;
      pollfd polled{fd_, POLLIN, 0};
      if (poll(&polled, 1, waitMilliseconds) <= 0) return std::nullopt;
      std::uint8_t bytes[4096];
      const ssize_t got = recv(fd_, bytes, sizeof bytes, 0);
      if (got <= 0) return std::nullopt;
      decoder_.feed(std::span(bytes).first(static_cast<std::size_t>(got)));
    }
  }
  void sendEnter() {
    const auto keys = platform::host::watch::encodeKeys(std::vector<std::uint8_t>{13});
    ASSERT_EQ(send(fd_, keys.data(), keys.size(), MSG_NOSIGNAL), static_cast<ssize_t>(keys.size()));
  }

 private:
  int fd_ = -1;
  platform::host::watch::FrameDecoder decoder_;
};

TEST_F(DoorUnderWatch, AnIdleTickSendsTheWatcherOnlyTheCellsThatChanged) {
  namespace watch = platform::host::watch;
  FrameReader reader(socketPath);
  ASSERT_TRUE(reader.connected());
  watch::ScreenImage shown;
  bool haveScreen = false;
  // Up to the prompt: the frames of the door's drawing, whatever they hold.
  while (!haveScreen || watchedRow(shown, 21).find("PReSS") == std::string::npos) {
    const auto frame = reader.next();
    ASSERT_TRUE(frame) << "the door stopped before its prompt";
    if (watch::applyFrame(*frame, shown)) haveScreen = true;
  }
  // At the prompt the door only animates it, a tick at a time.
  for (int tick = 0; tick < 40; ++tick) {
    SCOPED_TRACE(tick);
    const auto frame = reader.next();
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->type, watch::frameType::changes) << "never the whole screen again";
    watch::ScreenImage next = shown;
    ASSERT_TRUE(watch::applyFrame(*frame, next));
    ASSERT_NE(next, shown) << "a frame that changes nothing is never sent";
    // The fewest bytes that carry the change: what a comparison of the two screens makes.
    const auto fewest = watch::encodeChanges(shown, next);
    EXPECT_EQ(std::vector<std::uint8_t>(fewest.begin() + watch::headerSize, fewest.end()),
              frame->payload);
    // And only the prompt's row changed.
    for (std::size_t at = 0; at < next.cells.size(); ++at) {
      if (next.cells[at] != shown.cells[at]) {
        EXPECT_EQ(at / TextScreen::bytesPerRow, 21u) << at;
      }
    }
    shown = next;
  }
  reader.sendEnter();
  EXPECT_EQ(door->waitForExit(20s), 0);
}

TEST_F(DoorUnderWatch, AttachingDetachingAndAWatcherKilledMidUpdateLeaveTheDoorRunning) {
  auto watcher = attach(socketPath);
  ASSERT_TRUE(watcher);
  waitForPrompt(*watcher);

  // A watcher that takes part of the first screen and is then killed, its socket full of the
  // door's updates.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // The child leaves only by _exit or a signal, so it never runs the fixture's destructors, which
  // belong to the parent.
  const pid_t stuck = fork();
  if (stuck == 0) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(1);
    char part[100];
    // MSG_WAITALL holds out for all 100 bytes, so a short count means the connection ended or
    // failed early.
    if (recv(fd, part, sizeof part, MSG_WAITALL) != sizeof part) _exit(1);
    if (write(ready[1], "r", 1) != 1) _exit(1);
    // Keeps the socket open without reading, so what the door sends piles up.
    for (;;) pause();
  }
  // With the parent's write end closed, a child that exits early makes the read below return 0 and
  // fail the test, instead of blocking it for good.
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  // The door goes on animating while the stuck watcher reads nothing.
  const std::size_t seen = watcher->framesApplied();
  // With 50 frames seen, this waits for frame 70. The loop also ends when an update fails to come,
  // hence the check after it.
  while (watcher->framesApplied() < seen + 20 && watcher->waitAndUpdate(waitMilliseconds)) {
  }
  EXPECT_GE(watcher->framesApplied(), seen + 20);
  kill(stuck, SIGKILL);
  int status = 0;
  waitpid(stuck, &status, 0);
  // Shows that the child lived until the kill; an early failure would have been a normal exit with
  // code 1.
  EXPECT_TRUE(WIFSIGNALED(status));

  for (int cycle = 0; cycle < 5; ++cycle) {
    // Destroyed at the end of each round, which is the detach.
    auto passing = attach(socketPath);
    ASSERT_TRUE(passing);
  }
  const std::size_t later = watcher->framesApplied();
  while (watcher->framesApplied() < later + 5 && watcher->waitAndUpdate(waitMilliseconds)) {
  }
  EXPECT_GE(watcher->framesApplied(), later + 5) << "the door still animates";
  endWithEnter(*watcher);
}

TEST_F(DoorUnderWatch, AThousandAttachesAndDetachesDoNotGrowTheDoor) {
  // One attach and detach: the client goes out of scope on return, after its first screen has
  // arrived.
  const auto cycle = [this] {
    auto client = attach(socketPath);
    return client != nullptr && client->hasScreen();
  };
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(cycle());  // the door's own buffers settle
  const long before = residentKilobytes(door->pid());
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(cycle());
  const long after = residentKilobytes(door->pid());
  ASSERT_GT(before, 0);
  // Keeping even one kilobyte per attach would show as a megabyte.
  EXPECT_LT(after - before, 1024) << before << " kB before, " << after << " kB after";
  auto watcher = attach(socketPath);
  ASSERT_TRUE(watcher);
  endWithEnter(*watcher);
}

// Exit code of a child that tries to watch the door as `nobody`: 0 when it got nothing.
int attachAsNobody(const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    // The group goes first: once the user is no longer root, setgid would be refused.
    if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(3);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      _exit(errno == EACCES ? 0 : 2);
    pollfd polled{fd, POLLIN, 0};
    if (poll(&polled, 1, waitMilliseconds) <= 0) _exit(4);
    char byte = 0;
    _exit(recv(fd, &byte, 1, 0) == 0 ? 0 : 1);  // closed at once, or the door spoke to it
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal gives 128 plus its number, 137 for SIGKILL, clear of the codes 0 to
  // 4.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(DoorUnderWatch, AnotherUserCannotAttach) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  // Others must be able to pass through the directory, or connect would fail there and the
  // socket's own mode would go untested.
  chmod(watchDir.path().c_str(), 0755);
  EXPECT_EQ(attachAsNobody(socketPath), 0) << "the socket's mode keeps others out";
  // Past the mode, the door itself still refuses: it asks the kernel who connected.
  chmod(socketPath.c_str(), 0666);
  // Connect now gets past the mode, so 0 has to come from recv reading the end of the stream.
  EXPECT_EQ(attachAsNobody(socketPath), 0) << "the door checks its watcher's user";
  // The refused attempts must leave the door able to serve its own user.
  auto sysop = attach(socketPath);
  ASSERT_TRUE(sysop);
  endWithEnter(*sysop);
}

// KIVO_WATCH below a directory of another user, who moves the watch directory away while
// the door runs and puts a link to a directory of the door's user in its place.
class DoorWatchedBelowAnotherUsersDirectory : public DoorUnderWatch {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to be the door and another user";
    ASSERT_EQ(chown(parent.path().c_str(), nobody, nobody), 0);
    ASSERT_EQ(chmod(parent.path().c_str(), 0755), 0);
    watchPath = parent.path() + "/watch";  // the door user's
    ASSERT_EQ(mkdir(watchPath.c_str(), 0700), 0);
    DoorUnderWatch::SetUp();
  }
  // What that user can do in their own directory.
  void swapInALinkTo(const std::string& target) {
    const pid_t swapper = fork();
    if (swapper == 0) {
      if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(3);
      if (rename(watchPath.c_str(), checked().c_str()) != 0) _exit(1);
      _exit(symlink(target.c_str(), watchPath.c_str()) == 0 ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(swapper, &status, 0), swapper);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  std::string checked() const { return parent.path() + "/checked"; }

  TempDirectory parent, elsewhere;
};

TEST_F(DoorWatchedBelowAnotherUsersDirectory, TheDoorCleansUpWhereItCheckedNotThroughTheLink) {
  auto watcher = attach(socketPath);
  ASSERT_TRUE(watcher);
  waitForPrompt(*watcher);
  swapInALinkTo(elsewhere.path());
  endWithEnter(*watcher);
  EXPECT_TRUE(std::filesystem::is_empty(checked())) << "no socket or node name left behind";
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

TEST(KivoWatch, SendsNoKeyToASocketOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  // Another user's socket planted in a shared directory under a door's name, and the node's
  // name linked to it.
  TempDirectory shared;
  // Open to all with the sticky bit, like /tmp, so that the other user can create a socket here.
  chmod(shared.path().c_str(), 01777);
  const std::string planted = shared.path() + "/kivo-1-0badf00d.sock";
  const pid_t planter = listenAsNobody(planted);
  ASSERT_GT(planter, 0);
  std::filesystem::create_symlink("kivo-1-0badf00d.sock", shared.path() + "/node1");
  // Names the door both ways, by node number through the link and by socket file name.
  for (const std::string node : {"1", "kivo-1-0badf00d.sock"}) {
    // The shell merges error output into what the test reads; exec puts the program in the shell's
    // place, so the exit code is its own.
    ChildProcess watch({"/bin/sh",
                        {"-c", std::string("exec ") + KIVO_WATCH_BINARY + " -d " + shared.path() +
                                   " " + node + " 2>&1"},
                        shared.path(),
                        {}});
    EXPECT_EQ(watch.waitForExit(20s), 1) << node;
    watch.readUntilClosed(5s);
    EXPECT_NE(watch.output().find(
                  "not watched: the door listening there runs as user 65534, not as you or root"),
              std::string::npos)
        << node << ": " << watch.output();
  }
  // Listing treats the foreign socket as nothing to watch, not as an error, so it exits with 0.
  ChildProcess list({KIVO_WATCH_BINARY, {"-d", shared.path()}, shared.path(), {}});
  EXPECT_EQ(list.waitForExit(20s), 0);
  list.readUntilClosed(5s);
  EXPECT_EQ(list.output(), "No node can be watched in " + shared.path() + ".\n");
  kill(planter, SIGKILL);
  waitpid(planter, nullptr, 0);
}

TEST(KivoWatch, ListingPassesOverASocketThatNeverSpeaks) {
  TempDirectory directory;
  const std::string silent = directory.path() + "/kivo-1-0badf00d.sock";
  // Close-on-exec keeps the listening socket out of the listing process started below.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, silent.c_str());
  // Nobody calls accept: the kernel completes the connection from the backlog, so the lister gets
  // through, hears nothing and has to give up by itself.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(fd, 4), 0);  // takes the connection, says nothing
  ChildProcess list({KIVO_WATCH_BINARY, {"-d", directory.path()}, directory.path(), {}});
  EXPECT_EQ(list.waitForExit(20s), 0);
  list.readUntilClosed(5s);
  EXPECT_EQ(list.output(), "No node can be watched in " + directory.path() + ".\n");
  close(fd);
}

TEST_F(DoorUnderWatch, KivoWatchListsTheNode) {
  ChildProcess list({KIVO_WATCH_BINARY, {"-d", watchDir.path()}, node.path(), {}});
  EXPECT_EQ(list.waitForExit(20s), 0);
  const std::string& output = list.output();
  EXPECT_NE(output.find("node1"), std::string::npos) << output;
  EXPECT_NE(output.find(std::filesystem::path(socketPath).filename().string()), std::string::npos);
  EXPECT_NE(output.find("pid " + std::to_string(door->pid())), std::string::npos);
  // Compared in canonical form, since the temporary directory's path may itself run through links.
  EXPECT_NE(output.find(std::filesystem::canonical(node.path()).string()), std::string::npos);
  auto watcher = attach(socketPath);
  ASSERT_TRUE(watcher);
  endWithEnter(*watcher);
}

}  // namespace
}  // namespace kivo::testing
