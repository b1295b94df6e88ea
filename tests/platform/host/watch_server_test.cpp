/*
 * Runs a watch server and its clients against each other over real Unix sockets in temporary
 * directories. In most tests both ends share one thread, so nothing moves by itself: the test must
 * give the server a turn, which takes what clients sent and then sends them updates, before a
 * client can read the result. A second group checks what the server accepts on disk: the directory
 * it is given, and whatever already stands at a node's name. The cases about other users need
 * root, since they change owners or user ids, and are skipped without it.
 */
#include "platform/host/watch_server.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/host/watch_client.h"
#include "support/child_process.h"

namespace kivo::platform::host {
namespace {

using kivo::testing::listenAsNobody;
using kivo::testing::nobody;
using kivo::testing::TempDirectory;

// Holds one open server with the screen it shows and the waiter that drives it. A fatal failure in
// SetUp keeps the test body from running, so tests may use the server without checking it.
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
    // A deadline of now leaves no time to sleep, so this only polls. It comes first so that a
    // client accepted or a request read here is already served by beforeBlocking in the same turn.
    waiter.waitUntil(HostWaiter::monotonicNanoseconds());
    waiter.beforeBlocking();
  }
  // Connects before the server has had a turn: the connection waits in the listen queue until
  // doorWaits takes it. Returns null if connecting fails, so callers assert on the result.
  std::unique_ptr<WatchClient> attach() {
    std::string error;
    auto client = WatchClient::connect(server->socketPath(), error);
    EXPECT_TRUE(client) << error;
    if (!client) return client;
    doorWaits();
    // One read need not bring the whole screen, so it goes on until the screen is there or
    // waitAndUpdate returns false.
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
  // Declared last and so destroyed first, while the screen, waiter, key buffer and directory it
  // was opened with still exist.
  std::unique_ptr<WatchServer> server;
};

TEST_F(WatchServerTest, TheSocketIsTheDoorUsersAloneAndGoesWithTheDoor) {
  struct stat status {};
  ASSERT_EQ(stat(server->socketPath().c_str(), &status), 0);
  EXPECT_TRUE(S_ISSOCK(status.st_mode));
  // The mask drops the file type bits that st_mode also carries, leaving the permissions.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(status.st_uid, geteuid());
  // The process's id and a part nobody can guess ahead.
  EXPECT_TRUE(
      std::regex_match(std::filesystem::path(server->socketPath()).filename().string(),
                       std::regex("kivo-" + std::to_string(getpid()) + "-[0-9a-f]{8}\\.sock")))
      << server->socketPath();
  // Copied because the server that gives the path is gone after the reset.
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

  // The text, the cursor move and the window change happen with no wait between them, so the
  // single beforeBlocking below has to deliver them as one frame.
  write(" and a good many writes");
  screen.gotoXY(10, 20);
  screen.window(1, 1, 80, 24);
  const std::size_t framesBefore = client->framesApplied();
  waiter.beforeBlocking();
  while (client->screen() != watch::imageOf(screen) && client->waitAndUpdate(5000)) {
  }
  EXPECT_EQ(client->screen(), watch::imageOf(screen));
  EXPECT_EQ(client->framesApplied(), framesBefore + 1);
  // Still the one whole screen from attach; the later changes came as a frame.
  EXPECT_EQ(client->screensApplied(), 1u);

  waiter.beforeBlocking();  // nothing changed: nothing sent
  client->waitAndUpdate(0);
  EXPECT_EQ(client->framesApplied(), framesBefore + 1);
}

TEST_F(WatchServerTest, AWatcherThatAsksGetsTheStatusThenItsChangesAndNoOtherWatcherDoes) {
  watch::Status status{true, false, 60, 0, "John Doe", "Johnny", "vexlum", "telnet"};
  int asked = 0;
  // The source counts its calls, so the test can tell when the server makes a status, not just
  // when it sends one.
  server->setStatusSource([&] {
    ++asked;
    return status;
  });
  auto plain = attach();
  auto board = attach();
  ASSERT_TRUE(plain && board);
  for (int wait = 0; wait < 3; ++wait) doorWaits();
  EXPECT_EQ(asked, 0) << "nobody asked: the status is never made";

  ASSERT_TRUE(board->askForStatus());
  // The request is read only when the server gets a turn, and the answer only when the client
  // reads, so the two alternate. The limit of 100 rounds ends the test if no status comes.
  for (int wait = 0; wait < 100 && !board->status() && board->waitAndUpdate(50); ++wait)
    doorWaits();
  EXPECT_EQ(board->status(), status);

  status.minutesLeft = 59;
  status.wantsChat = true;
  doorWaits();
  while (board->status() != status && board->waitAndUpdate(5000)) {
  }
  EXPECT_EQ(board->status(), status);
  const int askedBefore = asked;
  doorWaits();
  doorWaits();
  EXPECT_EQ(asked, askedBefore + 2) << "once a wait, however many watchers want it";

  EXPECT_TRUE(plain->waitAndUpdate(0));
  EXPECT_FALSE(plain->status().has_value());
  board.reset();
  while (server->watcherCount() == 2) doorWaits();
  // Counted after the server has dropped the watcher, because the turns needed to notice that may
  // still have asked for a status.
  const int askedAfter = asked;
  doorWaits();
  EXPECT_EQ(asked, askedAfter) << "the one that asked has gone";
}

TEST_F(WatchServerTest, TheWatchersKeysReachTheKeyboardAndADetachIsNoticed) {
  auto client = attach();
  ASSERT_TRUE(client);
  // The keys start with a zero byte, which has to arrive like the others rather than end the data.
  ASSERT_TRUE(client->sendKeys(std::vector<std::uint8_t>{0, 0x3B, 'y'}));
  // Keys may arrive in pieces, so it waits for all three, but stops if the watcher is lost. The
  // deadline is five seconds, in nanoseconds.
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
    // Columns run 1 to 80 and rows 1 to 24: i = 1919 gives column 80, row 24, and i = 1920 starts
    // again at column 1, row 1.
    screen.gotoXY(1 + i % 80, 1 + (i / 80) % 24);  // never the last cell: no scrolling
    // A cell gets a new letter on each pass, so each write is a real change: the first cell holds
    // 'A' at i = 0 and 'W' at i = 1920, as 1920 % 26 is 22.
    screen.write(static_cast<std::uint8_t>('A' + i % 26));
    waiter.beforeBlocking();
    // Reading at every 64th update is enough for this client to keep up; the slow one reads
    // nothing in this loop.
    if (i % 64 == 0) quick->update();
  }
  ASSERT_TRUE(quick->waitAndUpdate(0));
  // One more turn after the client has read, so that changes not yet sent to it can go out before
  // the comparison.
  waiter.beforeBlocking();
  quick->waitAndUpdate(1000);
  EXPECT_EQ(quick->screen(), watch::imageOf(screen));
  EXPECT_EQ(quick->screensApplied(), 1u) << "a watcher that keeps up gets changes only";

  // The slow one catches up: what it missed is not replayed, the whole screen comes instead.
  for (int turn = 0; turn < 1000 && slow->screen() != watch::imageOf(screen); ++turn) {
    // Reading makes room in the socket, and the server's next turn can then use it, so the two
    // must alternate until the screens agree.
    ASSERT_TRUE(slow->waitAndUpdate(10));
    waiter.beforeBlocking();
  }
  EXPECT_EQ(slow->screen(), watch::imageOf(screen));
  // One whole screen from attach and one for catching up.
  EXPECT_EQ(slow->screensApplied(), 2u);
  EXPECT_LT(slow->framesApplied(), static_cast<std::size_t>(updates));
  EXPECT_EQ(server->watcherCount(), 2u);
}

TEST_F(WatchServerTest, WatchersThatLeftBeforeTheDoorNoticedDoNotKeepANewOneOut) {
  std::vector<std::unique_ptr<WatchClient>> left;
  for (std::size_t i = 0; i < WatchServer::maxWatchers; ++i) left.push_back(attach());
  EXPECT_EQ(server->watcherCount(), WatchServer::maxWatchers);
  // The clients close here, but the server gets no turn until attach below. It must then drop the
  // dead watchers before it counts them against the limit.
  left.clear();  // all gone at once; the door sees it with the next connection
  auto next = attach();
  ASSERT_TRUE(next);
  EXPECT_TRUE(next->hasScreen());
  EXPECT_EQ(server->watcherCount(), 1u);
}

TEST_F(WatchServerTest, TheNodeNameLinksToTheSocketUntilTheDoorEnds) {
  server->nameNode(3);
  const std::string link = directory.path() + "/node3";
  // The link holds the bare file name, not a path, so it resolves within its own directory.
  EXPECT_EQ(std::filesystem::read_symlink(link),
            std::filesystem::path(server->socketPath()).filename());
  std::string error;
  auto client = WatchClient::connect(link, error);
  ASSERT_TRUE(client) << error;
  doorWaits();
  while (!client->hasScreen() && client->waitAndUpdate(5000)) {
  }
  ASSERT_TRUE(client->hello());
  EXPECT_EQ(client->hello()->nodeNumber, 3);

  // A new number moves the name: the old link goes and the new one appears.
  server->nameNode(4);  // USERON.BBS said otherwise after all
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(std::filesystem::is_symlink(directory.path() + "/node4"));
  server.reset();
  // Looks at the link itself. A check that follows links would also report nothing for a leftover
  // link, because the socket it points to is gone.
  EXPECT_FALSE(std::filesystem::is_symlink(directory.path() + "/node4"));
}

// Binding creates the socket file at the path. The caller closes the returned descriptor; closing
// it does not remove the file.
int listenAt(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  EXPECT_EQ(listen(fd, 4), 0);
  return fd;
}

// What DIR/node<N> may hold before the door names its node: only a live door of the door's
// own user keeps the name; anything else is not trusted and the door takes the name.
struct AtTheNodeName {
  const char* what;
  const char* target;  // the link's target; empty: a plain file stands there
  bool listening;      // a socket listens at the target
  bool anotherUsers;   // that socket is another user's
  // Whether the link must still hold its old target after nameNode; if not, it must point to this
  // server's socket.
  bool kept;
};

// The live sockets that lose the name each differ from the kept one in a single respect: the
// owner, the form of the name or the directory.
const AtTheNodeName atTheNodeName[] = {
    {"a stale door's name", "kivo-999999999-00000000.sock", false, false, false},
    {"a live door of this user", "kivo-1-0badf00d.sock", true, false, true},
    {"a live socket of another user", "kivo-2-0badf00d.sock", true, true, false},
    {"a live socket not named as a door's", "other.sock", true, false, false},
    {"a live socket in another directory", "/absolute", true, false, false},
    {"a plain file", "", false, false, false},
};

TEST_F(WatchServerTest, ANodeNameIsKeptOnlyByALiveDoorOfTheSameUser) {
  TempDirectory elsewhere;
  int node = 10;
  for (const AtTheNodeName& case_ : atTheNodeName) {
    if (case_.anotherUsers && geteuid() != 0) continue;  // only root can give a socket away
    // Each case gets a node number of its own, from 11 on, so it starts with nothing left at its
    // name by an earlier case.
    ++node;
    const std::string link = directory.path() + "/node" + std::to_string(node);
    std::string target = case_.target;
    // The table can't hold this path, as the temporary directory is known only at run time. The
    // file name has a door's form, so only the directory is wrong.
    if (target == "/absolute") target = elsewhere.path() + "/kivo-3-0badf00d.sock";
    int fd = -1;
    if (target.empty()) {
      std::ofstream(link) << "not a link";
    } else {
      std::filesystem::create_symlink(target, link);
      // A relative target is resolved from the link's directory, so the socket has to be made
      // there for the link to reach it.
      const std::string socketPath =
          target.starts_with("/") ? target : directory.path() + "/" + target;
      if (case_.listening) fd = listenAt(socketPath);
      if (case_.anotherUsers) {
        ASSERT_EQ(chown(socketPath.c_str(), nobody, nobody), 0);
      }
    }
    server->nameNode(node);
    // read_symlink throws if no link stands there, so the plain file case passes only once the
    // file has been replaced.
    EXPECT_EQ(std::filesystem::read_symlink(link).string(),
              case_.kept ? target : std::filesystem::path(server->socketPath()).filename().string())
        << case_.what;
    if (fd >= 0) close(fd);
  }
}

// What a watch directory may be: the door's user's (or root's) and writable by nobody else,
// else the door is not watched and says why.
struct WatchDirectoryCase {
  const char* what;
  mode_t mode;  // 0: not made beforehand
  bool anotherUsers;
  bool used;
};

const WatchDirectoryCase watchDirectories[] = {
    {"missing", 0, false, true},
    {"the door user's own", 0700, false, true},
    {"readable by all", 0755, false, true},
    {"writable by its group", 0770, false, false},
    {"writable by all, sticky", 01777, false, false},
    {"another user's", 0700, true, false},
    {"another user's, readable by all", 0755, true, false},
};

TEST(WatchDirectory, IsUsedOnlyWhenNobodyElseCanChangeIt) {
  for (const WatchDirectoryCase& case_ : watchDirectories) {
    if (case_.anotherUsers && geteuid() != 0) continue;  // only root can give a directory away
    TempDirectory parent;
    const std::string path = parent.path() + "/watch";
    if (case_.mode != 0) {
      ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
      // mkdir's mode is cut by the umask, which could turn 0770 into 0750 and lose the group write
      // bit under test; chmod sets it exactly.
      ASSERT_EQ(chmod(path.c_str(), case_.mode), 0);
      if (case_.anotherUsers) {
        ASSERT_EQ(chown(path.c_str(), nobody, nobody), 0);
      }
    }
    TextScreen screen;
    HostWaiter waiter;
    std::string error;
    auto server = WatchServer::open(path, screen, waiter, nullptr, error);
    EXPECT_EQ(server != nullptr, case_.used) << case_.what << ": " << error;
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0) << case_.what;
    if (case_.mode == 0) {
      // The wider mask takes in the sticky and set-id bits, so the directory the server made must
      // have exactly 0700.
      EXPECT_EQ(status.st_mode & 07777, 0700u) << case_.what;
    }
    if (case_.used) continue;
    EXPECT_EQ(error, path +
                         ": not used for watching: it must belong to the door's user (or root) "
                         "and be writable by nobody else")
        << case_.what;
    EXPECT_TRUE(std::filesystem::is_empty(path)) << case_.what << ": nothing made there";
  }
}

// What another user who owns a directory above KIVO_WATCH can do once the door has checked
// it: move the checked directory away and put a link to a directory of the door's user in
// its place. The door goes on in the directory it checked and writes nothing through the link.
TEST(WatchDirectory, ALinkSwappedInAfterTheCheckGetsNothingWrittenThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to be the door and another user";
  TempDirectory parent;  // another user's
  // Renaming an entry needs write permission on the directory holding it, so owning the parent is
  // enough to move the server's directory away.
  ASSERT_EQ(chown(parent.path().c_str(), nobody, nobody), 0);
  ASSERT_EQ(chmod(parent.path().c_str(), 0755), 0);
  TempDirectory elsewhere;  // the door user's, where nobody else may write
  const std::string watch = parent.path() + "/watch";
  const std::string checked = parent.path() + "/checked";
  TextScreen screen;
  HostWaiter waiter;
  std::string error;
  auto server = WatchServer::open(watch, screen, waiter, nullptr, error);
  ASSERT_TRUE(server) << error;
  const std::string socketName = std::filesystem::path(server->socketPath()).filename();

  // A child does the swap because giving up root can't be undone, and this process needs it
  // afterwards.
  const pid_t swapper = fork();
  if (swapper == 0) {
    // The group goes first: once the user id is dropped, the right to change the group is gone.
    // The exit codes 3, 1 and 2 tell which step failed, and _exit keeps the child from running the
    // parent's cleanup.
    if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(3);
    if (rename(watch.c_str(), checked.c_str()) != 0) _exit(1);
    _exit(symlink(elsewhere.path().c_str(), watch.c_str()) == 0 ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(swapper, &status, 0), swapper);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // The first write after the swap. Going by the path given to open would put the link in the
  // other directory.
  server->nameNode(1);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
  std::error_code unread;
  // The error_code form gives an empty path when the link is missing, so the comparison fails
  // instead of throwing.
  EXPECT_EQ(std::filesystem::read_symlink(checked + "/node1", unread).string(), socketName);
  struct stat socketStatus {};
  EXPECT_EQ(lstat((checked + "/" + socketName).c_str(), &socketStatus), 0);
  server.reset();
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
  EXPECT_TRUE(std::filesystem::is_empty(checked)) << "the socket and its node name go too";
}

TEST_F(WatchServerTest, TwoDoorsOfOneProcessIdEachKeepASocketOfTheirOwn) {
  // As after a door of a pid that is used again, or names tried by someone else ahead.
  TextScreen otherScreen;
  HostWaiter otherWaiter;
  std::string error;
  auto other = WatchServer::open(directory.path(), otherScreen, otherWaiter, nullptr, error);
  ASSERT_TRUE(other) << error;
  // Both names carry the same process id, so they can differ only in the random part.
  EXPECT_NE(other->socketPath(), server->socketPath());
  struct stat status {};
  EXPECT_EQ(stat(server->socketPath().c_str(), &status), 0);
  EXPECT_TRUE(S_ISSOCK(status.st_mode));
  std::string refused;
  // Connecting after the second server has opened shows that it did not replace the first one's
  // socket.
  auto client = WatchClient::connect(server->socketPath(), refused);
  ASSERT_TRUE(client) << refused;
  doorWaits();
  client->waitAndUpdate(5000);
  EXPECT_TRUE(client->hasScreen()) << "the first door still listens at its name";
}

TEST(WatchClientCheck, ASocketOfAnotherUserIsNeverWatched) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  TempDirectory shared;
  // Lets the other user create a socket in a directory this test owns.
  chmod(shared.path().c_str(), 01777);
  const std::string path = shared.path() + "/kivo-1-0badf00d.sock";
  const pid_t planter = listenAsNobody(path);
  ASSERT_GT(planter, 0);
  std::string error;
  auto client = WatchClient::connect(path, error);
  EXPECT_FALSE(client) << "the sysop's keys would go to another user";
  EXPECT_EQ(error, path +
                       ": not watched: the door listening there runs as user 65534, not as "
                       "you or root");
  // The helper process would go on listening, so it is killed and then reaped.
  kill(planter, SIGKILL);
  waitpid(planter, nullptr, 0);
}

}  // namespace
}  // namespace kivo::platform::host
