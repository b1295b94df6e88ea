/*
 * Checks a simulated DOS file system through the calls a door makes on it: a path goes in with an
 * access and a sharing mode, a handle and a DOS error code come out, and reads, writes and seeks
 * then go through the handle. Tests prepare files with putFile, setAttributes and the fault or
 * size-limit hooks, act through handles, then compare the stored bytes with fileText. Handles have
 * to be closed again, which several tests confirm by counting the open ones at the end. Most tests
 * share a fixture whose current directory is the node's, so bare names mean files there.
 */
#include "platform/sim/sim_files.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/file_system_cases.h"

namespace kivo::platform::sim {
namespace {

// The span only borrows the string's bytes. With a literal, as in bytesOf("abc"), the temporary
// string lives until the end of the full expression, so pass the result straight into a call and
// never keep it in a variable.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// GoogleTest builds a new fixture for each test, so files, attributes, faults and the current
// directory set in one test do not reach the next.
class SimFiles : public ::testing::Test {
 protected:
  SimFiles() {
    fs.setCurrentDirectoryForTest("C:\\NODE1");
    fs.putFile("C:\\RA\\CONFIG.RA", "config");
    fs.putFile("C:\\NODE1\\EXITINFO.BBS", "exitinfo");
  }
  int openFile(const char* path, Access access, Sharing sharing, FileHandle& handle) {
    return fs.open(Text(path), access, sharing, handle);
  }
  // Reads in steps of three bytes so that even short files take several reads: "exitinfo" comes as
  // 3, 3 and 2 bytes, then 0 ends the loop. An error ends it too, so the result alone does not
  // tell a failed read from the end of the file.
  std::string readAll(FileHandle handle) {
    std::string text;
    std::array<std::uint8_t, 3> chunk{};
    std::size_t got = 0;
    while (fs.read(handle, chunk, got) == dos::ok && got > 0)
      text.append(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    return text;
  }
  SimFileSystem fs;
};

TEST_F(SimFiles, OpensThroughAnySpellingOfThePath) {
  // Between them these vary the letter case, use forward slashes, climb with "..", leave out the
  // drive, pass through "." and give a bare name that only the current directory completes.
  const char* paths[] = {"c:\\ra\\config.ra",  "C:/RA/Config.Ra", "..\\RA\\CONFIG.RA",
                         "\\ra\\.\\CONFIG.RA", "exitinfo.bbs",    ".\\EXITINFO.BBS"};
  for (const char* path : paths) {
    FileHandle handle = -1;
    ASSERT_EQ(openFile(path, Access::read, Sharing::denyNone, handle), dos::ok) << path;
    EXPECT_FALSE(readAll(handle).empty()) << path;
    EXPECT_EQ(fs.close(handle), dos::ok);
  }
  EXPECT_EQ(fs.openHandleCount(), 0u);
}

TEST_F(SimFiles, FailuresGiveTheirDosErrors) {
  fs.putFile("C:\\RA\\LOCKED.RA", "x");
  fs.setAttributes("C:\\RA\\LOCKED.RA", attr::readOnly);
  for (const testing::OpenFailureCase& c : testing::openFailureCases) {
    FileHandle handle = -1;
    EXPECT_EQ(openFile(c.path, c.access, Sharing::denyNone, handle), c.error) << c.path;
  }
  FileHandle handle = -1;
  // The read-only attribute refuses writing, not opening as such: the same file still opens for
  // reading.
  EXPECT_EQ(openFile("C:\\RA\\LOCKED.RA", Access::read, Sharing::denyNone, handle), dos::ok);
  fs.close(handle);

  std::array<std::uint8_t, 4> buffer{};
  std::size_t got = 0;
  // No handle is open at this point, so 77 is invalid whatever numbers the opens give out.
  EXPECT_EQ(fs.read(77, buffer, got), dos::invalidHandle);
  EXPECT_EQ(fs.close(77), dos::invalidHandle);
  EXPECT_EQ(fs.remove(Text("C:\\RA\\MISSING.RA")), dos::fileNotFound);
  // A directory is there but is not a file, so removing it or creating over it is access denied. A
  // missing file is file not found, and a missing parent directory is path not found.
  EXPECT_EQ(fs.remove(Text("C:\\RA")), dos::accessDenied);
  EXPECT_EQ(fs.create(Text("C:\\NOWHERE\\NEW.BBS"), Sharing::denyNone, handle), dos::pathNotFound);
  EXPECT_EQ(fs.create(Text("C:\\RA"), Sharing::denyNone, handle), dos::accessDenied);
  EXPECT_EQ(fs.openHandleCount(), 0u);
}

TEST_F(SimFiles, SharingModesRefuseConflictingOpens) {
  for (const testing::SharingCase& c : testing::sharingCases) {
    FileHandle first = -1, second = -1;
    ASSERT_EQ(openFile("C:\\NODE1\\EXITINFO.BBS", c.firstAccess, c.firstSharing, first), dos::ok);
    // The second open spells the path in lower case, so the conflict has to be found by the file
    // itself and not by comparing the path texts.
    EXPECT_EQ(openFile("c:\\node1\\exitinfo.bbs", c.secondAccess, c.secondSharing, second), c.error)
        << static_cast<int>(c.firstSharing) << " then " << static_cast<int>(c.secondSharing);
    // A refused open gives no handle, so only a successful second open has something to close.
    if (c.error == dos::ok) fs.close(second);
    fs.close(first);
  }
  // Creating over a file held deny-all is refused and leaves the bytes alone.
  FileHandle holder = -1, other = -1;
  ASSERT_EQ(openFile("EXITINFO.BBS", Access::readWrite, Sharing::denyAll, holder), dos::ok);
  EXPECT_EQ(fs.create(Text("EXITINFO.BBS"), Sharing::denyNone, other), dos::accessDenied);
  EXPECT_EQ(fs.remove(Text("EXITINFO.BBS")), dos::accessDenied);
  fs.close(holder);
  EXPECT_EQ(fs.fileText("C:\\NODE1\\EXITINFO.BBS"), "exitinfo");
  EXPECT_EQ(fs.openHandleCount(), 0u);
}

TEST_F(SimFiles, ReadWriteAndSeekBehaveAsDos) {
  FileHandle handle = -1;
  // The file grows as "abc", then "Z" at offset 5 makes it 6 bytes long, then "X" replaces the "b"
  // at offset 1. That leaves the position at 2, from where 4 bytes remain: "c", two zeros and "Z".
  ASSERT_EQ(fs.create(Text("C:\\NODE1\\NEW.DAT"), Sharing::denyAll, handle), dos::ok);
  std::size_t written = 0;
  ASSERT_EQ(fs.write(handle, bytesOf("abc"), written), dos::ok);
  EXPECT_EQ(written, 3u);
  ASSERT_EQ(fs.seek(handle, 5), dos::ok);  // past the end: the gap fills with zeros
  ASSERT_EQ(fs.write(handle, bytesOf("Z"), written), dos::ok);
  std::uint32_t size = 0;
  ASSERT_EQ(fs.size(handle, size), dos::ok);
  EXPECT_EQ(size, 6u);
  ASSERT_EQ(fs.seek(handle, 1), dos::ok);
  ASSERT_EQ(fs.write(handle, bytesOf("X"), written), dos::ok);
  std::array<std::uint8_t, 8> buffer{};
  // Starts at a value no read into an 8-byte buffer can give, so the check below proves that the
  // read sets the count.
  std::size_t got = 99;
  EXPECT_EQ(fs.read(handle, buffer, got), dos::ok);  // from 2 to the end
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(fs.read(handle, buffer, got), dos::ok);  // at the end: nothing, and no error
  EXPECT_EQ(got, 0u);
  fs.close(handle);
  // The length 6 is needed because the text holds zero bytes; built from the literal alone, the
  // string would stop after "aXc".
  EXPECT_EQ(fs.fileText("c:\\node1\\new.dat"), std::string("aXc\0\0Z", 6));

  // Creating an existing file empties it; a read-only handle cannot write.
  ASSERT_EQ(fs.create(Text("NEW.DAT"), Sharing::denyNone, handle), dos::ok);
  fs.close(handle);
  EXPECT_EQ(fs.fileText("C:\\NODE1\\NEW.DAT"), "");
  ASSERT_EQ(openFile("NEW.DAT", Access::read, Sharing::denyNone, handle), dos::ok);
  EXPECT_EQ(fs.write(handle, bytesOf("q"), written), dos::accessDenied);
  fs.close(handle);
  EXPECT_EQ(fs.remove(Text("new.dat")), dos::ok);
  EXPECT_FALSE(fs.exists("C:\\NODE1\\NEW.DAT"));
}

TEST_F(SimFiles, FaultHooksFailTheChosenOperation) {
  FileHandle handle = -1;
  // The fault is set in lower case and met in upper case: hooks find their file as opens do,
  // whatever the spelling.
  fs.failOpens("c:\\ra\\config.ra", dos::accessDenied);
  EXPECT_EQ(openFile("C:\\RA\\CONFIG.RA", Access::read, Sharing::denyWrite, handle),
            dos::accessDenied);
  // Setting dos::ok as the error takes the fault away again.
  fs.failOpens("C:\\RA\\CONFIG.RA", dos::ok);
  ASSERT_EQ(openFile("C:\\RA\\CONFIG.RA", Access::readWrite, Sharing::denyWrite, handle), dos::ok);
  // These are set after the open, so a fault must also reach a handle that is already in use.
  fs.failReads("C:\\RA\\CONFIG.RA", dos::diskReadError);
  fs.failWrites("C:\\RA\\CONFIG.RA", dos::diskWriteError);
  std::array<std::uint8_t, 4> buffer{};
  std::size_t got = 0, written = 0;
  EXPECT_EQ(fs.read(handle, buffer, got), dos::diskReadError);
  EXPECT_EQ(fs.write(handle, bytesOf("x"), written), dos::diskWriteError);
  fs.close(handle);
  EXPECT_EQ(fs.fileText("C:\\RA\\CONFIG.RA"), "config");
}

// Plain files match whatever attributes are wanted, while hidden, system and directory entries
// appear only when their bit is asked for. "*.*" also matches README, which has no dot. The names
// are compared in order, and the order expected is that in which the entries were put there.
TEST_F(SimFiles, SearchFiltersByPatternAndAttributes) {
  fs.putFile("C:\\DOORS\\VEXLUM.EXE", "MZ");
  fs.putFile("C:\\DOORS\\README", "r");
  fs.putFile("C:\\DOORS\\SECRET.DAT", "s");
  fs.setAttributes("C:\\DOORS\\SECRET.DAT", attr::hidden);
  fs.putFile("C:\\DOORS\\IO.SYS", "s");
  fs.setAttributes("C:\\DOORS\\IO.SYS", attr::system);
  fs.makeDirectory("C:\\DOORS\\LANG");

  struct Case {
    const char* pattern;
    std::uint8_t wanted;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"C:\\DOORS\\*.*", 0, {"VEXLUM.EXE", "README"}},
      {"c:\\doors\\*.*", attr::hidden, {"VEXLUM.EXE", "README", "SECRET.DAT"}},
      {"C:\\DOORS\\*.*", attr::directory, {"VEXLUM.EXE", "README", "LANG"}},
      {"C:\\DOORS\\*.*", attr::anyFile, {"VEXLUM.EXE", "README", "SECRET.DAT", "IO.SYS", "LANG"}},
      {"C:\\DOORS\\*.exe", attr::anyFile, {"VEXLUM.EXE"}},
      {"..\\DOORS\\?EXLUM.*", 0, {"VEXLUM.EXE"}},
      {"C:\\DOORS\\*.BAT", attr::anyFile, {}},
  };
  for (const Case& c : cases) {
    SearchRecord record;
    std::vector<std::string> names;
    for (int error = fs.findFirst(Text(c.pattern), c.wanted, record); error == dos::ok;
         error = fs.findNext(record)) {
      names.push_back(record.name.str());
      if (names.back() == "LANG") {
        EXPECT_EQ(record.attributes & attr::directory, attr::directory);
      }
      if (names.back() == "VEXLUM.EXE") {
        EXPECT_EQ(record.size, 2u);
      }
    }
    EXPECT_EQ(names, c.names) << c.pattern << " wanting " << int{c.wanted};
  }
  SearchRecord record;
  // The loop above takes any error as the end of the search, so the codes for "nothing matches"
  // and "no such directory" are told apart here.
  EXPECT_EQ(fs.findFirst(Text("C:\\DOORS\\*.BAT"), 0, record), dos::noMoreFiles);
  EXPECT_EQ(fs.findFirst(Text("C:\\NOWHERE\\*.*"), 0, record), dos::pathNotFound);
}

TEST_F(SimFiles, CurrentDirectoryFollowsChanges) {
  PathName current;
  ASSERT_EQ(fs.currentDirectory(current), dos::ok);
  EXPECT_EQ(current, Text("C:\\NODE1"));
  EXPECT_EQ(fs.changeDirectory(Text("\\ra")), dos::ok);
  fs.currentDirectory(current);
  EXPECT_EQ(current, Text("C:\\RA"));  // the stored spelling, not the one asked with
  EXPECT_EQ(fs.changeDirectory(Text("..")), dos::ok);
  fs.currentDirectory(current);
  // The root keeps its trailing backslash, unlike the other directories.
  EXPECT_EQ(current, Text("C:\\"));
  EXPECT_EQ(fs.changeDirectory(Text("C:\\NOWHERE")), dos::pathNotFound);
  EXPECT_EQ(fs.changeDirectory(Text("C:\\RA\\CONFIG.RA")), dos::pathNotFound);
  fs.makeDirectory("D:\\BBS\\NODE2");
  // The change takes the drive along, which is why the bare name DOOR.SYS below is created on D:.
  EXPECT_EQ(fs.changeDirectory(Text("D:\\BBS\\NODE2")), dos::ok);
  fs.currentDirectory(current);
  EXPECT_EQ(current, Text("D:\\BBS\\NODE2"));
  FileHandle handle = -1;
  EXPECT_EQ(fs.create(Text("DOOR.SYS"), Sharing::denyNone, handle), dos::ok);
  fs.close(handle);
  EXPECT_TRUE(fs.exists("D:\\BBS\\NODE2\\DOOR.SYS"));
}

}  // namespace
}  // namespace kivo::platform::sim

namespace kivo::platform::sim {
namespace {

// The file size limit as the host's: a write goes up to it and says how much it wrote; a
// replacement that cannot be held whole leaves the file as it was.
TEST_F(SimFiles, AFullDiskShortensWritesAndRefusesReplacementsWhole) {
  fs.setFileSizeLimit(10);
  FileHandle handle = -1;
  ASSERT_EQ(openFile("EXITINFO.BBS", Access::readWrite, Sharing::denyAll, handle), dos::ok);
  // These 13 bytes exceed the limit of 10, so nothing is written and the old 8 bytes stay.
  EXPECT_EQ(fs.replaceStart(handle, bytesOf("EXITINFO.BBS!")), dos::diskWriteError);
  EXPECT_EQ(fs.fileText("C:\\NODE1\\EXITINFO.BBS"), "exitinfo");
  ASSERT_EQ(fs.replaceStart(handle, bytesOf("EXIT")), dos::ok);
  std::size_t written = 0;
  // After the 4 bytes of "EXIT" there is room for 6 of these 9. The call still returns dos::ok, so
  // a caller learns of the short write only by comparing the count.
  ASSERT_EQ(fs.write(handle, bytesOf("-and-more"), written), dos::ok);
  EXPECT_EQ(written, 6u);
  fs.close(handle);
  EXPECT_EQ(fs.fileText("C:\\NODE1\\EXITINFO.BBS"), "EXIT-and-m");
}

TEST_F(SimFiles, ReplaceWholeLeavesNothingOfTheOldFileAfterTheNewBytes) {
  FileHandle handle = -1;
  ASSERT_EQ(openFile("EXITINFO.BBS", Access::readWrite, Sharing::denyAll, handle), dos::ok);
  // The file held 8 bytes and gets 4; without cutting it to the new length it would read
  // "EXITinfo".
  ASSERT_EQ(fs.replaceWhole(handle, bytesOf("EXIT")), dos::ok);
  fs.close(handle);
  EXPECT_EQ(fs.fileText("C:\\NODE1\\EXITINFO.BBS"), "EXIT");
}

TEST_F(SimFiles, OpenOrCreateKeepsWhatIsThereAndMakesWhatIsNot) {
  FileHandle handle = -1;
  std::size_t written = 0;
  // The first file exists and keeps its text before the appended bytes; the second is made empty
  // first. Only the file is made, never its directory, as the last check shows.
  for (const char* path : {"C:\\RA\\CONFIG.RA", "C:\\RA\\NEW.LOG"}) {
    ASSERT_EQ(fs.openOrCreate(Text(path), Access::append, Sharing::denyNone, handle), dos::ok);
    ASSERT_EQ(fs.write(handle, bytesOf(";more"), written), dos::ok);
    fs.close(handle);
  }
  EXPECT_EQ(fs.fileText("C:\\RA\\CONFIG.RA"), "config;more");
  EXPECT_EQ(fs.fileText("C:\\RA\\NEW.LOG"), ";more");
  EXPECT_EQ(fs.openOrCreate(Text("C:\\NOWHERE\\A.LOG"), Access::append, Sharing::denyNone, handle),
            dos::pathNotFound);
}

// Both handles open when the file is 6 bytes long. If each kept a position of its own, "node2;"
// would land on top of "node1;"; instead the end is found anew at each write. An append handle
// cannot read.
TEST(SimFilesAppend, EveryWriteOfAnAppendHandleLandsAtTheEnd) {
  SimFileSystem files;
  files.putFile("C:\\LOG.TXT", std::string("start;"));
  FileHandle first = -1, second = -1;
  ASSERT_EQ(files.open("C:\\LOG.TXT", Access::append, Sharing::denyNone, first), 0);
  ASSERT_EQ(files.open("C:\\LOG.TXT", Access::append, Sharing::denyNone, second), 0);
  std::size_t written = 0;
  const std::string a = "node1;", b = "node2;";
  files.write(first, {reinterpret_cast<const std::uint8_t*>(a.data()), a.size()}, written);
  files.write(second, {reinterpret_cast<const std::uint8_t*>(b.data()), b.size()}, written);
  files.write(first, {reinterpret_cast<const std::uint8_t*>(a.data()), a.size()}, written);
  std::uint8_t byte = 0;
  std::size_t got = 0;
  EXPECT_EQ(files.read(first, {&byte, 1}, got), dos::accessDenied);
  files.close(first);
  files.close(second);
  EXPECT_EQ(files.fileText("C:\\LOG.TXT"), "start;node1;node2;node1;");
}

}  // namespace
}  // namespace kivo::platform::sim
