#include "console/caller_keys.h"

#include <optional>
#include <string_view>

#include "console/cursor_reports.h"
#include "console/input_monitor.h"
#include "platform/ascii.h"
#include "platform/platform.h"
#include "platform/scan_codes.h"
#include "state/session_state.h"
#include "util/multitasker.h"

namespace kivo {

namespace {

// How long the translation looks for the byte after a remote 0 (status checks) and after a
// remote ESC (checks, 10 ms apart).
constexpr int scanCodeChecks = 256;
constexpr int escapeChecks = 10;
constexpr std::uint32_t escapeCheckDelayMs = 10;

// The caller's control codes that stand for PC extended keys.
struct RemoteKey {
  std::uint8_t received;
  std::uint8_t scanCode;
};
// clang-format off
constexpr RemoteKey controlKeys[] = {
    {ascii::ctrlA, scan::ctrlLeft},
    {ascii::ctrlC, scan::pageDown},
    {ascii::ctrlF, scan::ctrlRight},
    {ascii::bel,   scan::del},       // Ctrl-G
    {ascii::ctrlR, scan::pageUp},
    {ascii::ctrlV, scan::insert},
    {ascii::del,   scan::del},
};
// The final byte of ESC [ x cursor sequences.
constexpr RemoteKey cursorKeys[] = {
    {'A', scan::up},   {'B', scan::down}, {'C', scan::right},
    {'D', scan::left}, {'H', scan::home}, {'K', scan::end},
};
// clang-format on

// How a byte of the caller's queue came (state.remoteKeyArrivals).
namespace remoteArrival {
constexpr std::uint8_t alone = 0;
constexpr std::uint8_t withTheLast = 1;  // in one translation with the byte before it
// The scan code of the Del that the caller's DEL byte became: their Backspace key.
constexpr std::uint8_t fromDelByte = 2;
}  // namespace remoteArrival

void queueRemote(std::uint8_t byte, std::uint8_t arrival = remoteArrival::alone) {
  state.remoteKeys += byte;
  state.remoteKeyArrivals += arrival;
}

void queueRemoteExtended(std::uint8_t scanCode, std::uint8_t arrival = remoteArrival::withTheLast) {
  queueRemote(0);
  queueRemote(scanCode, arrival);
}

void translateEscape() {
  auto& clock = platform::current().clock();
  bool found = false;
  for (int check = 0; check < escapeChecks; ++check) {
    if (lineByteWaiting()) {
      found = true;
      break;
    }
    clock.delay(escapeCheckDelayMs);
  }
  if (!found) {
    queueRemote(ascii::esc);
    return;
  }
  const std::uint8_t second = takeLineByte();
  if (second != '[') {
    queueRemote(ascii::esc);
    queueRemote(second, remoteArrival::withTheLast);
    return;
  }
  // No time limit for the third byte, but the session stays watched; the time slice goes
  // back between checks so that the wait does not spin.
  while (!lineByteWaiting()) {
    monitorSession();
    if (!lineByteWaiting()) clock.releaseTimeSlice();
  }
  const std::uint8_t final = takeLineByte();
  for (const RemoteKey& key : cursorKeys) {
    if (key.received == final) return queueRemoteExtended(key.scanCode);
  }
  queueRemote(ascii::esc);
  queueRemote('[', remoteArrival::withTheLast);
  queueRemote(final, remoteArrival::withTheLast);
}

// The caller's sequences for the PC's editing and cursor keys that the translation leaves as
// bytes, by what follows their ESC: VT220 (ESC [ n ~), xterm (ESC [ F, and ESC O x while a
// program has switched its cursor keys to their application form), SyncTERM's Ins (ESC [ @).
struct SequenceKey {
  std::string_view tail;
  std::uint8_t scanCode;
};
// clang-format off
constexpr SequenceKey sequenceKeys[] = {
    {"[1~", scan::home}, {"[2~", scan::insert}, {"[3~", scan::del}, {"[4~", scan::end},
    {"[F",  scan::end},  {"OH",  scan::home},   {"OF",  scan::end}, {"[@", scan::insert},
    {"OA",  scan::up},   {"OB",  scan::down},   {"OC",  scan::right}, {"OD", scan::left},
};
// clang-format on

// The bytes of a control sequence (ECMA-48): parameters and intermediates, then one final.
bool continuesSequence(std::uint8_t byte) {
  return byte >= 0x20 && byte <= 0x3F;
}
bool endsSequence(std::uint8_t byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

// A key of the caller's taken by the door, as the platform is told of it: a password's
// characters as its mask; an extended key not at all but the Del a DEL byte became, as DEL.
void tellTyped(std::uint8_t key, bool scanCode, bool extendedFollows, std::uint8_t arrival) {
  if (scanCode) {
    if (arrival == remoteArrival::fromDelByte) platform::current().callerTyped(ascii::del);
    return;
  }
  if (key == 0 && extendedFollows) return;
  const std::uint8_t mask = state.typingMask;
  platform::current().callerTyped(mask != 0 && key >= ascii::space ? mask : key);
}

// The caller's next byte, local keys left waiting: the rest of a sequence.
std::uint8_t takeRemoteByte() {
  while (state.remoteKeys.empty()) {
    pollInput();
    if (state.remoteKeys.empty()) releaseTimeSlice();
  }
  return dequeueRemote();
}

// What follows a caller's ESC when the line delivered a byte with it: the sequence read to its
// end (its bytes after the ESC), or, where a byte that no sequence holds cuts it, that byte.
struct SequenceRead {
  Text tail;
  std::optional<std::uint8_t> cutBy;
};

SequenceRead readSequence() {
  SequenceRead read;
  std::uint8_t byte = takeRemoteByte();
  read.tail += byte;
  if (byte == '[') {
    byte = takeRemoteByte();
    if (byte == '[') {  // the Linux console's F1 to F5: ESC [ [ A to E
      read.tail += byte;
      byte = takeRemoteByte();
    } else {
      while (continuesSequence(byte)) {
        read.tail += byte;
        byte = takeRemoteByte();
      }
    }
    if (!endsSequence(byte)) return {read.tail, byte};
    read.tail += byte;
  } else if (byte == 'O') {
    byte = takeRemoteByte();
    if (byte < 0x20 || byte > 0x7E) return {read.tail, byte};
    read.tail += byte;
  } else if (byte < 0x20 || byte > 0x7E) {
    return {read.tail, byte};
  }
  // Any other byte: ESC and one character, the Alt key of a terminal whose Meta sends ESC.
  return read;
}

WholeKey sequenceKey(const Text& tail) {
  for (const SequenceKey& key : sequenceKeys) {
    if (tail.view() == key.tail) return {0, key.scanCode};
  }
  return {};
}

// How the caller's byte next in the queue came.
std::uint8_t nextRemoteArrival() {
  const bool known =
      !state.remoteKeys.empty() && state.remoteKeyArrivals.length() == state.remoteKeys.length();
  return known ? state.remoteKeyArrivals[0] : remoteArrival::alone;
}

}  // namespace

void translateRemote(std::uint8_t received) {
  if (received == 0) {
    for (int check = 0; check < scanCodeChecks; ++check) {
      if (lineByteWaiting()) return queueRemoteExtended(takeLineByte());
    }
    return;  // a lone 0 is line noise
  }
  if (received == ascii::esc) {
    // The terminal's answer to the kit's cursor position request is none of the caller's keys.
    if (cursorReportExpected() && takeCursorReport()) return;
    return translateEscape();
  }
  for (const RemoteKey& key : controlKeys) {
    if (key.received != received) continue;
    return queueRemoteExtended(key.scanCode, received == ascii::del ? remoteArrival::fromDelByte
                                                                    : remoteArrival::withTheLast);
  }
  if (!checkPauseKey(received)) queueRemote(received);
}

std::uint8_t dequeueRemote() {
  const bool scanCode = state.remoteScanPending;
  state.remoteScanPending = false;
  const std::uint8_t key = state.remoteKeys[0];
  tellTyped(key, scanCode, key == 0 && state.remoteKeys.length() > 1,
            state.remoteKeyArrivals.empty() ? remoteArrival::alone : state.remoteKeyArrivals[0]);
  if (key == 0 && state.remoteKeys.length() > 1) state.remoteScanPending = true;
  state.remoteKeys.erase(0, 1);
  state.remoteKeyArrivals.erase(0, 1);
  state.lastKeyLocal = false;
  return key;
}

void putBackRemoteKey(std::uint8_t key) {
  state.remoteKeys.insert(0, Text::ofChar(key));
  state.remoteKeyArrivals.insert(0, Text::ofChar(remoteArrival::alone));
}

WholeKey wholeCallerKey(std::uint8_t key) {
  for (;;) {
    if (key == 0) {
      // PuTTY, xterm, the Linux console and telnet send DEL for Backspace; their Delete key
      // sends ESC [ 3 ~. A caller's Ctrl-G stays the Del it stands for.
      const bool fromDelByte = nextRemoteArrival() == remoteArrival::fromDelByte;
      const std::uint8_t code = getKey();
      if (fromDelByte) return {ascii::bs, 0};
      return {0, code};
    }
    // A lone ESC is the Esc key: what came after it came later, and is a key of its own.
    const bool startsSequence = key == ascii::esc && nextRemoteArrival() != remoteArrival::alone;
    if (!startsSequence) return {key, 0};
    const SequenceRead read = readSequence();
    if (!read.cutBy) return sequenceKey(read.tail);
    key = *read.cutBy;
  }
}

}  // namespace kivo
