/*
 * Checks the DOS rules for paths, names, wildcards, sharing and searches as plain functions, with
 * no file system behind them. A path is parsed into a drive and components, resolved against the
 * current directory's components, and joined again with a drive. The other tests are tables of
 * inputs and expected answers, where a row often differs from its neighbour in the one detail that
 * decides the result.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kivo::platform {
namespace {

TEST(DosPath, ResolvesAgainstTheCurrentDirectory) {
  struct Case {
    const char* path;
    char drive;
    std::string resolved;  // against C:\NODE1\WORK
  };
  // A drive of 0 means the path named none. Drive letters become upper case and slashes become
  // backslashes, but names keep their case. With NODE1 and WORK as current directory,
  // "..\USERON.BBS" drops WORK and gives C:\NODE1\USERON.BBS, while ".." at the root stays there.
  // Doubled and trailing backslashes disappear.
  const Case cases[] = {
      {"C:\\RA\\CONFIG.RA", 'C', "C:\\RA\\CONFIG.RA"},
      {"d:/ra/config.ra", 'D', "D:\\ra\\config.ra"},
      {"EXITINFO.BBS", 0, "C:\\NODE1\\WORK\\EXITINFO.BBS"},
      {"..\\USERON.BBS", 0, "C:\\NODE1\\USERON.BBS"},
      {".\\a\\.\\b", 0, "C:\\NODE1\\WORK\\a\\b"},
      {"\\..\\..\\X", 0, "C:\\X"},
      {"C:\\\\DOORS\\\\", 'C', "C:\\DOORS"},
      {"\\", 0, "C:\\"},
  };
  const std::vector<std::string> current{"NODE1", "WORK"};
  for (const Case& c : cases) {
    const DosPath parsed = parseDosPath(c.path);
    EXPECT_EQ(parsed.drive, c.drive) << c.path;
    EXPECT_EQ(
        joinDosPath(parsed.drive != 0 ? parsed.drive : 'C', resolveComponents(parsed, current)),
        c.resolved)
        << c.path;
  }
}

TEST(DosPath, NamesCompareWithoutCaseIncludingCodePage437Letters) {
  EXPECT_TRUE(sameDosName("Config.Ra", "CONFIG.RA"));
  EXPECT_TRUE(sameDosName("\x81\x82\x84\x86\x87\x91\x94\xA4", "\x9A\x90\x8E\x8F\x80\x92\x99\xA5"));
  EXPECT_FALSE(sameDosName("CONFIG.RA", "CONFIG.R"));
  // Case folding pairs an accented small letter with its own capital and does not strip the
  // accent.
  EXPECT_FALSE(sameDosName("\x81", "U"));
}

TEST(DosPath, WildcardsMatchAsInDos) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.*", "CONFIG.RA", true},
      {"*.*", "README", true},
      {"*.RAL", "english.ral", true},
      {"*.RAL", "ENGLISH.RA", false},
      {"NODE?.*", "NODE1", true},
      {"NODE?.*", "NODE12.X", false},
      {"FOO?????.BBS", "FOO.BBS", true},
      {"*.", "README", true},
      {"*.", "README.TXT", false},
      {"EXITINFO.BBS", "ExitInfo.Bbs", true},
      {"?", "AB", false},
      {"A*B", "AXXB", true},
      {"A*B", "AXXC", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(matchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
}

TEST(DosPath, SharingModesRefuseEachOtherSymmetrically) {
  struct Case {
    Access openAccess;
    Sharing openSharing;
    Access newAccess;
    Sharing newSharing;
    bool conflict;
  };
  // Two opens conflict when either one's sharing mode denies an access the other has. In the
  // fourth row the new open denies all while a reader is there, so it is refused. In the fifth it
  // denies only writers and the holder just reads, so both may stay.
  const Case cases[] = {
      {Access::readWrite, Sharing::denyAll, Access::read, Sharing::denyNone, true},
      {Access::read, Sharing::denyWrite, Access::read, Sharing::denyWrite, false},
      {Access::read, Sharing::denyWrite, Access::readWrite, Sharing::denyNone, true},
      {Access::read, Sharing::denyNone, Access::readWrite, Sharing::denyAll, true},
      {Access::read, Sharing::denyNone, Access::write, Sharing::denyWrite, false},
      {Access::write, Sharing::denyNone, Access::read, Sharing::denyWrite, true},
      {Access::write, Sharing::denyRead, Access::read, Sharing::denyNone, true},
      {Access::write, Sharing::denyRead, Access::write, Sharing::denyNone, false},
      {Access::readWrite, Sharing::compatibility, Access::readWrite, Sharing::denyNone, false},
      {Access::readWrite, Sharing::denyNone, Access::readWrite, Sharing::compatibility, false},
  };
  for (const Case& c : cases) {
    // The function takes the new open first, the reverse of the order in the rows.
    EXPECT_EQ(sharingConflicts(c.newAccess, c.newSharing, c.openAccess, c.openSharing), c.conflict)
        << static_cast<int>(c.openAccess) << "/" << static_cast<int>(c.openSharing) << " then "
        << static_cast<int>(c.newAccess) << "/" << static_cast<int>(c.newSharing);
  }
}

TEST(DosPath, SearchListsSpecialEntriesOnlyWhenAsked) {
  // Archive and read-only entries are listed without being asked for. Hidden ones and directories
  // must be requested, and an entry with both attributes needs both, so asking for directories
  // alone leaves out a hidden one.
  EXPECT_TRUE(searchWants(attr::archive | attr::readOnly, 0));
  EXPECT_FALSE(searchWants(attr::hidden, 0));
  EXPECT_TRUE(searchWants(attr::hidden, attr::hidden));
  EXPECT_FALSE(searchWants(attr::directory | attr::hidden, attr::directory));
  EXPECT_TRUE(searchWants(attr::directory, attr::anyFile));
}

}  // namespace
}  // namespace kivo::platform
