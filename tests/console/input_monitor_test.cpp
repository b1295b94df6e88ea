// Keys from both sides, the tick counters and the session watch, in virtual time.

#include "console/input_monitor.h"

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "comm/text_stream.h"
#include "console/console_fixture.h"
#include "lang/prompt_texts.h"
#include "platform/scan_codes.h"

namespace kivo::testing {
namespace {

using Bytes = std::string;

// Feeds keys to the simulated keyboard and bytes to the simulated modem, then checks how polling
// turns them into PC keys in two queues, one local and one remote, from which getKey takes them.
// The same polls count clock ticks, charge minutes, call the idle hook and watch the carrier, so
// many tests set counters in the shared session state and then poll. Time is virtual, which lets
// the limits be tested to the exact tick. Tests in which the session ends run their last steps
// through the exit procedure and read the exit code, the log or the saved record.
Bytes keysOf(const Text& queue) {
  return queue.str();
}

class Input : public ConsoleSession {};

TEST_F(Input, AfterARemoteZeroTheRemoteScanCodeComesBeforeWaitingLocalKeys) {
  startRemote();
  state.localKeys = "ab";
  state.remoteKeys = Text(Bytes("\0\x48z", 3));
  std::string order;
  for (int i = 0; i < 5; ++i) order += static_cast<char>(getKey());
  // Local first; the remote 0 and its scan code stay together.
  EXPECT_EQ(order,
            "a"
            "b" +
                Bytes("\0\x48", 2) + "z");
  state.localKeys = "c";
  state.remoteKeys = Text(Bytes("\0\x50", 2));
  // With the local queue empty, the next read takes the remote 0. The d that is queued after it
  // has to wait although local keys normally go first, since 0x50 read apart from its 0 would look
  // like a capital P.
  state.localKeys = "";
  EXPECT_EQ(getKey(), 0);
  state.localKeys = "d";
  EXPECT_EQ(getKey(), 0x50);  // the scan code, although a local key waits
  EXPECT_EQ(getKey(), 'd');
}

TEST_F(Input, LocalFunctionKeysSwitchPagesAndAreNeverReturned) {
  startLocal();
  // Scan codes 59 to 68 are F1 to F10, so the page is the scan code less 58: 68 shows page 10, and
  // 60 below shows page 2.
  for (std::uint8_t scan = 59; scan <= 68; ++scan) door.sim.simKeyboard.typeExtended(scan);
  door.sim.simKeyboard.type("k");
  EXPECT_EQ(getKey(), 'k');
  EXPECT_EQ(state.exitInfo.statusPage(), 10);  // F10 came last
  door.sim.simKeyboard.typeExtended(60);
  pollInput();
  EXPECT_EQ(state.exitInfo.statusPage(), 2);
}

// Kept at namespace scope so that the handler can be a lambda without captures; the test sets it
// back to 0 itself.
int f9Runs = 0;

TEST_F(Input, AHandlerForF9RunsAndThePageStillChanges) {
  startLocal();
  f9Runs = 0;
  // The table is indexed by scan code. The handler runs in addition to the page change, so 67
  // still leads to page 9.
  state.hotKeyTable.handlers[67] = [] { ++f9Runs; };
  door.sim.simKeyboard.typeExtended(67);
  EXPECT_FALSE(pollInput());
  EXPECT_EQ(f9Runs, 1);
  EXPECT_EQ(state.exitInfo.statusPage(), 9);
}

TEST_F(Input, WithTheStatusLineLockedFunctionKeysAreSwallowed) {
  startLocal();
  showStatusPage(3);
  const std::string before = row(24) + row(25);
  state.statusLocked = true;
  door.sim.simKeyboard.typeExtended(59);
  // The key is taken from the keyboard but not queued, and neither the page number nor the two
  // status rows may change.
  EXPECT_FALSE(pollInput());
  EXPECT_EQ(state.exitInfo.statusPage(), 3);
  EXPECT_EQ(row(24) + row(25), before);
}

TEST_F(Input, ExtendedKeysAbove150AndHotKeysWhileDisabledAreQueued) {
  startLocal();
  door.sim.simKeyboard.typeExtended(151);
  state.hotKeysEnabled = false;
  door.sim.simKeyboard.typeExtended(36);  // Alt-J
  pollInput();
  pollInput();
  // Each key adds its own 0 and scan code: 151 is 0x97 and 36 is 0x24.
  EXPECT_EQ(keysOf(state.localKeys), Bytes("\0\x97\0\x24", 4));
}

std::vector<std::uint16_t> idleCalls;

TEST_F(Input, TheIdleHookIsCalledAfterMoreThan1092TicksAndAKeyResetsTheCount) {
  startLocal();
  idleCalls.clear();
  state.onIdleMinute = [](std::uint16_t minutes) {
    idleCalls.push_back(minutes);
    // Answering false lets the session go on, which the rest of the test needs.
    return false;
  };
  // The limit is strict: 1092 idle ticks are not yet enough, and the call comes at tick 1093.
  idleFor(1092);
  EXPECT_TRUE(idleCalls.empty());
  idleFor(1);
  EXPECT_EQ(idleCalls, std::vector<std::uint16_t>{1});
  door.sim.simKeyboard.type("k");
  pollInput();
  getKey();
  idleFor(1092);
  EXPECT_EQ(idleCalls.size(), 1u);
  idleFor(1);
  // The second call reports 1 again, not 2, because the key started the count afresh.
  EXPECT_EQ(idleCalls, (std::vector<std::uint16_t>{1, 1}));
}

TEST_F(Input, EachCharged1092TicksCostAMinute) {
  startLocal();
  state.onMinuteTick = nullptr;
  const std::uint16_t used = static_cast<std::uint16_t>(state.exitInfo.minutesUsedToday());
  // Unlike the idle hook, the charge comes at exactly 1092 ticks: after 1091 the minute is still
  // whole, and one tick more takes it.
  idleFor(1091);
  EXPECT_EQ(state.exitInfo.minutesLeft(), 60);
  idleFor(1);
  EXPECT_EQ(state.exitInfo.minutesLeft(), 59);
  EXPECT_EQ(state.exitInfo.minutesUsedToday(), used + 1);
  state.timeFrozen = true;
  // Well over a minute's worth of ticks, so a charge made in spite of the frozen time would show.
  idleFor(2000);
  EXPECT_EQ(state.exitInfo.minutesLeft(), 59);
}

TEST_F(Input, TheFirstTickReadingIsOnlyRecordedAndMidnightAddsNothing) {
  // Set before the session starts, so that the jump of the clock is not itself counted as elapsed
  // time.
  door.sim.simClock.set(2024, 3, 5, 23, 59, 58);
  startLocal();
  state.onMinuteTick = nullptr;
  idleFor(100);  // across midnight
  // The ticks between the last reading before midnight and midnight are lost.
  EXPECT_LT(state.minuteTicks, 100);
  EXPECT_GT(state.minuteTicks, 90);
  // A last reading of 0 means that there is none yet. The next count only records the clock;
  // otherwise all ticks since midnight would be added at once.
  state.lastTickCount = 0;
  state.minuteTicks = 0;
  countTicks();
  EXPECT_EQ(state.minuteTicks, 0);
}

TEST_F(Input, TheCountersAre16Bit) {
  startLocal();
  state.countIdle = true;
  state.idleTicks = 65530;
  // Moving the last reading back makes the next count see 10 ticks: 65530 + 10 is 65540, which
  // leaves 4 after the wrap at 65536.
  state.lastTickCount -= 10;
  countTicks();
  EXPECT_EQ(state.idleTicks, 4);
}

TEST_F(Input, DelayMonitoredWaitsItsTicksAlsoAcrossMidnight) {
  startLocal();
  std::uint32_t before = biosTicks();
  delayMonitored(1000);
  // The clock makes about 18.2 ticks a second, so 1000 ms comes to 18 whole ticks and 5000 ms to
  // 91.
  EXPECT_EQ(biosTicks() - before, 18u);
  // The jump to just before midnight is no idleness of the caller's.
  state.countIdle = false;
  door.sim.simClock.set(2024, 3, 5, 23, 59, 59);
  before = biosTicks();
  delayMonitored(5000);  // 91 ticks, of which about 72 after midnight
  EXPECT_LT(biosTicks(), before);
  // The tick count starts again at midnight, so a day's ticks are added before the earlier reading
  // is subtracted.
  EXPECT_EQ(biosTicks() + platform::ticksPerDay - before, 91u);
}

// The tick amount is taken of the whole millisecond count: the longest waits last their time.
TEST_F(Input, DelayMonitoredWaitsItsTicksUpToTheLongestWait) {
  struct Case {
    std::uint16_t milliseconds;
    std::uint32_t ticks;
  };
  const Case cases[] = {
      {65'508, 1'191},
      {65'509, 1'191},  // the first whose sum with 27 passes 16 bits
      {65'535, 1'192},  // the longest wait there is
  };
  startLocal();
  state.onMinuteTick = nullptr;
  state.countIdle = false;
  for (const Case& c : cases) {
    const std::uint32_t before = biosTicks();
    delayMonitored(c.milliseconds);
    EXPECT_EQ(platform::ticksBetween(before, biosTicks()), c.ticks) << c.milliseconds << " ms";
  }
}

TEST_F(Input, TakingMinutesPastZeroWrapsWithoutEndingTheSessionUntilTheNextMinute) {
  ExitInfoRecord record = sampleExitInfo();
  record.minutesLeft() = 3;
  start(record);
  state.onMinuteTick = nullptr;
  adjustTime(-5);
  // The field is an unsigned 16-bit number: 3 - 5 is -2, stored as 65534. The adjustment alone
  // does not end the session.
  EXPECT_EQ(state.exitInfo.minutesLeft(), 65534);
  // A full minute is placed in the counter, so that the next pass charges it, takes 65534 to 65533
  // and ends the session.
  state.minuteTicks = 1092;
  EXPECT_EQ(runToEnd([] { monitorSession(); }), 0);
  EXPECT_EQ(door.exitInfoAfter().minutesLeft(), 65533);
}

TEST_F(Input, NonStopKeysAreEatenAndTheStopKeyIsTaken) {
  startRemote();
  setStopKeys("sS");
  modem.arrive("x", elapsed());
  EXPECT_FALSE(stopKeyPressed());
  EXPECT_TRUE(state.remoteKeys.empty());  // eaten
  modem.arrive("s", elapsed());
  EXPECT_TRUE(stopKeyPressed());
  // The check only finds the stop key and leaves it queued. Taking it is a separate step, which
  // also purges the port once and clears the set of stop keys.
  EXPECT_EQ(keysOf(state.remoteKeys), "s");
  const int purges = modem.purges();
  EXPECT_EQ(takeStopKey(), 's');
  EXPECT_EQ(modem.purges(), purges + 1);
  EXPECT_TRUE(state.stopKeys.empty());
}

TEST_F(Input, WaitForKeyInSkipsOtherKeysAndCountsExtendedKeysAsZero) {
  startLocal();
  // Otherwise Up and Down would change the time left instead of arriving as extended keys.
  state.hotKeysEnabled = false;
  door.sim.simKeyboard.type("ab");
  door.sim.simKeyboard.typeExtended(72);
  door.sim.simKeyboard.type("y");
  EXPECT_EQ(waitForKeyIn("yn"), 'y');
  door.sim.simKeyboard.type("q");
  door.sim.simKeyboard.typeExtended(80);
  // A set holding just the zero byte accepts any extended key: q is skipped, and the 0 of the Down
  // key is the answer.
  EXPECT_EQ(waitForKeyIn(Text(Bytes("\0", 1))), 0);
  flushInput();
  EXPECT_TRUE(state.localKeys.empty());
}

TEST_F(Input, APauseKeyHoldsInputUntilTheNextKey) {
  startLocal();
  state.pauseKeys = "p";
  door.sim.simKeyboard.type("pqr");
  EXPECT_EQ(getKey(), 'r');  // p paused, q ended the pause
  // The set of pause keys outlives the pause, so the same key can pause again.
  EXPECT_EQ(state.pauseKeys, Text("p"));
}

TEST_F(Input, TheTimeWarningsAndTheFarewellReachTheCaller) {
  startRemote();
  warnTimeLeft(2);
  warnTimeLeft(4);
  warnTimeLeft(0);
  // The expected text has nothing for 4 minutes, because that call must stay silent. Just the end
  // of the received data is compared, as the start of the session may have sent text too.
  const std::string warnings = promptText(65).str() + " 2 " + promptText(40).str() + "!\a\r\n" +
                               promptText(64).str() + "\r\n";
  ASSERT_GE(modem.received().size(), warnings.size());
  EXPECT_EQ(modem.received().substr(modem.received().size() - warnings.size()), warnings);
  EXPECT_FALSE(warnIdle(3));
  EXPECT_TRUE(warnIdle(4));
  EXPECT_NE(
      modem.received().find(promptText(67).str() + "\a\r\n" + promptText(66).str() + "\a\r\n"),
      std::string::npos);
}

struct IdleMinute {
  std::uint16_t minutes;
  int says;  // the prompt the caller is sent, or 0
  bool disconnects;
};

void PrintTo(const IdleMinute& c, std::ostream* out) {
  *out << c.minutes << " idle minutes";
}

// A gap without monitoring (the sysop's Alt-S or Alt-O dialog) lets the count jump past 3 and 4.
class IdleHook : public ConsoleSession, public ::testing::WithParamInterface<IdleMinute> {};

TEST_P(IdleHook, WarnsAtThreeAndDisconnectsFromFourOn) {
  startRemote();
  const std::size_t before = modem.received().size();
  EXPECT_EQ(warnIdle(GetParam().minutes), GetParam().disconnects);
  const std::string said = modem.received().substr(before);
  // A case with no prompt expects that not a single byte was sent.
  EXPECT_EQ(said, GetParam().says == 0 ? "" : promptText(GetParam().says).str() + "\a\r\n");
}

// The case is named after its minutes, so each value may appear once. 5 and 59 show that the
// disconnect holds for every later count tested, not just for 4.
INSTANTIATE_TEST_SUITE_P(Minutes, IdleHook,
                         ::testing::Values(IdleMinute{1, 0, false}, IdleMinute{2, 0, false},
                                           IdleMinute{3, 67, false}, IdleMinute{4, 66, true},
                                           IdleMinute{5, 66, true}, IdleMinute{59, 66, true}),
                         [](const auto& c) { return std::to_string(c.param.minutes); });

TEST_F(Input, ACallerIdleThroughFiveMinutesOfTheSecurityDialogIsDisconnected) {
  startLocal();
  // Leaves ample time beyond the five-minute dialog: an end by inactivity saves 15 minutes, which
  // an end by the time limit would not.
  state.exitInfo.minutesLeft() = 20;
  const std::uint64_t opened = elapsed();
  door.sim.simKeyboard.typeExtended(31);  // Alt-S, answered with Esc five minutes later
  bool answered = false;
  door.sim.simClock.onAdvance = [this, opened, &answered](std::uint64_t ticks) {
    // The hook runs at each advance of the clock. It waits for 5460 ticks, and the flag keeps it
    // from typing Esc a second time.
    if (answered || ticks < opened + 5 * 1092) return;
    answered = true;
    door.sim.simKeyboard.type("\x1B");
  };

  EXPECT_EQ(runToEnd([] {
              // The loop has no exit of its own, so only the end of the session can bring the exit
              // code back.
              for (;;) getKey();
            }),
            0);

  const std::string log = door.log();
  const std::string line = "Keyboard inactivity timeout. User disconnected.\r\n";
  ASSERT_GE(log.size(), line.size()) << log;
  EXPECT_EQ(log.substr(log.size() - line.size()), line) << log;
  // Ended at the first pass after the dialog, not by the time limit fifteen minutes later.
  EXPECT_EQ(door.exitInfoAfter().minutesLeft(), 15);
  EXPECT_NE(door.rows(1, 25).find(promptText(66).str()), std::string::npos);
}

// The host can tell that nothing came since a look (its mark stands), and a look then does
// nothing. On the simulated machine, a mark the test moves whenever it gives input.
class TellingPlatform : public platform::Platform {
 public:
  explicit TellingPlatform(platform::sim::SimPlatform& sim) : sim_(sim) {}
  platform::FileSystem& files() override { return sim_.files(); }
  platform::Clock& clock() override { return sim_.clock(); }
  platform::TextScreen& screen() override { return sim_.screen(); }
  platform::Keyboard& keyboard() override { return sim_.keyboard(); }
  platform::FossilDriver& fossil() override { return sim_.fossil(); }
  platform::Environment& environment() override { return sim_.environment(); }
  platform::ProcessSignals& signals() override { return sim_.signals(); }
  platform::Speaker& speaker() override { return sim_.speaker(); }
  platform::InputMark inputMark() override { return {events, sim_.simClock.biosTicks(), 0}; }
  // As the host: the events read again, the tick taken over.
  platform::InputMark inputMarkWithoutTheTick(const platform::InputMark& last) override {
    return {events, last.ticks, 0};
  }
  std::uint64_t events = 0;

 private:
  platform::sim::SimPlatform& sim_;
};

class InputToldNothingCame : public Input {
 protected:
  // GoogleTest calls this after the fixture is fully built, so both the simulated machine and the
  // wrapper around it exist by then.
  void SetUp() override { platform::install(&telling); }
  TellingPlatform telling{door.sim};
};

TEST_F(InputToldNothingCame, AKeyBehindKeysThatQueueNothingIsTakenAtTheNextLook) {
  startRemote();
  // Page keys queue nothing: the looks that take them find no key, with more behind them.
  door.sim.simKeyboard.typeExtended(scan::f1);
  door.sim.simKeyboard.typeExtended(scan::f2);
  door.sim.simKeyboard.type("q");
  // Raised once for three keys. The looks that take F1 and F2 report no key, yet they must not let
  // the next look conclude from the unmoved mark that the keyboard is empty.
  ++telling.events;
  EXPECT_FALSE(pollInput());
  EXPECT_FALSE(pollInput());
  EXPECT_TRUE(pollInput());
  EXPECT_EQ(getKey(), 'q');
  EXPECT_FALSE(pollInput());
  // A key the program puts back in a queue is there at the next look.
  state.remoteKeys += 'z';
  EXPECT_TRUE(pollInput());
}

TEST_F(InputToldNothingCame, TheMinutesAndTheCarrierAreStillWatched) {
  startRemote();
  state.onMinuteTick = nullptr;
  idleFor(platform::ticksPerMinute);
  EXPECT_EQ(state.exitInfo.minutesLeft(), 59);
  EXPECT_EQ(runToEnd([&] {
              modem.dropCarrier();
              // Losing the carrier counts as an event too. If the poll returns all the same, the
              // failure after it is reported.
              ++telling.events;
              pollInput();
              ADD_FAILURE() << "the lost carrier was not seen";
            }),
            0);
  EXPECT_NE(door.log().find("Carrier lost."), std::string::npos) << door.log();
}

// A writer between blocks skips its look for a stop key while nothing came since the last
// look: held to the look itself, which must then find no key and change nothing, whatever
// came before (keys of either side, stop keys or not, extended ones, a key put back, ticks,
// nothing at all).
TEST_F(InputToldNothingCame, WhenNothingCameALookForAStopKeyFindsNoneAndChangesNothing) {
  startRemote();
  state.onMinuteTick = nullptr;
  state.onIdleMinute = nullptr;
  std::mt19937 random(32);
  int stops = 0;
  for (int step = 0; step < 3000; ++step) {
    if (state.stopKeys.empty() || stopMarked()) {
      flushInput();
      setStopKeys("Ss");
    }
    switch (random() % 8) {
      case 0:
        door.sim.simKeyboard.type(random() % 2 == 0 ? "S" : "x");
        ++telling.events;
        break;
      case 1:
        modem.type(random() % 2 == 0 ? "s" : "\x1b[A");
        ++telling.events;
        break;
      case 2:
        door.sim.simKeyboard.typeExtended(scan::f2);
        ++telling.events;
        break;
      case 4:  // the program puts a key back, as a stop key is handed back to be read next
        state.remoteKeys += random() % 2 == 0 ? 'S' : 'y';
        break;
      case 3: {
        const std::uint32_t from = biosTicks();
        while (biosTicks() == from) door.sim.simClock.releaseTimeSlice();
        break;
      }
      default:
        break;  // nothing comes
    }
    const bool nothingCame = nothingCameSinceTheLastLook();
    const bool noKey = noKeySinceTheLastLook();
    const TermState before = static_cast<const TermState&>(state);
    const Text localBefore = state.localKeys, remoteBefore = state.remoteKeys;
    const Text stopKeysBefore = state.stopKeys;
    const auto idleBefore = state.idleTicks, minuteBefore = state.minuteTicks;
    const auto tickBefore = state.lastTickCount;
    const bool pressed = stopKeyPressed();
    if (pressed) {
      ++stops;
      state.stopKeys = {};
    }
    // The look without the clock finds no key either; only a tick may have been counted.
    EXPECT_TRUE(!nothingCame || noKey) << "step " << step;
    if (noKey) {
      EXPECT_FALSE(pressed) << "step " << step;
      EXPECT_EQ(state.localKeys, localBefore) << "step " << step;
      EXPECT_EQ(state.remoteKeys, remoteBefore) << "step " << step;
      EXPECT_EQ(state.stopKeys, stopKeysBefore) << "step " << step;
    }
    if (!nothingCame) continue;
    EXPECT_FALSE(pressed) << "step " << step;
    EXPECT_EQ(state.localKeys, localBefore) << "step " << step;
    EXPECT_EQ(state.remoteKeys, remoteBefore) << "step " << step;
    EXPECT_EQ(state.stopKeys, stopKeysBefore) << "step " << step;
    EXPECT_EQ(state.idleTicks, idleBefore) << "step " << step;
    EXPECT_EQ(state.minuteTicks, minuteBefore) << "step " << step;
    EXPECT_EQ(state.lastTickCount, tickBefore) << "step " << step;
    EXPECT_TRUE(static_cast<const TermState&>(state) == before) << "step " << step;
  }
  EXPECT_GT(stops, 0);  // the stop keys typed were seen
}

// Keys that come while a display streams, between its blocks: each at the first look for a
// key once the caller has `at` of its bytes, from the caller or the sysop's keyboard. (One
// that comes within a block is seen by the output's own look at its end, clock and all.)
struct KeyArrival {
  std::size_t at;
  const char* keys;
  bool local = false;
};

// The telling host with a clock that moves with the output (a tick every few blocks), so that
// a look that reads it finds something new where one without it does not.
class ArrivingPlatform : public TellingPlatform {
 public:
  ArrivingPlatform(platform::sim::SimPlatform& sim, platform::sim::SimModem& modem)
      : TellingPlatform(sim), sim_(sim), modem_(modem) {}
  platform::InputMark inputMark() override {
    platform::InputMark mark = TellingPlatform::inputMark();
    mark.ticks += static_cast<std::uint32_t>(modem_.received().size() / bytesPerTick);
    return mark;
  }
  platform::InputMark inputMarkWithoutTheTick(const platform::InputMark& last) override {
    arrive();
    return readsTheClockForKeys ? inputMark() : TellingPlatform::inputMarkWithoutTheTick(last);
  }
  void expect(std::vector<KeyArrival> arrivals) {
    arrivals_ = std::move(arrivals);
    next_ = 0;
    from_ = modem_.received().size();
  }
  bool readsTheClockForKeys = false;

 private:
  static constexpr std::size_t bytesPerTick = 700;
  void arrive() {
    while (next_ < arrivals_.size() && modem_.received().size() - from_ >= arrivals_[next_].at) {
      const KeyArrival& key = arrivals_[next_++];
      if (key.local)
        sim_.simKeyboard.type(key.keys);
      else
        modem_.type(key.keys);
      ++events;
    }
  }
  platform::sim::SimPlatform& sim_;
  platform::sim::SimModem& modem_;
  std::vector<KeyArrival> arrivals_;
  std::size_t next_ = 0;
  std::size_t from_ = 0;
};

struct StreamedKeys {
  const char* name;
  std::vector<KeyArrival> arrivals;
  std::uint8_t result;  // what the display answers
};

class InputToldNothingCameInADisplay : public Input,
                                       public ::testing::WithParamInterface<StreamedKeys> {
 protected:
  void SetUp() override { platform::install(&arriving); }
  ArrivingPlatform arriving{door.sim, modem};
};

// The display's looks for a stop key between and within its blocks read no clock: held to
// looks that do, the caller must see the same bytes and the display end with the same key.
TEST_P(InputToldNothingCameInADisplay, AKeyTakesEffectAtTheSameByteAsWithTheClockRead) {
  startRemote();
  state.onMinuteTick = nullptr;
  state.onIdleMinute = nullptr;
  std::string art;
  for (int line = 0; art.size() < 20'000; ++line)
    art += "\x1b[1;3" + std::to_string(line % 8) + "m line " + std::to_string(line) +
           " of the art \xdb\xb2\xb1\r\n";
  door.sim.fileSystem.putFile("C:\\LONG.ANS", art);
  std::string shown[2];
  for (const bool clock : {true, false}) {
    arriving.readsTheClockForKeys = clock;
    arriving.expect(GetParam().arrivals);
    const std::size_t from = modem.received().size();
    EXPECT_EQ(showDisplayFile("C:\\LONG.ANS", "Ss", 0), GetParam().result) << clock;
    shown[clock] = modem.received().substr(from);
    EXPECT_TRUE(state.localKeys.empty() && state.remoteKeys.empty()) << clock;
  }
  EXPECT_EQ(shown[0].size(), shown[1].size());
  EXPECT_TRUE(shown[0] == shown[1]);
  EXPECT_EQ(shown[0].find(art) == std::string::npos, GetParam().result != 0);
  // A stop key ends the display before the block after the one it came in.
  if (GetParam().result != 0) {
    const std::size_t stopAt = GetParam().arrivals.back().at;
    EXPECT_GE(shown[0].size(), stopAt);
    EXPECT_LT(shown[0].size(), stopAt + TextStream::bufferSize);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, InputToldNothingCameInADisplay,
    ::testing::Values(StreamedKeys{"none", {}, 0}, StreamedKeys{"stopAtOnce", {{0, "S"}}, 'S'},
                      StreamedKeys{"stopInTheFirstBlock", {{1, "s"}}, 's'},
                      StreamedKeys{"stopAtABlocksEnd", {{128 * 40, "S"}}, 'S'},
                      StreamedKeys{"stopAfterABlocksEnd", {{128 * 40 + 1, "S"}}, 'S'},
                      StreamedKeys{"stopNearATick", {{1399, "S"}}, 'S'},
                      StreamedKeys{"otherKeyThenStop", {{3000, "x"}, {3100, "s"}}, 's'},
                      StreamedKeys{"cursorKeyThenStop", {{2000, "\x1b[A"}, {9000, "S"}}, 'S'},
                      StreamedKeys{"sysopStops", {{7001, "S", true}}, 'S'},
                      StreamedKeys{
                          "sysopKeyThenCallerStop", {{500, "q", true}, {12345, "s"}}, 's'}),
    [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace kivo::testing
