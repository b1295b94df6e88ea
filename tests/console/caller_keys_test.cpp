// The caller's bytes as the PC keys they stand for, in virtual time.

#include "console/caller_keys.h"

#include <vector>

#include "console/console_fixture.h"
#include "console/key_input.h"
#include "platform/ascii.h"
#include "platform/scan_codes.h"

namespace kivo::testing {
namespace {

using Bytes = std::string;

// Feeds a caller's bytes through the simulated modem at chosen ticks and checks the keys that come
// out. The bytes can be seen at two levels: pollInput moves them into state.remoteKeys, where a PC
// key is a zero followed by its scan code, and getWholeKey returns one character and scan code
// pair per key. Tests call startRemote first and then schedule arrivals relative to elapsed(). The
// gap between arrivals matters, since an escape sequence is told from a lone Esc by time.
Bytes keysOf(const Text& queue) {
  return queue.str();
}

// Bytes holding a zero are built with an explicit length, because a plain literal would end at the
// zero.
struct RemoteCase {
  const char* name;
  Bytes received;
  Bytes queued;
};

void PrintTo(const RemoteCase& c, std::ostream* out) {
  *out << c.name;
}

class RemoteTranslation : public ConsoleSession,
                          public ::testing::WithParamInterface<RemoteCase> {};

TEST_P(RemoteTranslation, QueuesTheCallersBytesAsPcKeys) {
  startRemote();
  // All bytes arrive at the same tick, so no sequence is split by a pause.
  modem.arrive(GetParam().received, elapsed());
  while (modem.waiting() > 0) pollInput();
  EXPECT_EQ(keysOf(state.remoteKeys), GetParam().queued);
}

// Ctrl-G and the 0x7F byte both become the Del pair. Sequences that stand for no key here, such as
// Esc [ Z or Esc x, are queued byte for byte, so nothing the caller sent is lost.
INSTANTIATE_TEST_SUITE_P(Table, RemoteTranslation,
                         ::testing::Values(RemoteCase{"ZeroThenScanCode", Bytes("\0\x3B", 2),
                                                      Bytes("\0\x3B", 2)},
                                           RemoteCase{"CtrlA", "\x01", Bytes("\0\x73", 2)},
                                           RemoteCase{"CtrlC", "\x03", Bytes("\0\x51", 2)},
                                           RemoteCase{"CtrlF", "\x06", Bytes("\0\x74", 2)},
                                           RemoteCase{"CtrlG", "\x07", Bytes("\0\x53", 2)},
                                           RemoteCase{"CtrlR", "\x12", Bytes("\0\x49", 2)},
                                           RemoteCase{"CtrlV", "\x16", Bytes("\0\x52", 2)},
                                           RemoteCase{"Del", "\x7F", Bytes("\0\x53", 2)},
                                           RemoteCase{"Up", "\x1B[A", Bytes("\0\x48", 2)},
                                           RemoteCase{"Down", "\x1B[B", Bytes("\0\x50", 2)},
                                           RemoteCase{"Right", "\x1B[C", Bytes("\0\x4D", 2)},
                                           RemoteCase{"Left", "\x1B[D", Bytes("\0\x4B", 2)},
                                           RemoteCase{"Home", "\x1B[H", Bytes("\0\x47", 2)},
                                           RemoteCase{"End", "\x1B[K", Bytes("\0\x4F", 2)},
                                           RemoteCase{"OtherSequenceStays", "\x1B[Z", "\x1B[Z"},
                                           RemoteCase{"EscThenOther", "\x1Bx", "\x1Bx"},
                                           RemoteCase{"OrdinaryBytes", "aZ\r", "aZ\r"}),
                         [](const auto& c) { return std::string(c.param.name); });

class CallerKeys : public ConsoleSession {};

TEST_F(CallerKeys, ACallersUpIsTheSameTwoKeysAsTheLocalUp) {
  startRemote();
  state.hotKeysEnabled = false;
  door.sim.simKeyboard.typeExtended(72);
  // Elements of a braced list are evaluated left to right, so index 0 holds the first getKey
  // result, the zero, and index 1 the scan code.
  const std::uint8_t local[2] = {getKey(), getKey()};
  modem.arrive("\x1B[A", elapsed());
  const std::uint8_t remote[2] = {getKey(), getKey()};
  EXPECT_EQ(local[0], 0);
  EXPECT_EQ(local[1], 72);
  EXPECT_EQ(remote[0], 0);
  EXPECT_EQ(remote[1], 72);
}

TEST_F(CallerKeys, EscAloneWhenTheNextByteComes200MillisecondsLater) {
  startRemote();
  modem.arrive("\x1B", elapsed());
  modem.arrive("x", elapsed() + 4);  // 4 ticks: 220 ms
  // This poll waits for a byte after the Esc and gives up before tick 4, so it queues the Esc
  // alone and leaves the x with the modem.
  pollInput();
  EXPECT_EQ(keysOf(state.remoteKeys), "\x1B");
  EXPECT_EQ(modem.waiting(), 1u);
  idleFor(4);
  EXPECT_EQ(keysOf(state.remoteKeys), "\x1Bx");
}

TEST_F(CallerKeys, TheThirdByteOfACursorSequenceIsAwaitedWhileCarrierIsWatched) {
  startRemote();
  modem.arrive("\x1B[", elapsed());
  // The first tick that passes drops the carrier. As Esc [ has already come, that tick falls in
  // the wait for the third byte, and the program must end there instead of waiting on.
  door.sim.simClock.onAdvance = [this](std::uint64_t) { modem.dropCarrier(); };
  EXPECT_EQ(runToEnd([] { pollInput(); }), 0);
  EXPECT_NE(door.log().find("Carrier lost.\r\n"), std::string::npos);
}

TEST_F(CallerKeys, ALoneZeroFromTheCallerIsDropped) {
  startRemote();
  modem.arrive(Bytes("\0", 1), elapsed());
  // The q comes one tick after the zero and must not be taken as its scan code. The poll drops the
  // zero and reports no key, and the q is queued later as an ordinary byte.
  modem.arrive("q", elapsed() + 1);
  EXPECT_FALSE(pollInput());
  EXPECT_EQ(keysOf(state.remoteKeys), "");
  idleFor(2);
  EXPECT_EQ(keysOf(state.remoteKeys), "q");
}

// Each expected key is a character and a scan code, one of them zero; both zero means that the
// input was consumed but stands for no key.
struct WholeCase {
  const char* name;
  Bytes sent;
  std::vector<WholeKey> keys;
};

void PrintTo(const WholeCase& c, std::ostream* out) {
  *out << c.name;
}

class WholeCallerKeys : public ConsoleSession, public ::testing::WithParamInterface<WholeCase> {};

// What a door reading whole keys gets of the caller's bytes; the q after them is the next key.
TEST_P(WholeCallerKeys, AreThePcKeysTheyStandFor) {
  startRemote();
  // The added q shows where a sequence ends: bytes left over would appear before it, and reading
  // too far would swallow it.
  modem.arrive(GetParam().sent + "q", elapsed());
  // Reads one key more than the case lists, for the q. For Esc [ A that gives two keys, up and
  // then q.
  std::vector<WholeKey> keys;
  while (keys.size() <= GetParam().keys.size()) keys.push_back(getWholeKey());
  std::vector<WholeKey> expected = GetParam().keys;
  expected.push_back({'q', 0});
  EXPECT_EQ(keys, expected);
}

// The 0x7F byte is a backspace here, although the queue test above expects the Del pair for it,
// while Ctrl-G is Del at both levels. An unknown sequence is taken whole as a single empty key, so
// its tail does not show up as typed letters. An Enter inside an unfinished sequence discards the
// start of it and is returned itself.
INSTANTIATE_TEST_SUITE_P(
    Table, WholeCallerKeys,
    ::testing::Values(WholeCase{"OrdinaryBytes", "a\r", {{'a', 0}, {'\r', 0}}},
                      WholeCase{"DelByteIsBackspace", "\x7F", {{ascii::bs, 0}}},
                      WholeCase{"CtrlGStaysDel", "\x07", {{0, scan::del}}},
                      WholeCase{"AnsiUp", "\x1B[A", {{0, scan::up}}},
                      WholeCase{"Vt220Delete", "\x1B[3~", {{0, scan::del}}},
                      WholeCase{"ApplicationUp", "\x1BOA", {{0, scan::up}}},
                      WholeCase{"SynctermInsert", "\x1B[@", {{0, scan::insert}}},
                      WholeCase{"UnknownSequenceIsNoKey", "\x1B[12~", {{0, 0}}},
                      WholeCase{"LinuxConsoleF1IsNoKey", "\x1B[[A", {{0, 0}}},
                      WholeCase{"MetaLetterIsNoKey", "\x1Bx", {{0, 0}}},
                      WholeCase{"SequenceCutByEnterIsTheEnter", "\x1B[1\r", {{'\r', 0}}}),
    [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace kivo::testing
