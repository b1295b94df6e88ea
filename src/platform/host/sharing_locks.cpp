#include "platform/host/sharing_locks.h"

#include <fcntl.h>

namespace kivo::platform::host {

namespace {

constexpr off_t markerBase = 0x7FFFFF00;
enum Marker : off_t {
  openForReading = 0,
  openForWriting = 1,
  deniesReading = 2,
  deniesWriting = 3
};

constexpr unsigned bitOf(Marker marker) {
  return 1u << marker;
}

// The markers of `set` (a bit for each), a call for each run of neighbouring ones: a lock on
// two neighbouring bytes is the two one-byte locks, to this open and to every other.
template <class Call>
bool eachRunOfMarkers(unsigned set, Call call) {
  for (int first = 0; first < 4;) {
    if ((set & (1u << first)) == 0) {
      ++first;
      continue;
    }
    int end = first;
    while (end < 4 && (set & (1u << end)) != 0) ++end;
    if (!call(markerBase + first, end - first)) return false;
    first = end;
  }
  return true;
}

bool holdMarkers(int fd, unsigned set) {
  return eachRunOfMarkers(set, [fd](off_t start, off_t length) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
  });
}

// Whether another open file description holds any marker of `set`.
bool othersHoldAny(int fd, unsigned set) {
  return !eachRunOfMarkers(set, [fd](off_t start, off_t length) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return ::fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type == F_UNLCK;
  });
}

}  // namespace

bool claimSharing(int fd, Access access, Sharing sharing) {
  const bool reads = accessReads(access), writes = accessWrites(access);
  const bool denyRead = sharingDeniesRead(sharing), denyWrite = sharingDeniesWrite(sharing);
  const auto bit = [](bool on, Marker marker) { return on ? bitOf(marker) : 0u; };
  const unsigned held = bit(reads, openForReading) | bit(writes, openForWriting) |
                        bit(denyRead, deniesReading) | bit(denyWrite, deniesWriting);
  const unsigned refusing = bit(reads, deniesReading) | bit(writes, deniesWriting) |
                            bit(denyRead, openForReading) | bit(denyWrite, openForWriting);
  return holdMarkers(fd, held) && !othersHoldAny(fd, refusing);
}

bool openElsewhere(int fd) {
  return othersHoldAny(fd, bitOf(openForReading)) || othersHoldAny(fd, bitOf(openForWriting));
}

}  // namespace kivo::platform::host
