#include "platform/host/watch_server.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/host/watch_client.h"
#include "support/child_process.h"

namespace kivo::platform::host {
namespace {

using kivo::testing::TempDirectory;

class WatchServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    server = WatchServer::open(
        directory.path(), screen, waiter,
        [this](std::span<const std::uint8_t> k) { keys.insert(keys.end(), k.begin(), k.end()); },
        error);
    ASSERT_TRUE(server) << error;
  }
  // One turn of the door's loop: what is readable is taken, then the watchers are updated.
  void doorWaits() {
    waiter.waitUntil(HostWaiter::monotonicNanoseconds());
    waiter.beforeBlocking();
  }
  std::unique_ptr<WatchClient> attach() {
    std::string error;
    auto client = WatchClient::connect(server->socketPath(), error);
    EXPECT_TRUE(client) << error;
    if (!client) return client;
    doorWaits();
    while (!client->hasScreen() && client->waitAndUpdate(5000)) {
    }
    EXPECT_TRUE(client->hasScreen());
    return client;
  }
  void write(const char* text) {
    for (const char* p = text; *p != 0; ++p) screen.write(static_cast<std::uint8_t>(*p));
  }

  TempDirectory directory;
  TextScreen screen;
  HostWaiter waiter;
  std::vector<std::uint8_t> keys;
  std::unique_ptr<WatchServer> server;
};

TEST_F(WatchServerTest, TheSocketIsTheDoorUsersAloneAndGoesWithTheDoor) {
  struct stat status {};
  ASSERT_EQ(stat(server->socketPath().c_str(), &status), 0);
  EXPECT_TRUE(S_ISSOCK(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(status.st_uid, geteuid());
  EXPECT_EQ(std::filesystem::path(server->socketPath()).filename(),
            "kivo-" + std::to_string(getpid()) + ".sock");
  const std::string path = server->socketPath();
  server.reset();
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(WatchServerTest, AWatcherGetsTheWholeScreenThenOneFrameOfChangesPerWait) {
  screen.textAttr = 0x1E;
  write("before");
  auto client = attach();
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->hello());
  EXPECT_EQ(client->hello()->pid, static_cast<std::uint32_t>(getpid()));
  EXPECT_EQ(client->hello()->nodeDirectory, std::filesystem::current_path().string());
  EXPECT_EQ(client->screen(), watch::imageOf(screen));

  write(" and a good many writes");
  screen.gotoXY(10, 20);
  screen.window(1, 1, 80, 24);
  const std::size_t framesBefore = client->framesApplied();
  waiter.beforeBlocking();
  while (client->screen() != watch::imageOf(screen) && client->waitAndUpdate(5000)) {
  }
  EXPECT_EQ(client->screen(), watch::imageOf(screen));
  EXPECT_EQ(client->framesApplied(), framesBefore + 1);
  EXPECT_EQ(client->screensApplied(), 1u);

  waiter.beforeBlocking();  // nothing changed: nothing sent
  client->waitAndUpdate(0);
  EXPECT_EQ(client->framesApplied(), framesBefore + 1);
}

TEST_F(WatchServerTest, TheWatchersKeysReachTheKeyboardAndADetachIsNoticed) {
  auto client = attach();
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->sendKeys(std::vector<std::uint8_t>{0, 0x3B, 'y'}));
  while (keys.size() < 3 && server->watcherCount() == 1)
    waiter.waitUntil(HostWaiter::monotonicNanoseconds() + 5'000'000'000);
  EXPECT_EQ(keys, (std::vector<std::uint8_t>{0, 0x3B, 'y'}));

  ASSERT_TRUE(client->sendKeys(std::vector<std::uint8_t>{13}));
  client.reset();  // the keys sent just before leaving still count
  while (server->watcherCount() == 1)
    waiter.waitUntil(HostWaiter::monotonicNanoseconds() + 5'000'000'000);
  EXPECT_EQ(server->watcherCount(), 0u);
  EXPECT_EQ(keys.back(), 13);
}

TEST_F(WatchServerTest, AWatcherThatStopsReadingMissesUpdatesAndThenGetsTheWholeScreen) {
  auto slow = attach();
  auto quick = attach();
  ASSERT_TRUE(slow && quick);
  // Far more than the socket holds; the door never waits for the slow watcher.
  constexpr int updates = 5000;
  for (int i = 0; i < updates; ++i) {
    screen.gotoXY(1 + i % 80, 1 + (i / 80) % 24);  // never the last cell: no scrolling
    screen.write(static_cast<std::uint8_t>('A' + i % 26));
    waiter.beforeBlocking();
    if (i % 64 == 0) quick->update();
  }
  ASSERT_TRUE(quick->waitAndUpdate(0));
  waiter.beforeBlocking();
  quick->waitAndUpdate(1000);
  EXPECT_EQ(quick->screen(), watch::imageOf(screen));
  EXPECT_EQ(quick->screensApplied(), 1u) << "a watcher that keeps up gets changes only";

  // The slow one catches up: what it missed is not replayed, the whole screen comes instead.
  for (int turn = 0; turn < 1000 && slow->screen() != watch::imageOf(screen); ++turn) {
    ASSERT_TRUE(slow->waitAndUpdate(10));
    waiter.beforeBlocking();
  }
  EXPECT_EQ(slow->screen(), watch::imageOf(screen));
  EXPECT_EQ(slow->screensApplied(), 2u);
  EXPECT_LT(slow->framesApplied(), static_cast<std::size_t>(updates));
  EXPECT_EQ(server->watcherCount(), 2u);
}

TEST_F(WatchServerTest, WatchersThatLeftBeforeTheDoorNoticedDoNotKeepANewOneOut) {
  std::vector<std::unique_ptr<WatchClient>> left;
  for (std::size_t i = 0; i < WatchServer::maxWatchers; ++i) left.push_back(attach());
  EXPECT_EQ(server->watcherCount(), WatchServer::maxWatchers);
  left.clear();  // all gone at once; the door sees it with the next connection
  auto next = attach();
  ASSERT_TRUE(next);
  EXPECT_TRUE(next->hasScreen());
  EXPECT_EQ(server->watcherCount(), 1u);
}

TEST_F(WatchServerTest, TheNodeNameLinksToTheSocketUntilTheDoorEnds) {
  server->nameNode(3);
  const std::string link = directory.path() + "/node3";
  EXPECT_EQ(std::filesystem::read_symlink(link), "kivo-" + std::to_string(getpid()) + ".sock");
  std::string error;
  auto client = WatchClient::connect(link, error);
  ASSERT_TRUE(client) << error;
  doorWaits();
  while (!client->hasScreen() && client->waitAndUpdate(5000)) {
  }
  ASSERT_TRUE(client->hello());
  EXPECT_EQ(client->hello()->nodeNumber, 3);

  server->nameNode(4);  // USERON.BBS said otherwise after all
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(std::filesystem::is_symlink(directory.path() + "/node4"));
  server.reset();
  EXPECT_FALSE(std::filesystem::is_symlink(directory.path() + "/node4"));
}

TEST_F(WatchServerTest, AStaleNodeNameIsTakenOverButALiveDoorsIsNot) {
  std::filesystem::create_symlink("kivo-999999999.sock", directory.path() + "/node2");
  server->nameNode(2);
  EXPECT_EQ(std::filesystem::read_symlink(directory.path() + "/node2"),
            std::filesystem::path(server->socketPath()).filename());

  // Another door (here a plain listening socket) holding node5.
  const std::string other = directory.path() + "/other.sock";
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, other.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  std::filesystem::create_symlink("other.sock", directory.path() + "/node5");
  server->nameNode(5);
  EXPECT_EQ(std::filesystem::read_symlink(directory.path() + "/node5"), "other.sock");
  close(fd);
}

}  // namespace
}  // namespace kivo::platform::host
