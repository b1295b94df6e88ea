#pragma once
// Cases both file systems must answer alike, on a tree with C:\RA\CONFIG.RA and a read-only
// C:\RA\LOCKED.RA and no drive E:; and what an opened file reads.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/dos_error.h"
#include "platform/platform.h"

namespace kivo::platform::testing {

// An open and the DOS error it gets.
struct OpenFailureCase {
  const char* path;
  Access access;
  int error;
};

inline constexpr OpenFailureCase openFailureCases[] = {
    {"C:\\RA\\MISSING.RA", Access::read, dos::fileNotFound},
    {"C:\\NOWHERE\\CONFIG.RA", Access::read, dos::pathNotFound},
    {"C:\\RA\\CONFIG.RA\\X", Access::read, dos::pathNotFound},
    {"E:\\CONFIG.RA", Access::read, dos::pathNotFound},
    {"C:\\RA", Access::read, dos::accessDenied},
    {"C:\\RA", Access::readWrite, dos::accessDenied},
    {"C:\\RA\\LOCKED.RA", Access::readWrite, dos::accessDenied},
    {"C:\\RA\\LOCKED.RA", Access::write, dos::accessDenied},
};

// A first open held, a second open of the same file, and the DOS error the second gets.
struct SharingCase {
  Access firstAccess;
  Sharing firstSharing;
  Access secondAccess;
  Sharing secondSharing;
  int error;
};

inline constexpr SharingCase sharingCases[] = {
    {Access::readWrite, Sharing::denyAll, Access::read, Sharing::denyNone, dos::accessDenied},
    {Access::read, Sharing::denyWrite, Access::read, Sharing::denyWrite, dos::ok},
    {Access::read, Sharing::denyWrite, Access::readWrite, Sharing::denyNone, dos::accessDenied},
    {Access::read, Sharing::denyNone, Access::readWrite, Sharing::denyAll, dos::accessDenied},
    {Access::readWrite, Sharing::denyNone, Access::readWrite, Sharing::denyNone, dos::ok},
    {Access::readWrite, Sharing::compatibility, Access::read, Sharing::denyNone, dos::ok},
    {Access::write, Sharing::denyRead, Access::read, Sharing::denyNone, dos::accessDenied},
    {Access::write, Sharing::denyRead, Access::write, Sharing::denyNone, dos::ok},
};

// The first bytes (up to 64) an open handle reads, as text; the handle is closed after.
inline std::string readThenClose(FileSystem& files, FileHandle handle) {
  std::array<std::uint8_t, 64> bytes{};
  std::size_t got = 0;
  EXPECT_EQ(files.read(handle, bytes, got), dos::ok);
  EXPECT_EQ(files.close(handle), dos::ok);
  return std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(got));
}

}  // namespace kivo::platform::testing
