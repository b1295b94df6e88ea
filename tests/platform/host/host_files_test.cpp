#include "platform/host/host_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/file_system_cases.h"

namespace kivo::platform::host {
namespace {

namespace fs = std::filesystem;

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A temp tree for drives C: and D:, the working directory inside C:\NODE1, and every
// KIVO_DRIVE_* variable put back afterwards.
class HostFiles : public ::testing::Test {
 protected:
  HostFiles() {
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
      const std::string name = std::string("KIVO_DRIVE_") + letter;
      if (const char* value = std::getenv(name.c_str())) saved_[name] = value;
      ::unsetenv(name.c_str());
    }
    std::string pattern = (fs::temp_directory_path() / "kivo-files-XXXXXX").string();
    root_ = fs::canonical(::mkdtemp(pattern.data()));
    fs::create_directories(root_ / "c" / "Node1");
    fs::create_directories(root_ / "c" / "RA");
    fs::create_directories(root_ / "d");
    put("c/RA/Config.Ra", "config");
    put("c/Node1/ExitInfo.Bbs", "exitinfo");
    ::setenv("KIVO_DRIVE_C", (root_ / "c").c_str(), 1);
    ::setenv("KIVO_DRIVE_D", (root_ / "d").c_str(), 1);
    previous_ = fs::current_path();
    files_ = makeHostFileSystem();
    // As the door moves: the file system keeps the working directory it last set.
    files_->changeDirectory(Text("C:\\Node1"));
  }
  ~HostFiles() override {
    files_.reset();
    fs::current_path(previous_);
    fs::remove_all(root_);
    for (char letter = 'C'; letter <= 'Z'; ++letter)
      ::unsetenv((std::string("KIVO_DRIVE_") + letter).c_str());
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }
  void put(const std::string& relative, const std::string& bytes) {
    std::ofstream(root_ / relative, std::ios::binary) << bytes;
  }
  std::string contents(const std::string& relative) {
    std::ifstream in(root_ / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  int openFile(const char* path, Access access, Sharing sharing, FileHandle& handle) {
    return files_->open(Text(path), access, sharing, handle);
  }
  // How the door would hear of another node's change: from a file it reads afterwards. Until
  // such a call, a run of lookups may see the directories as its first look saw them.
  void doorReadsAFile() {
    FileHandle handle = -1;
    ASSERT_EQ(openFile("C:\\NODE1\\EXITINFO.BBS", Access::read, Sharing::denyNone, handle),
              dos::ok);
    EXPECT_EQ(testing::readThenClose(*files_, handle), "exitinfo");
  }

  fs::path root_;
  fs::path previous_;
  std::map<std::string, std::string> saved_;
  std::unique_ptr<HostFileSystem> files_;
};

TEST_F(HostFiles, DosPathsMapThroughTheDrivesInAnyCase) {
  struct Case {
    const char* dos;
    std::optional<std::string> host;  // below the temp root
  };
  const Case cases[] = {
      {"C:\\RA\\CONFIG.RA", "c/RA/Config.Ra"},
      {"c:/ra/config.ra", "c/RA/Config.Ra"},
      {"EXITINFO.BBS", "c/Node1/ExitInfo.Bbs"},
      {"..\\ra\\Config.RA", "c/RA/Config.Ra"},
      {"\\node1\\..\\..\\RA", "c/RA"},
      {"C:\\RA\\NewFile.Dat", "c/RA/NewFile.Dat"},  // nothing matches: kept as given
      {"C:\\Missing\\Deeper.Txt", "c/Missing/Deeper.Txt"},
      {"D:\\DOOR.SYS", "d/DOOR.SYS"},
      {"D:DOOR.SYS", "d/DOOR.SYS"},  // another drive: from its root
      {"E:\\CONFIG.RA", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto host = files_->hostPathOf(Text(c.dos));
    if (!c.host) {
      EXPECT_FALSE(host) << c.dos;
      continue;
    }
    ASSERT_TRUE(host) << c.dos;
    EXPECT_EQ(*host, (root_ / *c.host).string()) << c.dos;
  }
  EXPECT_EQ(files_->dosPathOf((root_ / "c/RA/Config.Ra").string()), Text("C:\\RA\\Config.Ra"));
  EXPECT_EQ(files_->dosPathOf((root_ / "d").string()), Text("D:\\"));
  EXPECT_EQ(files_->dosPathOf("../RA/./Config.Ra"), Text("C:\\RA\\Config.Ra"));
}

// A name there as spelled is the one a lookup finds, though others differ from it in case only,
// at any depth, and whether the directory's listing is kept or read; where it is not, the name
// in capitals, as DOS wrote it, is.
TEST_F(HostFiles, ANameThereAsSpelledWinsOverItsOtherCases) {
  put("c/RA/Twin.Dat", "mixed");
  put("c/RA/TWIN.DAT", "upper");
  put("c/RA/twin.dat", "lower");
  put("c/RA/twIN.daT", "odd");
  fs::create_directories(root_ / "c/RA/Txt");
  put("c/RA/Txt/Gauge.Ans", "gauge");
  const struct {
    const char* dos;
    const char* host;  // below the temp root
    int error;         // of an open for reading
  } cases[] = {
      {"C:\\RA\\TWIN.DAT", "c/RA/TWIN.DAT", dos::ok},
      {"C:\\RA\\Twin.Dat", "c/RA/Twin.Dat", dos::ok},
      {"C:\\RA\\tWIN.dAT", "c/RA/TWIN.DAT", dos::ok},
      {"C:\\RA\\TXT\\GAUGE.ANS", "c/RA/Txt/Gauge.Ans", dos::ok},
      {"c:\\ra\\txt\\gauge.ans", "c/RA/Txt/Gauge.Ans", dos::ok},
      {"C:\\RA\\Txt\\Gauge.Ans", "c/RA/Txt/Gauge.Ans", dos::ok},
      {"C:\\RA\\Txt\\Gauge.Asc", "c/RA/Txt/Gauge.Asc", dos::fileNotFound},
      {"C:\\ra\\Nowhere\\Gauge.Ans", "c/RA/Nowhere/Gauge.Ans", dos::pathNotFound},
  };
  const timespec longPast[2] = {{1'000'000, 0}, {1'000'000, 500}};
  for (const bool kept : {false, true}) {
    for (const auto& c : cases) {
      const auto host = files_->hostPathOf(Text(c.dos));
      ASSERT_TRUE(host) << c.dos;
      EXPECT_EQ(*host, (root_ / c.host).string()) << c.dos << (kept ? ", kept" : "");
      FileHandle handle = -1;
      EXPECT_EQ(openFile(c.dos, Access::read, Sharing::denyNone, handle), c.error) << c.dos;
      if (c.error != dos::ok) continue;
      EXPECT_EQ(testing::readThenClose(*files_, handle), contents(c.host)) << c.dos;
    }
    // Settled directories keep their listings from here on.
    for (const char* directory : {"c", "c/RA", "c/RA/Txt"})
      ASSERT_EQ(::utimensat(AT_FDCWD, (root_ / directory).c_str(), longPast, 0), 0);
  }
}

// Lookups keep a directory's listing; an entry another node adds, renames or removes
// afterwards is seen at the door's next lookup after it has heard of the change, even when the
// directory's time had long settled.
TEST_F(HostFiles, LookupsSeeEntriesChangedSinceTheLastOne) {
  const fs::path ra = root_ / "c" / "RA";
  const auto settle = [&] {
    const timespec times[2] = {{1'000'000, 0}, {1'000'000, 500}};  // long past
    ASSERT_EQ(::utimensat(AT_FDCWD, ra.c_str(), times, 0), 0);
  };
  struct Step {
    const char* change;  // done by "another node" before the lookup
    const char* dos;
    const char* host;  // below c/RA
  };
  const Step steps[] = {
      {"", "C:\\RA\\LIMITS.RA", "LIMITS.RA"},  // nothing there: as given
      {"put Limits.Ra", "C:\\RA\\LIMITS.RA", "Limits.Ra"},
      {"rename Limits.Ra LIMITS.ra", "C:\\RA\\limits.RA", "LIMITS.ra"},
      {"remove LIMITS.ra", "C:\\RA\\Limits.RA", "Limits.RA"},
  };
  settle();
  for (const Step& step : steps) {
    const std::string change = step.change;
    if (change.starts_with("put ")) put("c/RA/" + change.substr(4), "x");
    if (change.starts_with("remove ")) fs::remove(ra / change.substr(7));
    if (change.starts_with("rename ")) {
      const std::size_t space = change.find(' ', 7);
      fs::rename(ra / change.substr(7, space - 7), ra / change.substr(space + 1));
    }
    doorReadsAFile();
    const auto host = files_->hostPathOf(Text(step.dos));
    ASSERT_TRUE(host) << step.change;
    EXPECT_EQ(*host, (ra / step.host).string()) << step.change;
    settle();
  }
}

// An open that a valid listing answers without trying the file: what is not there is 2 (3 for a
// directory on the way), and a file another node makes after such an answer, in a directory
// of its own too, opens once the door has heard of it.
TEST_F(HostFiles, OpensAnsweredByTheListingSeeFilesMadeSince) {
  const fs::path ra = root_ / "c" / "RA";
  const timespec longPast[2] = {{1'000'000, 0}, {1'000'000, 500}};
  ASSERT_EQ(::utimensat(AT_FDCWD, ra.c_str(), longPast, 0), 0);
  FileHandle handle = 0;
  EXPECT_EQ(files_->open(Text("C:\\RA\\LIMITS.RA"), Access::read, Sharing::denyNone, handle),
            dos::fileNotFound);
  EXPECT_EQ(files_->open(Text("C:\\RA\\LIMITS.RA"), Access::read, Sharing::denyNone, handle),
            dos::fileNotFound);  // from the listing kept
  EXPECT_EQ(
      files_->open(Text("C:\\RA\\NOWHERE\\LIMITS.RA"), Access::read, Sharing::denyNone, handle),
      dos::pathNotFound);
  put("c/RA/limits.ra", "limits");
  fs::create_directory(ra / "NOWHERE");
  put("c/RA/NOWHERE/LIMITS.RA", "nowhere");
  doorReadsAFile();
  ASSERT_EQ(
      files_->open(Text("C:\\RA\\NOWHERE\\LIMITS.RA"), Access::read, Sharing::denyNone, handle),
      dos::ok);
  EXPECT_EQ(testing::readThenClose(*files_, handle), "nowhere");
  ASSERT_EQ(files_->open(Text("C:\\RA\\LIMITS.RA"), Access::read, Sharing::denyNone, handle),
            dos::ok);
  EXPECT_EQ(testing::readThenClose(*files_, handle), "limits");
}

// A listing read while the directory's time is not yet past may miss a change that carries the
// same time: it does not answer a later lookup. Another node's file made under that same time is
// found, and so is one another node puts in the place of a file the door made.
TEST_F(HostFiles, ListingsThatCannotProveThemselvesCurrentAreReadAgain) {
  const fs::path ra = root_ / "c" / "RA";
  const timespec notYetPast[2] = {{4'000'000'000, 0}, {4'000'000'000, 500}};  // year 2096
  const auto sameTimeAgain = [&] {
    ASSERT_EQ(::utimensat(AT_FDCWD, ra.c_str(), notYetPast, 0), 0);
  };
  // Once the door has heard of the change, the open finds the other node's file.
  const auto opensAfterTheChange = [&](const char* dosPath, const char* bytes) {
    sameTimeAgain();
    doorReadsAFile();
    FileHandle handle = -1;
    ASSERT_EQ(files_->open(Text(dosPath), Access::read, Sharing::denyNone, handle), dos::ok)
        << dosPath;
    EXPECT_EQ(testing::readThenClose(*files_, handle), bytes) << dosPath;
  };
  sameTimeAgain();
  FileHandle handle = -1;
  EXPECT_EQ(files_->open(Text("C:\\RA\\LIMITS.RA"), Access::read, Sharing::denyNone, handle),
            dos::fileNotFound);
  put("c/RA/limits.ra", "limits");
  opensAfterTheChange("C:\\RA\\LIMITS.RA", "limits");

  ASSERT_EQ(files_->create(Text("C:\\RA\\NODE2.RA"), Sharing::denyNone, handle), dos::ok);
  files_->close(handle);
  fs::rename(ra / "NODE2.RA", ra / "node2.ra");
  put("c/RA/node2.ra", "message");
  opensAfterTheChange("C:\\RA\\NODE2.RA", "message");
}

// Each file system keeps the listings it read to itself: a second one, made after another node
// put a file where the first had just found none, opens that file at once.
TEST_F(HostFiles, AFreshFileSystemSeesAFileMadeBehindAnotherOnesBack) {
  FileHandle handle = -1;
  EXPECT_EQ(files_->open(Text("C:\\RA\\LIMITS.RA"), Access::read, Sharing::denyNone, handle),
            dos::fileNotFound);
  put("c/RA/Limits.Ra", "limits");
  const auto fresh = makeHostFileSystem();
  ASSERT_EQ(fresh->open(Text("C:\\RA\\LIMITS.RA"), Access::read, Sharing::denyNone, handle),
            dos::ok);
  EXPECT_EQ(testing::readThenClose(*fresh, handle), "limits");
}

// A settled directory is read once: later lookups in it are answered from its kept listing
// (one stat proves it current) until the directory changes, and then it is read again.
TEST_F(HostFiles, ASettledDirectoryIsReadAgainOnlyOnceItChanges) {
  const timespec longPast[2] = {{1'000'000, 0}, {1'000'000, 500}};
  const auto settle = [&] {
    for (const char* directory : {"c", "c/RA", "c/Node1"})
      ASSERT_EQ(::utimensat(AT_FDCWD, (root_ / directory).c_str(), longPast, 0), 0);
  };
  const auto missingLimits = [&] {
    FileHandle handle = -1;
    EXPECT_EQ(files_->open(Text("C:\\RA\\LIMITS.RA"), Access::read, Sharing::denyNone, handle),
              dos::fileNotFound);
  };
  settle();
  doorReadsAFile();
  const DirectoryCache::Counts start = files_->directoryCacheCounts();
  missingLimits();
  const DirectoryCache::Counts firstLook = files_->directoryCacheCounts();
  EXPECT_GT(firstLook.misses, start.misses) << "the directory is read the first time";
  for (int lookup = 0; lookup < 3; ++lookup) {
    doorReadsAFile();
    missingLimits();
  }
  const DirectoryCache::Counts kept = files_->directoryCacheCounts();
  EXPECT_EQ(kept.misses, firstLook.misses) << "and not again while it is unchanged";
  EXPECT_GE(kept.hits, firstLook.hits + 3);
  put("c/RA/Other.Ra", "other");
  doorReadsAFile();
  missingLimits();
  EXPECT_GT(files_->directoryCacheCounts().misses, kept.misses) << "a changed directory is read";
}

// On a busy system the other nodes add and remove files in the system's directory all the
// time, and a listing of it is never current for long: a file there in capitals, as DOS wrote
// it, opens by the name the door gives it without the directory being read.
TEST_F(HostFiles, AFileInCapitalsOpensWithoutReadingABusyDirectory) {
  put("c/RA/USERON.BBS", "useron");
  for (int node = 2; node <= 5; ++node) {
    put("c/RA/UserDoes." + std::to_string(node), "another node's");
    doorReadsAFile();
    const DirectoryCache::Counts before = files_->directoryCacheCounts();
    FileHandle handle = -1;
    ASSERT_EQ(files_->open(Text("C:\\RA\\UserOn.BBS"), Access::read, Sharing::denyNone, handle),
              dos::ok);
    EXPECT_EQ(files_->directoryCacheCounts().misses, before.misses);
    EXPECT_EQ(testing::readThenClose(*files_, handle), "useron");
  }
}

// A file the door has just made itself opens at once: the directory it changed is not read
// again for it.
TEST_F(HostFiles, AFileTheDoorJustMadeOpensWithoutReadingItsDirectoryAgain) {
  const timespec longPast[2] = {{1'000'000, 0}, {1'000'000, 500}};
  for (const char* directory : {"c", "c/RA", "c/Node1"})
    ASSERT_EQ(::utimensat(AT_FDCWD, (root_ / directory).c_str(), longPast, 0), 0);
  FileHandle handle = -1;
  EXPECT_EQ(files_->open(Text("C:\\RA\\LIMITS.RA"), Access::read, Sharing::denyNone, handle),
            dos::fileNotFound);
  ASSERT_EQ(files_->create(Text("C:\\RA\\NODE1.RA"), Sharing::denyNone, handle), dos::ok);
  std::size_t written = 0;
  ASSERT_EQ(files_->write(handle, bytesOf("message"), written), dos::ok);
  files_->close(handle);
  const DirectoryCache::Counts made = files_->directoryCacheCounts();
  ASSERT_EQ(files_->open(Text("C:\\RA\\NODE1.RA"), Access::read, Sharing::denyNone, handle),
            dos::ok);
  EXPECT_EQ(testing::readThenClose(*files_, handle), "message");
  EXPECT_EQ(files_->directoryCacheCounts().misses, made.misses);
  // A name it lacks is still looked for in any case.
  put("c/RA/limits.ra", "limits");
  doorReadsAFile();
  ASSERT_EQ(files_->open(Text("C:\\RA\\LIMITS.RA"), Access::read, Sharing::denyNone, handle),
            dos::ok);
  EXPECT_EQ(testing::readThenClose(*files_, handle), "limits");
}

// However the setting spells the drive's directory (through a link, with "." or a trailing
// slash), the door's working directory is on that drive and paths map into the directory.
TEST_F(HostFiles, ADriveSpelledThroughALinkOrUntidilyIsTheSameDirectory) {
  fs::create_directory_symlink(root_ / "c", root_ / "LinkToC");
  const std::string settings[] = {
      (root_ / "c").string(),
      (root_ / "LinkToC").string(),
      (root_ / "c").string() + "/",
      (root_ / "." / "c").string(),
      (root_ / "d" / ".." / "c").string(),
  };
  for (const std::string& setting : settings) {
    ::setenv("KIVO_DRIVE_C", setting.c_str(), 1);
    files_ = makeHostFileSystem();
    PathName current;
    ASSERT_EQ(files_->currentDirectory(current), dos::ok) << setting;
    EXPECT_EQ(current, Text("C:\\Node1")) << setting;
    EXPECT_EQ(files_->hostPathOf(Text("C:\\RA\\CONFIG.RA")), (root_ / "c/RA/Config.Ra").string())
        << setting;
  }
}

// A drive whose directory is not there yet is looked for again at the next call: once the
// sysop makes it (here a link to another directory), paths map into it.
TEST_F(HostFiles, ADriveMadeAfterTheDoorStartedIsFoundAtTheNextCall) {
  ::setenv("KIVO_DRIVE_E", (root_ / "later").c_str(), 1);
  EXPECT_EQ(files_->hostPathOf(Text("E:\\DOOR.SYS")), (root_ / "later/DOOR.SYS").string());
  fs::create_directory_symlink(root_ / "d", root_ / "later");
  put("d/Door.Sys", "door");
  EXPECT_EQ(files_->hostPathOf(Text("E:\\DOOR.SYS")), (root_ / "d/Door.Sys").string());
  ::setenv("KIVO_DRIVE_E", (root_ / "c").c_str(), 1);
  EXPECT_EQ(files_->hostPathOf(Text("E:\\RA\\CONFIG.RA")), (root_ / "c/RA/Config.Ra").string());
}

TEST_F(HostFiles, WithNoDriveSetCIsTheHostRoot) {
  ::unsetenv("KIVO_DRIVE_C");
  ::unsetenv("KIVO_DRIVE_D");
  EXPECT_EQ(files_->hostPathOf(Text("C:\\")), "/");
  EXPECT_FALSE(files_->hostPathOf(Text("D:\\X")));
  std::string expected = "C:" + (root_ / "c" / "RA").string();
  for (char& ch : expected)
    if (ch == '/') ch = '\\';
  EXPECT_EQ(files_->dosPathOf((root_ / "c" / "RA").string()), Text(expected));
  PathName current;
  ASSERT_EQ(files_->currentDirectory(current), dos::ok);
  EXPECT_EQ(current, files_->dosPathOf((root_ / "c" / "Node1").string()));
}

TEST_F(HostFiles, FailuresGiveTheirDosErrors) {
  put("c/RA/Locked.Ra", "x");
  fs::permissions(root_ / "c/RA/Locked.Ra", fs::perms::owner_read | fs::perms::group_read);
  for (const testing::OpenFailureCase& c : testing::openFailureCases) {
    FileHandle handle = -1;
    EXPECT_EQ(openFile(c.path, c.access, Sharing::denyNone, handle), c.error) << c.path;
  }
  FileHandle handle = -1;
  ASSERT_EQ(openFile("C:\\RA\\LOCKED.RA", Access::read, Sharing::denyNone, handle), dos::ok);
  std::size_t written = 0;
  EXPECT_EQ(files_->write(handle, bytesOf("y"), written), dos::accessDenied);
  EXPECT_EQ(files_->close(handle), dos::ok);
  EXPECT_EQ(files_->close(handle), dos::invalidHandle);
  std::array<std::uint8_t, 4> buffer{};
  std::size_t got = 0;
  EXPECT_EQ(files_->read(0, buffer, got), dos::invalidHandle);  // not one of ours
  EXPECT_EQ(files_->remove(Text("C:\\RA\\MISSING.RA")), dos::fileNotFound);
  EXPECT_EQ(files_->remove(Text("C:\\NOWHERE\\X")), dos::pathNotFound);
  EXPECT_EQ(files_->remove(Text("C:\\RA")), dos::accessDenied);
  EXPECT_EQ(files_->remove(Text("C:\\RA\\LOCKED.RA")), dos::accessDenied);
  EXPECT_EQ(files_->create(Text("C:\\NOWHERE\\NEW.BBS"), Sharing::denyNone, handle),
            dos::pathNotFound);
  EXPECT_EQ(contents("c/RA/Locked.Ra"), "x");
}

TEST_F(HostFiles, SharingModesRefuseConflictingOpensWithinTheProcess) {
  for (const testing::SharingCase& c : testing::sharingCases) {
    FileHandle first = -1, second = -1;
    ASSERT_EQ(openFile("EXITINFO.BBS", c.firstAccess, c.firstSharing, first), dos::ok);
    EXPECT_EQ(openFile("c:\\node1\\exitinfo.bbs", c.secondAccess, c.secondSharing, second), c.error)
        << static_cast<int>(c.firstSharing) << " then " << static_cast<int>(c.secondSharing);
    if (c.error == dos::ok) files_->close(second);
    files_->close(first);
  }
  FileHandle holder = -1, other = -1;
  ASSERT_EQ(openFile("EXITINFO.BBS", Access::readWrite, Sharing::denyAll, holder), dos::ok);
  EXPECT_EQ(files_->create(Text("EXITINFO.BBS"), Sharing::denyNone, other), dos::accessDenied);
  EXPECT_EQ(files_->remove(Text("EXITINFO.BBS")), dos::accessDenied);
  files_->close(holder);
  EXPECT_EQ(contents("c/Node1/ExitInfo.Bbs"), "exitinfo");
}

// What another process gets when it opens the file for reading, denying writers.
int openInAnotherProcess(const char* path) {
  const pid_t child = ::fork();
  if (child == 0) {
    auto files = makeHostFileSystem();
    FileHandle handle = -1;
    ::_exit(files->open(Text(path), Access::read, Sharing::denyWrite, handle));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(HostFiles, ADenyAllOpenRefusesAnotherProcess) {
  FileHandle holder = -1;
  ASSERT_EQ(openFile("C:\\NODE1\\EXITINFO.BBS", Access::readWrite, Sharing::denyAll, holder),
            dos::ok);
  EXPECT_EQ(openInAnotherProcess("C:\\NODE1\\EXITINFO.BBS"), dos::accessDenied);
  files_->close(holder);
  EXPECT_EQ(openInAnotherProcess("C:\\NODE1\\EXITINFO.BBS"), dos::ok);
}

TEST_F(HostFiles, AppendHandlesNeverOverwriteEachOther) {
  put("c/RA/Ra.Log", "start;");
  FileHandle first = -1, second = -1;
  ASSERT_EQ(openFile("C:\\RA\\RA.LOG", Access::append, Sharing::denyNone, first), dos::ok);
  ASSERT_EQ(openFile("C:\\RA\\RA.LOG", Access::append, Sharing::denyNone, second), dos::ok);
  std::size_t written = 0;
  ASSERT_EQ(files_->write(first, bytesOf("node1;"), written), dos::ok);
  ASSERT_EQ(files_->write(second, bytesOf("node2;"), written), dos::ok);
  ASSERT_EQ(files_->write(first, bytesOf("node1;"), written), dos::ok);
  files_->close(first);
  files_->close(second);
  EXPECT_EQ(contents("c/RA/Ra.Log"), "start;node1;node2;node1;");
}

TEST_F(HostFiles, ReadWriteAndCreateWorkOnTheFileFoundInAnyCase) {
  FileHandle handle = -1;
  ASSERT_EQ(files_->create(Text("EXITINFO.BBS"), Sharing::denyAll, handle), dos::ok);
  std::size_t written = 0;
  ASSERT_EQ(files_->write(handle, bytesOf("abc"), written), dos::ok);
  ASSERT_EQ(files_->seek(handle, 5), dos::ok);
  ASSERT_EQ(files_->write(handle, bytesOf("Z"), written), dos::ok);
  std::uint32_t size = 0;
  ASSERT_EQ(files_->size(handle, size), dos::ok);
  EXPECT_EQ(size, 6u);
  ASSERT_EQ(files_->seek(handle, 2), dos::ok);
  std::array<std::uint8_t, 8> buffer{};
  std::size_t got = 0;
  EXPECT_EQ(files_->read(handle, buffer, got), dos::ok);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(files_->read(handle, buffer, got), dos::ok);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(files_->close(handle), dos::ok);
  EXPECT_EQ(contents("c/Node1/ExitInfo.Bbs"), std::string("abc\0\0Z", 6));
  EXPECT_FALSE(fs::exists(root_ / "c/Node1/EXITINFO.BBS"));

  ASSERT_EQ(files_->create(Text("D:\\New.Dat"), Sharing::denyNone, handle), dos::ok);
  files_->close(handle);
  EXPECT_TRUE(fs::exists(root_ / "d/New.Dat"));
  EXPECT_EQ(files_->remove(Text("d:\\NEW.DAT")), dos::ok);
  EXPECT_FALSE(fs::exists(root_ / "d/New.Dat"));
}

// A file created over one that held bytes has none of them left, whatever the door does
// first with it (its old bytes are cut only once the first write has replaced their start);
// and whatever it does last, also when the file system ends with the file still open.
TEST_F(HostFiles, ACreatedFileKeepsNothingOfTheOldOne) {
  const std::string old = "the file as it was, longer than anything written";
  enum class Step { write, seek, read, size, close };
  const struct {
    const char* what;
    std::vector<std::pair<Step, std::string>> steps;  // a write's bytes or a seek's offset
    std::string after;
  } cases[] = {
      {"closed unwritten", {{Step::close, ""}}, ""},
      {"a shorter write", {{Step::write, "new"}, {Step::close, ""}}, "new"},
      {"a longer write", {{Step::write, old + "!"}, {Step::close, ""}}, old + "!"},
      {"two writes", {{Step::write, "ne"}, {Step::write, "w"}, {Step::close, ""}}, "new"},
      {"an empty write", {{Step::write, ""}, {Step::close, ""}}, ""},
      {"a seek before the write",
       {{Step::seek, "3"}, {Step::write, "x"}, {Step::close, ""}},
       std::string("\0\0\0x", 4)},
      {"a read first", {{Step::read, ""}, {Step::write, "ab"}, {Step::close, ""}}, "ab"},
      {"its size first", {{Step::size, ""}, {Step::close, ""}}, ""},
      {"left open", {}, ""},
      {"written and left open", {{Step::write, "new"}}, "new"},
  };
  for (const auto& c : cases) {
    put("c/Node1/UserDoes.1", old);
    FileHandle handle = -1;
    ASSERT_EQ(files_->create(Text("USERDOES.1"), Sharing::denyNone, handle), dos::ok) << c.what;
    for (const auto& [step, argument] : c.steps) {
      std::size_t count = 0;
      std::uint32_t size = 99;
      std::array<std::uint8_t, 8> buffer{};
      switch (step) {
        case Step::write:
          EXPECT_EQ(files_->write(handle, bytesOf(argument), count), dos::ok) << c.what;
          break;
        case Step::seek:
          EXPECT_EQ(files_->seek(handle, static_cast<std::uint32_t>(std::stoul(argument))), dos::ok)
              << c.what;
          break;
        case Step::read:
          EXPECT_EQ(files_->read(handle, buffer, count), dos::ok) << c.what;
          EXPECT_EQ(count, 0u) << c.what << ": a created file reads as empty";
          break;
        case Step::size:
          EXPECT_EQ(files_->size(handle, size), dos::ok) << c.what;
          EXPECT_EQ(size, 0u) << c.what;
          break;
        case Step::close:
          EXPECT_EQ(files_->close(handle), dos::ok) << c.what;
          break;
      }
    }
    // A file left open is closed by the file system's end, as at the program's.
    if (c.steps.empty() || c.steps.back().first != Step::close) files_ = makeHostFileSystem();
    EXPECT_EQ(contents("c/Node1/UserDoes.1"), c.after) << c.what;
    files_->changeDirectory(Text("C:\\Node1"));
  }
}

// A file nobody may write while it is open is read ahead: its bytes come as they are, 128 at a
// time, across each read ahead and after a seek. One that others may write is read as it stands.
TEST_F(HostFiles, SmallReadsGiveTheFileAsItIsWhetherReadAheadOrNot) {
  std::string bytes;
  for (std::size_t i = 0; i < 200'000; ++i) bytes += static_cast<char>('a' + i * 7 % 26);
  std::ofstream(root_ / "c/Node1/Big.Ans", std::ios::binary) << bytes;
  const auto readPiece = [&](FileHandle handle) {
    std::array<std::uint8_t, 128> piece{};
    std::size_t got = 0;
    EXPECT_EQ(files_->read(handle, piece, got), dos::ok);
    return std::string(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
  };
  FileHandle handle = -1;
  ASSERT_EQ(files_->open(Text("BIG.ANS"), Access::read, Sharing::denyWrite, handle), dos::ok);
  std::string all;
  for (std::string piece = readPiece(handle); !piece.empty(); piece = readPiece(handle))
    all += piece;
  EXPECT_EQ(all, bytes);
  // Its end, once read, is not the end for good: what is written after it is read on.
  std::ofstream(root_ / "c/Node1/Big.Ans", std::ios::binary | std::ios::app) << "tail";
  EXPECT_EQ(readPiece(handle), "tail");
  EXPECT_EQ(readPiece(handle), "");
  ASSERT_EQ(files_->seek(handle, 70'000), dos::ok);
  EXPECT_EQ(readPiece(handle), bytes.substr(70'000, 128));
  files_->close(handle);

  ASSERT_EQ(files_->open(Text("BIG.ANS"), Access::read, Sharing::denyNone, handle), dos::ok);
  EXPECT_EQ(readPiece(handle), bytes.substr(0, 128));
  {
    std::fstream other(root_ / "c/Node1/Big.Ans", std::ios::binary | std::ios::in | std::ios::out);
    other.seekp(128);
    other << "another node's";
  }
  EXPECT_EQ(readPiece(handle).substr(0, 14), "another node's");
  files_->close(handle);
}

// Reads of a block or more go straight to the reader, mixed with small ones that come from the
// block read ahead: every pattern gives the file as it is, and a seek after them (to the start
// first, into the last read, before it, to the end) reads from there.
TEST_F(HostFiles, LargeAndSmallReadsGiveTheFileAsItIs) {
  std::string bytes;
  for (std::size_t i = 0; i < 300'000; ++i) bytes += static_cast<char>('a' + i * 11 % 26);
  std::ofstream(root_ / "c/Node1/Big.Ans", std::ios::binary) << bytes;
  const std::vector<std::vector<std::size_t>> patterns = {{65'536},
                                                          {65'537},
                                                          {300'001},
                                                          {100, 65'536},
                                                          {100, 65'536, 70'000, 3},
                                                          {65'536, 128, 200'000}};
  for (const auto& pattern : patterns) {
    SCOPED_TRACE("reads of " + std::to_string(pattern[0]) + " then " +
                 std::to_string(pattern.size() - 1) + " more");
    FileHandle handle = -1;
    ASSERT_EQ(files_->open(Text("BIG.ANS"), Access::read, Sharing::denyWrite, handle), dos::ok);
    std::string all;
    std::size_t last = 0;
    for (std::size_t i = 0; all.size() < bytes.size(); ++i) {
      std::vector<std::uint8_t> piece(pattern[std::min(i, pattern.size() - 1)]);
      std::size_t got = 0;
      ASSERT_EQ(files_->read(handle, piece, got), dos::ok);
      ASSERT_GT(got, 0u) << all.size();
      last = got;
      all.append(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
    }
    EXPECT_EQ(all, bytes);
    for (const std::size_t position : {std::size_t{0}, bytes.size() - last / 2, bytes.size() - last,
                                       std::size_t{5}, bytes.size()}) {
      ASSERT_EQ(files_->seek(handle, static_cast<std::uint32_t>(position)), dos::ok);
      std::array<std::uint8_t, 128> piece{};
      std::size_t got = 0;
      ASSERT_EQ(files_->read(handle, piece, got), dos::ok);
      EXPECT_EQ(std::string(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got)),
                bytes.substr(position, 128))
          << "after a seek to " << position;
    }
    files_->close(handle);
  }
}

// Nothing but a plain file opens, and no open waits: a pipe with nobody at its other end, a
// socket, an endless device to read are files that cannot be opened. A device the sysop sends
// a log to, a terminal or /dev/null, takes what is written.
TEST_F(HostFiles, OnlyPlainFilesOpenAndNoOpenWaits) {
  const fs::path node = root_ / "c" / "Node1";
  ASSERT_EQ(::mkfifo((node / "Pipe.Bbs").c_str(), 0666), 0);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (node / "Sock.Bbs").string();
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink("/dev/zero", node / "Zero.Bbs");
  fs::create_symlink("/dev/null", node / "Null.Log");
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  fs::create_symlink(::ptsname(terminal), node / "Tty.Log");

  struct Case {
    const char* path;
    Access access;
    int error;
  };
  const Case cases[] = {
      {"PIPE.BBS", Access::read, dos::accessDenied},
      {"PIPE.BBS", Access::readWrite, dos::accessDenied},
      {"PIPE.BBS", Access::write, dos::accessDenied},
      {"PIPE.BBS", Access::append, dos::accessDenied},
      {"SOCK.BBS", Access::read, dos::accessDenied},
      {"ZERO.BBS", Access::read, dos::accessDenied},
      {"ZERO.BBS", Access::readWrite, dos::accessDenied},
      {"NULL.LOG", Access::read, dos::accessDenied},
      {"NULL.LOG", Access::append, dos::ok},
      {"NULL.LOG", Access::write, dos::ok},
      {"TTY.LOG", Access::read, dos::accessDenied},
      {"TTY.LOG", Access::append, dos::ok},
  };
  for (const Case& c : cases) {
    FileHandle handle = -1;
    EXPECT_EQ(openFile(c.path, c.access, Sharing::denyNone, handle), c.error)
        << c.path << " " << static_cast<int>(c.access);
    if (c.error == dos::ok) files_->close(handle);
    if (c.access == Access::append) {
      EXPECT_EQ(files_->openOrCreate(Text(c.path), c.access, Sharing::denyNone, handle), c.error)
          << c.path;
      if (c.error == dos::ok) files_->close(handle);
    }
  }
  FileHandle handle = -1;
  EXPECT_EQ(files_->create(Text("PIPE.BBS"), Sharing::denyNone, handle), dos::accessDenied);

  // The log line reaches the terminal.
  ASSERT_EQ(files_->openOrCreate(Text("TTY.LOG"), Access::append, Sharing::denyNone, handle),
            dos::ok);
  std::size_t written = 0;
  EXPECT_EQ(files_->write(handle, bytesOf("logged"), written), dos::ok);
  files_->close(handle);
  std::array<char, 16> shown{};
  pollfd ready{terminal, POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, 5000), 1);
  EXPECT_EQ(std::string(shown.data(), ::read(terminal, shown.data(), shown.size())), "logged");
  ::close(terminal);
  ::close(listener);
}

TEST_F(HostFiles, OpenOrCreateKeepsWhatIsThereAndMakesWhatIsNot) {
  put("c/RA/Ra.Log", "node2;");
  FileHandle handle = -1;
  std::size_t written = 0;
  for (const char* path : {"C:\\RA\\RA.LOG", "C:\\RA\\NEW.LOG"}) {
    ASSERT_EQ(files_->openOrCreate(Text(path), Access::append, Sharing::denyNone, handle), dos::ok)
        << path;
    ASSERT_EQ(files_->write(handle, bytesOf("node1;"), written), dos::ok);
    files_->close(handle);
  }
  EXPECT_EQ(contents("c/RA/Ra.Log"), "node2;node1;");
  EXPECT_EQ(contents("c/RA/NEW.LOG"), "node1;");
  EXPECT_EQ(
      files_->openOrCreate(Text("C:\\NOWHERE\\RA.LOG"), Access::append, Sharing::denyNone, handle),
      dos::pathNotFound);
  EXPECT_EQ(files_->openOrCreate(Text("C:\\RA"), Access::append, Sharing::denyNone, handle),
            dos::accessDenied);
}

std::set<std::string> namesIn(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

// The new bytes reach the file through a new file that takes its place: the file keeps its
// owner, its mode, the link it is reached by and the bytes after the new ones, and the open
// goes on holding it against other programs.
TEST_F(HostFiles, ReplaceStartPutsANewFileInPlaceOfTheOld) {
  const fs::path node = root_ / "c" / "Node1";
  put("c/Node1/ExitInfo.Bbs", "exitinfo and the BBS's tail");
  ::chmod((node / "ExitInfo.Bbs").c_str(), 0640);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((node / "ExitInfo.Bbs").c_str(), 4321, 8765), 0);
  }
  fs::create_symlink("ExitInfo.Bbs", node / "Linked.Bbs");
  const std::set<std::string> names = namesIn(node);
  struct stat old {};
  ASSERT_EQ(::stat((node / "ExitInfo.Bbs").c_str(), &old), 0);

  FileHandle handle = -1;
  ASSERT_EQ(openFile("LINKED.BBS", Access::readWrite, Sharing::denyAll, handle), dos::ok);
  ASSERT_EQ(files_->replaceStart(handle, bytesOf("EXITINFO")), dos::ok);

  EXPECT_EQ(contents("c/Node1/ExitInfo.Bbs"), "EXITINFO and the BBS's tail");
  struct stat now {};
  ASSERT_EQ(::stat((node / "ExitInfo.Bbs").c_str(), &now), 0);
  EXPECT_NE(now.st_ino, old.st_ino);
  EXPECT_EQ(now.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(now.st_uid, 4321u);
    EXPECT_EQ(now.st_gid, 8765u);
  }
  EXPECT_TRUE(fs::is_symlink(node / "Linked.Bbs"));
  EXPECT_EQ(namesIn(node), names);
  EXPECT_EQ(openInAnotherProcess("C:\\NODE1\\EXITINFO.BBS"), dos::accessDenied);
  std::size_t written = 0;
  EXPECT_EQ(files_->write(handle, bytesOf("!"), written), dos::ok);
  EXPECT_EQ(files_->close(handle), dos::ok);
  EXPECT_EQ(openInAnotherProcess("C:\\NODE1\\EXITINFO.BBS"), dos::ok);
  EXPECT_EQ(contents("c/Node1/ExitInfo.Bbs"), "EXITINFO!and the BBS's tail");
}

// A drop file written back shorter: nothing of the old one after the new bytes, whether a new
// file takes its name or (a file with another name, a hard link) it is written in place.
TEST_F(HostFiles, ReplaceWholeLeavesNothingOfTheOldFileAfterTheNewBytes) {
  const fs::path node = root_ / "c" / "Node1";
  put("c/Node1/Door32.Sys", "0\r\n-1\r\n0050\r\n045\r\n");
  put("c/Node1/Door.Sys", "COM0:\r\n0050\r\n");
  fs::create_hard_link(node / "Door.Sys", node / "Other.Sys");
  struct stat old {};
  ASSERT_EQ(::stat((node / "Door32.Sys").c_str(), &old), 0);

  FileHandle handle = -1;
  ASSERT_EQ(openFile("DOOR32.SYS", Access::readWrite, Sharing::denyAll, handle), dos::ok);
  ASSERT_EQ(files_->replaceWhole(handle, bytesOf("0\r\n-1\r\n50\r\n45\r\n")), dos::ok);
  EXPECT_EQ(files_->close(handle), dos::ok);
  EXPECT_EQ(contents("c/Node1/Door32.Sys"), "0\r\n-1\r\n50\r\n45\r\n");
  struct stat now {};
  ASSERT_EQ(::stat((node / "Door32.Sys").c_str(), &now), 0);
  EXPECT_NE(now.st_ino, old.st_ino);

  ASSERT_EQ(openFile("DOOR.SYS", Access::readWrite, Sharing::denyAll, handle), dos::ok);
  ASSERT_EQ(files_->replaceWhole(handle, bytesOf("COM0:\r\n50\r\n")), dos::ok);
  EXPECT_EQ(files_->close(handle), dos::ok);
  EXPECT_EQ(contents("c/Node1/Door.Sys"), "COM0:\r\n50\r\n");
  EXPECT_EQ(contents("c/Node1/Other.Sys"), "COM0:\r\n50\r\n");
}

// What replaceStart answers in another process that may write files of at most `limit` bytes.
int replaceUnderFileSizeLimit(const char* path, const std::string& bytes, rlim_t limit) {
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit fileSize{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &fileSize);
    ::signal(SIGXFSZ, SIG_IGN);
    auto files = makeHostFileSystem();
    FileHandle handle = -1;
    if (files->open(Text(path), Access::readWrite, Sharing::denyAll, handle) != dos::ok)
      ::_exit(99);
    ::_exit(files->replaceStart(handle, bytesOf(bytes)));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(HostFiles, AReplacementTheDiskCannotHoldLeavesTheFileAsItWas) {
  const fs::path node = root_ / "c" / "Node1";
  const std::set<std::string> names = namesIn(node);
  EXPECT_EQ(replaceUnderFileSizeLimit("EXITINFO.BBS", std::string(40, 'n'), 16),
            dos::diskWriteError);
  EXPECT_EQ(contents("c/Node1/ExitInfo.Bbs"), "exitinfo");
  EXPECT_EQ(namesIn(node), names);
  // Bytes the disk can hold, over a longer file: its tail must fit too.
  put("c/Node1/ExitInfo.Bbs", std::string(20, 'o'));
  EXPECT_EQ(replaceUnderFileSizeLimit("EXITINFO.BBS", "new", 16), dos::diskWriteError);
  EXPECT_EQ(contents("c/Node1/ExitInfo.Bbs"), std::string(20, 'o'));
  EXPECT_EQ(replaceUnderFileSizeLimit("EXITINFO.BBS", "new", 32), dos::ok);
  EXPECT_EQ(contents("c/Node1/ExitInfo.Bbs"), "new" + std::string(17, 'o'));
  EXPECT_EQ(namesIn(node), names);
}

TEST_F(HostFiles, SearchListsEntriesWithDosAttributes) {
  fs::create_directories(root_ / "c/Doors/Lang");
  put("c/Doors/Vexlum.Exe", "MZ");
  put("c/Doors/README", "r");
  put("c/Doors/.hidden", "h");
  put("c/Doors/Frozen.Dat", "f");
  fs::permissions(root_ / "c/Doors/Frozen.Dat", fs::perms::owner_read);
  struct Case {
    const char* pattern;
    std::uint8_t wanted;
    std::map<std::string, std::uint8_t> found;  // name -> attributes
  };
  const Case cases[] = {
      {"C:\\DOORS\\*.*",
       0,
       {{"Frozen.Dat", attr::archive | attr::readOnly},
        {"README", attr::archive},
        {"Vexlum.Exe", attr::archive}}},
      {"c:\\doors\\*.*",
       attr::hidden | attr::directory,
       {{".hidden", attr::archive | attr::hidden},
        {"Frozen.Dat", attr::archive | attr::readOnly},
        {"Lang", attr::directory},
        {"README", attr::archive},
        {"Vexlum.Exe", attr::archive}}},
      {"\\DOORS\\V?XLUM.EXE", attr::anyFile, {{"Vexlum.Exe", attr::archive}}},
      {"C:\\DOORS\\*.BAT", attr::anyFile, {}},
  };
  for (const Case& c : cases) {
    SearchRecord record;
    std::map<std::string, std::uint8_t> found;
    for (int error = files_->findFirst(Text(c.pattern), c.wanted, record); error == dos::ok;
         error = files_->findNext(record)) {
      found[record.name.str()] = record.attributes;
      if (record.name == Text("Vexlum.Exe")) {
        EXPECT_EQ(record.size, 2u);
        EXPECT_GE(record.packedTime >> 25, 2020u - 1980u);  // a date of this century
      }
    }
    EXPECT_EQ(found, c.found) << c.pattern;
  }
  SearchRecord record;
  EXPECT_EQ(files_->findFirst(Text("C:\\DOORS\\*.BAT"), 0, record), dos::noMoreFiles);
  EXPECT_EQ(files_->findFirst(Text("C:\\NOWHERE\\*.*"), 0, record), dos::pathNotFound);
}

// A search for one name (no wildcard) gives every spelling of it in sorted order, its
// capitals first: those, as DOS wrote them, come without a read of a directory that the other
// nodes keep changing. One that only a read can tell is there is found all the same.
TEST_F(HostFiles, ASearchForOneNameGivesItsCapitalsFirstWithoutReadingTheDirectory) {
  put("c/RA/CONFIG.RA", "upper");
  put("c/RA/config.ra", "lower");
  put("c/RA/Limits.Ra", "limits");
  const struct {
    const char* pattern;
    std::vector<std::string> found;  // in order
    bool read;                       // whether the directory is read for the first
  } cases[] = {
      {"C:\\RA\\Config.RA", {"CONFIG.RA", "Config.Ra", "config.ra"}, false},
      {"C:\\RA\\LIMITS.RA", {"Limits.Ra"}, true},
      {"C:\\RA\\MODEM.RA", {}, true},
  };
  for (const auto& c : cases) {
    put("c/RA/UserDoes.2", "another node's doing");
    fs::remove(root_ / "c/RA/UserDoes.2");
    doorReadsAFile();
    const DirectoryCache::Counts before = files_->directoryCacheCounts();
    SearchRecord record;
    std::vector<std::string> found;
    int error = files_->findFirst(Text(c.pattern), attr::anyFile, record);
    EXPECT_EQ(files_->directoryCacheCounts().misses > before.misses, c.read) << c.pattern;
    for (; error == dos::ok; error = files_->findNext(record)) found.push_back(record.name.str());
    EXPECT_EQ(error, dos::noMoreFiles) << c.pattern;
    EXPECT_EQ(found, c.found) << c.pattern;
  }
}

TEST_F(HostFiles, CurrentDirectoryFollowsTheWorkingDirectory) {
  PathName current;
  ASSERT_EQ(files_->currentDirectory(current), dos::ok);
  EXPECT_EQ(current, Text("C:\\Node1"));
  ASSERT_EQ(files_->changeDirectory(Text("..\\ra")), dos::ok);
  EXPECT_EQ(fs::current_path(), root_ / "c/RA");
  files_->currentDirectory(current);
  EXPECT_EQ(current, Text("C:\\RA"));
  ASSERT_EQ(files_->changeDirectory(Text("D:\\")), dos::ok);
  files_->currentDirectory(current);
  EXPECT_EQ(current, Text("D:\\"));
  EXPECT_EQ(files_->changeDirectory(Text("C:\\NOWHERE")), dos::pathNotFound);
  EXPECT_EQ(files_->changeDirectory(Text("E:\\")), dos::pathNotFound);
  files_->currentDirectory(current);
  EXPECT_EQ(current, Text("D:\\"));
}

// A working directory deeper than a text holds: reported whole, searched and changed back to.
TEST_F(HostFiles, ADirectoryPastTheRoomOfATextStaysWhole) {
  std::string relative = "Node1";
  for (int level = 0; relative.size() < 300; ++level)
    relative += "/Level" + std::to_string(level) + "_of_a_deep_tree";
  fs::create_directories(root_ / "c" / relative);
  put("c/" + relative + "/Config.Ra", "config");
  std::string dos = "C:\\" + relative;
  std::replace(dos.begin(), dos.end(), '/', '\\');

  ASSERT_EQ(files_->changeDirectory(PathName(dos)), dos::ok);
  PathName current;
  ASSERT_EQ(files_->currentDirectory(current), dos::ok);
  EXPECT_EQ(current.str(), dos);
  SearchRecord record;
  EXPECT_EQ(files_->findFirst(Text("CONFIG.RA"), attr::anyFile, record), dos::ok);
  EXPECT_EQ(record.name, Text("Config.Ra"));
  FileHandle handle = -1;
  ASSERT_EQ(files_->open(PathName(dos + "\\CONFIG.RA"), Access::read, Sharing::denyWrite, handle),
            dos::ok);
  files_->close(handle);
  ASSERT_EQ(files_->changeDirectory(Text("C:\\RA")), dos::ok);
  EXPECT_EQ(files_->changeDirectory(current), dos::ok);
  EXPECT_EQ(fs::current_path(), root_ / "c" / relative);
}

}  // namespace
}  // namespace kivo::platform::host
