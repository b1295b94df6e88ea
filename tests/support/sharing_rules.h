#pragma once
// The sharing rules every file system of the platform keeps within the process: a second open
// of a file already open is refused when either open's sharing denies the other's access.

#include <gtest/gtest.h>

#include "platform/dos_error.h"
#include "platform/platform.h"
#include "util/text.h"

namespace kivo::testing {

// Opens `path` once as each case's first open and `samePath` (the same file named otherwise)
// as its second, and closes both again.
inline void expectSharingRules(platform::FileSystem& files, const char* path,
                               const char* samePath) {
  using platform::Access;
  using platform::Sharing;
  struct Case {
    Access firstAccess;
    Sharing firstSharing;
    Access secondAccess;
    Sharing secondSharing;
    int error;
  };
  const Case cases[] = {
      {Access::readWrite, Sharing::denyAll, Access::read, Sharing::denyNone, dos::accessDenied},
      {Access::read, Sharing::denyWrite, Access::read, Sharing::denyWrite, dos::ok},
      {Access::read, Sharing::denyWrite, Access::readWrite, Sharing::denyNone, dos::accessDenied},
      {Access::read, Sharing::denyNone, Access::readWrite, Sharing::denyAll, dos::accessDenied},
      {Access::readWrite, Sharing::denyNone, Access::readWrite, Sharing::denyNone, dos::ok},
      {Access::readWrite, Sharing::compatibility, Access::read, Sharing::denyNone, dos::ok},
      {Access::write, Sharing::denyRead, Access::read, Sharing::denyNone, dos::accessDenied},
      {Access::write, Sharing::denyRead, Access::write, Sharing::denyNone, dos::ok},
  };
  for (const Case& c : cases) {
    platform::FileHandle first = -1, second = -1;
    ASSERT_EQ(files.open(Text(path), c.firstAccess, c.firstSharing, first), dos::ok);
    EXPECT_EQ(files.open(Text(samePath), c.secondAccess, c.secondSharing, second), c.error)
        << static_cast<int>(c.firstSharing) << " then " << static_cast<int>(c.secondSharing);
    if (c.error == dos::ok) files.close(second);
    files.close(first);
  }
}

}  // namespace kivo::testing
