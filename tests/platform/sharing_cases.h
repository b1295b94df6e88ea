#pragma once
// The sharing-mode cases both file systems must answer alike: a first open held, a second
// open of the same file, and the DOS error the second gets.

#include "platform/dos_error.h"
#include "platform/platform.h"

namespace kivo::platform::testing {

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

}  // namespace kivo::platform::testing
