/*
 * Drives one door from connection to exit, checking first the bytes the caller receives, then the
 * files left on disk. EXITINFO.BBS is read before the start and again after the exit, because the
 * checks compare the two images. Those checks nest: written back builds on rewritten, which builds
 * on the exit time.
 */
#include "support/gauge_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace kivo::testing {

namespace {
using namespace std::chrono_literals;
constexpr auto patience = 20s;
}  // namespace

// Shorter input fills only the front of the record and longer input is cut off, so a wrong size
// must be caught by the caller.
ExitInfoRecord exitInfoFrom(const std::string& bytes) {
  ExitInfoRecord record;
  std::copy_n(bytes.begin(), std::min(bytes.size(), record.bytes.size()), record.bytes.begin());
  return record;
}

void expectExitTimeSet(const ExitInfoRecord& record) {
  const Text time = record.exitTime();
  // Stops here on a wrong length, since the indexing below needs all five characters: in "09:41"
  // the colon is at index 2.
  ASSERT_EQ(time.length(), 5u);
  EXPECT_EQ(time[2], ':');
  EXPECT_TRUE(std::isdigit(time[0]) && std::isdigit(time[1]) && std::isdigit(time[3]) &&
              std::isdigit(time[4]))
      << time.str();
}

ExitInfoRecord expectExitInfoRewritten(const std::string& node, const std::string& before) {
  const std::string bytes = readHostFile(node + "/EXITINFO.BBS");
  // Not an ASSERT, which gtest allows only in functions returning void; the field checks therefore
  // run even after a wrong size.
  EXPECT_EQ(bytes.size(), 2363u);
  EXPECT_NE(bytes, before);
  const ExitInfoRecord after = exitInfoFrom(bytes);
  expectExitTimeSet(after);
  EXPECT_EQ(after.statusPage(), 8);
  return after;
}

void expectExitInfoWrittenBack(const std::string& node, const std::string& before) {
  ExitInfoRecord after = expectExitInfoRewritten(node, before);
  const ExitInfoRecord written = exitInfoFrom(before);
  // The two fields meant to differ are set back to their old values, so the comparison covers
  // every other byte.
  after.exitTime() = written.exitTime();
  after.statusPage() = written.statusPage();
  EXPECT_TRUE(after.bytes == written.bytes) << "bytes the door had no reason to touch changed";
}

void playWholeSession(DoorLine& line, const ChildProcess::Options& door, const std::string& node) {
  const std::string exitInfoBefore = readHostFile(node + "/EXITINFO.BBS");
  ASSERT_TRUE(line.start(door)) << "the door never connected";
  CallerEnd& caller = line.caller();
  ASSERT_TRUE(caller.readUntil("PReSS eNTeR", patience)) << caller.received();
  EXPECT_NE(caller.received().find("\x1b[2J"), std::string::npos);
  EXPECT_NE(caller.received().find("\x1b[8;18HRegular caller"), std::string::npos);
  EXPECT_NE(caller.received().find("\x1b[22;35H"), std::string::npos);
  if (line.telnet()) {
    // WILL ECHO, WILL SUPPRESS-GO-AHEAD, WILL BINARY.
    EXPECT_NE(caller.received().find("\xFF\xFB\x01"), std::string::npos);
    EXPECT_NE(caller.received().find("\xFF\xFB\x03"), std::string::npos);
    // The explicit length keeps the trailing zero byte, which would otherwise end the string after
    // two.
    EXPECT_NE(caller.received().find(std::string("\xFF\xFB\x00", 3)), std::string::npos);
  }
  // The highlight sweeps on across the prompt: a later frame, moved back over the word.
  ASSERT_TRUE(caller.readUntil("\x1b[11D", patience)) << caller.received();

  caller.send(line.enter());
  EXPECT_TRUE(caller.readUntil("[VEX] LuM GaUGeR! CoDeD By ZeNiTh", patience, 0, 4))
      << caller.received();
  EXPECT_EQ(line.door().waitForExit(patience), 0);
  expectExitInfoWrittenBack(node, exitInfoBefore);
  EXPECT_NE(readHostFile(node + "/RA.LOG").find("eXeCuTeD"), std::string::npos);
}

}  // namespace kivo::testing
