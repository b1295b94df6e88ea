#include "term/text_macros.h"

#include <array>
#include <memory>

#include "core/byte_image.h"
#include "lang/prompt_texts.h"
#include "platform/dos_error.h"
#include "platform/platform.h"
#include "platform/text_screen.h"
#include "session/exit_info.h"
#include "state/session_state.h"
#include "term/colour_cursor.h"
#include "term/console_actions.h"
#include "util/dos_file.h"
#include "util/text_format.h"

namespace kivo {

namespace {

constexpr std::uint8_t captureEnd = '|';

// Colour and prompt captures end by count, after exactly two and three characters; file name and
// command captures run until the closing bar instead.
constexpr std::size_t colourDigits = 2;
constexpr std::size_t promptDigits = 3;
constexpr std::size_t maxCaptureLength = 80;

constexpr std::uint32_t userRecordSize = 1016;
constexpr std::uint32_t groupRecordSize = 153;
// The name field ends at byte 2 + 150 = 152, so it stays inside the 153-byte record.
constexpr std::size_t groupNameOffset = 2;
constexpr std::size_t groupNameRoom = 150;

constexpr std::uint16_t promptOn = 117;
constexpr std::uint16_t promptOff = 118;
// This number, promptDateFormats and promptGenders each start a run of prompts: the session or
// clock value is added to pick one, so dayOfWeek 3 asks for prompt 251 + 3 = 254. The prompts of a
// run must stay consecutive.
constexpr std::uint16_t promptSunday = 251;
constexpr std::uint16_t promptDateFormats = 476;
constexpr std::uint16_t promptNobody = 489;
constexpr std::uint16_t promptGenders = 651;

int openShared(DosFile& file, const PathName& path) {
  return file.open(path, platform::Access::read, platform::Sharing::denyWrite);
}

// A word of MSGINFO.BBS; "0" when the file is missing or short.
Text messageInfoWord(std::size_t offset) {
  DosFile file;
  if (openShared(file, addBackslash(state.config.messageBaseDir()) + "MsgInfo.Bbs") != dos::ok)
    return "0";
  // The record holds three little-endian words, so offset must be 0, 2 or 4. Bytes 34h 12h at the
  // offset give 1234h, shown as "4660".
  std::array<std::uint8_t, 6> record{};
  std::size_t got = 0;
  if (file.read(record, got) != dos::ok || got < record.size()) return "0";
  return intToStr(loadLittleEndian<std::uint16_t>(record.data() + offset));
}

Text userCount() {
  DosFile file;
  std::uint32_t size = 0;
  if (openShared(file, addBackslash(state.config.messageBaseDir()) + "Users.Bbs") != dos::ok ||
      file.size(size) != dos::ok)
    return "0";
  // Whole records only: a file of 2500 bytes counts 2500 / 1016 = 2 users, and an incomplete last
  // record is left out.
  return intToStr(static_cast<std::int32_t>(size / userRecordSize));
}

// The name of group `number` in FGROUPS.RA or MGROUPS.RA; nothing when it cannot be read.
Text groupName(char kind, std::uint16_t number) {
  const Text name = Text::ofChar(static_cast<std::uint8_t>(kind)) + "GROUPS.RA";
  DosFile file;
  // The start directory wins over the system directory. The second is tried only when the first
  // open fails, not when the record is missing from the first file. Both directories are joined to
  // the name as they stand, without adding a backslash.
  if (openShared(file, state.startDir + name) != dos::ok &&
      openShared(file, state.systemDir + name) != dos::ok)
    return {};
  // Groups count from 1, so 0 means no group; without this test the subtraction below would wrap
  // to a huge unsigned position.
  if (number == 0) return {};
  std::array<std::uint8_t, groupRecordSize> record{};
  std::size_t got = 0;
  // Group 3 starts at (3 - 1) * 153 = 306. A number past the end of the file yields a short read
  // and so an empty name.
  if (file.seek((number - 1U) * groupRecordSize) != dos::ok || file.read(record, got) != dos::ok ||
      got < record.size())
    return {};
  return loadText(record.data() + groupNameOffset, groupNameRoom);
}

Text onOff(bool set) {
  return promptText(set ? promptOn : promptOff);
}

Text weekdayName() {
  return promptText(
      static_cast<std::uint16_t>(promptSunday + platform::current().clock().date().dayOfWeek));
}

Text systemMacro(std::uint8_t ch) {
  const ExitInfoRecord& info = state.exitInfo;
  switch (toUpperChar(ch)) {
    case 'A':
      return intToStr(info.totalCalls());
    case 'B':
      return info.lastCaller();
    case 'C':
      return messageInfoWord(4);
    case 'D':
      return messageInfoWord(0);
    case 'E':
      return messageInfoWord(2);
    case 'F':
      return intToStr(info.macroWord3());
    case 'G':
      return weekdayName();
    case 'H':
      return userCount();
    case 'I':
      return timeText(false, false);
    case 'J':
      return formatDate(dateText(), 0);
    case 'M':
      return intToStr(info.minutesUsedToday());
    case 'N':
    case 'P':
      return "00";
    case 'O':
      return intToStr(info.minutesLeft());
    case 'R':
      return intToStr(info.baudRate());
    case 'S':
      return weekdayName().left(3);
    case 'V':
      return info.eventTime();
    case 'W':
      return padLeft(intToStr(state.nodeNumber), 2, '0');
    case 'X':
      if (!state.localMode) console::hangUp();
      return {};
    case '1':
      return intToStr(info.macroWord1());
    case '2':
      return intToStr(info.macroWord2());
    case '[':
      state.colourCaptureActive = true;
      state.colourCapture = {};
      return {};
    case '\\':
      clearToEol();
      return {};
    case ']':
      state.promptCaptureActive = true;
      state.promptCapture = {};
      return {};
    case '!':
      state.fileNameCaptureActive = true;
      state.fileNameCapture = {};
      return {};
    default:
      return {};
  }
}

// Whole-number division that a zero divisor cannot break: a count over nothing is 0.
Text ratio(std::int32_t dividend, std::int32_t divisor) {
  // The divisor is raised by one, so 10 over 4 gives 10 / 5 = 2 and 5 over 0 gives 5. Only a
  // divisor of -1 still leads to zero and is answered here. The sum is made in 64 bits because the
  // largest 32-bit divisor would overflow.
  const std::int64_t plusOne = static_cast<std::int64_t>(divisor) + 1;
  if (plusOne == 0) return "0";
  return intToStr(static_cast<std::int32_t>(static_cast<std::int64_t>(dividend) / plusOne));
}

// Answers the character after ^F from the exit record, without changing any state. Characters that
// stand for nothing give an empty text.
Text userMacro(std::uint8_t ch) {
  const ExitInfoRecord& info = state.exitInfo;
  // Each on/off macro below tests a single bit of these two bytes: with attributes1 at 72 (64 +
  // 8), '0' and 'X' answer the "on" prompt while 'Y', 'Z' and '1' answer "off".
  const std::uint8_t a1 = info.attributes1();
  const std::uint8_t a2 = info.attributes2();
  const std::uint8_t key = ch >= 'a' && ch <= 'z' ? static_cast<std::uint8_t>(ch - 32) : ch;
  switch (key) {
    case 'A':
      return info.userName();
    case 'B':
      return info.location();
    case 'C':
      return "Unknown";
    case 'D':
      return info.dataPhone();
    case 'E':
      return info.voicePhone();
    case 'F':
      return formatDate(info.lastCallDate(), 0);
    case 'G':
      return info.lastCallTime();
    case 'H':
      return flagsText(info.flagsA());
    case 'I':
      return flagsText(info.flagsB());
    case 'J':
      return flagsText(info.flagsC());
    case 'K':
      return flagsText(info.flagsD());
    case 'L':
      return intToStr(info.netmailCredit());
    case 'M':
      return intToStr(info.messagesPosted());
    case 'N':
      return intToStr(info.highRead());
    case 'O':
      return intToStr(info.securityLevel());
    case 'P':
      return intToStr(info.timesCalled());
    case 'Q':
      return intToStr(info.uploads());
    case 'R':
      return intToStr(info.uploadK());
    case 'S':
      return intToStr(info.downloads());
    case 'T':
      return intToStr(info.downloadK());
    case 'U':
      return intToStr(info.minutesUsedToday());
    case 'V':
      return intToStr(info.screenLength());
    case 'W': {
      // Keeps what stands before the first blank: "Guest User" gives "Guest".
      const Text name = info.userName();
      return name.left(name.find(std::uint8_t{' '}));
    }
    case 'X':
      return onOff((a1 & 8) != 0);
    case 'Y':
      return onOff((a1 & 4) != 0);
    case 'Z':
      return onOff((a1 & 2) != 0);
    case '0':
      return onOff((a1 & 64) != 0);
    case '1':
      return onOff((a1 & 128) != 0);
    case '2':
      return onOff((a2 & 1) != 0);
    case '8':
      return onOff((a2 & 2) != 0);
    case ';':
      return onOff((a2 & 4) != 0);
    case '(':
      return onOff((a2 & 128) != 0);
    case '3':
      return info.handle();
    case '4':
      return formatDate(info.firstCallDate(), 0);
    case '5':
      return formatDate(info.birthDate(), 0);
    case '6':
      return formatDate(info.thirdDate(), 0);
    case '!':
      return Text::ofChar(info.macroChar());
    case '#':
      return groupName('F', info.fileGroup());
    case ')':
      return groupName('M', info.messageGroup());
    case '$':
      return info.infoLine1();
    case '%':
      return info.infoLine2();
    case '&':
      return info.infoLine3();
    case '\'':
      return promptText(static_cast<std::uint16_t>(promptGenders + info.gender()));
    case '*':
      return intToStr(info.fileGroup());
    case '+':
      return intToStr(info.messageGroup());
    case '<':
      return promptText(static_cast<std::uint16_t>(promptDateFormats + info.dateFormat()));
    case '=':
      return onOff(!info.namedUser().empty());
    case '>': {
      const Text named = info.namedUser();
      return named.empty() ? promptText(promptNobody) : named;
    }
    case '?':
      return ratio(info.downloads(), info.uploads());
    case '@':
      return ratio(info.downloadK(), info.uploadK());
    case '[':
      return intToStr(info.limitForBaud());
    case '\\':
      return state.languageRecord.languageName();
    case ']':
      return info.comment();
    default:
      return {};
  }
}

// Characters past the 80th are dropped but the capture stays open, so an overlong name or command
// is cut short and its tail is still swallowed up to the closing bar.
void appendCapped(Text& capture, std::uint8_t ch) {
  if (capture.length() < maxCaptureLength) capture += ch;
}

void showNamedFile() {
  const Text name = state.fileNameCapture;
  state.fileNameCapture = {};
  state.fileNameCaptureActive = false;
  if (state.displayActive)
    console::showDisplayFile(name, {}, state.outerPaging);
  else
    console::showDisplayFile(name, state.embeddedStopKeys, state.embeddedPaging);
}

void runCapturedCommand() {
  std::unique_ptr<ScreenRegion> screen;
  saveScreenRegion(screen, 1, 1, 80, 25);
  platform::current().screen().clrScr();
  console::runCommand(state.commandCapture);
  restoreScreenRegion(screen);
  state.commandCapture = {};
  state.commandCaptureActive = false;
}

}  // namespace

Text expandControlChar(std::uint8_t ch) {
  if (state.fileNameCaptureActive) {
    if (ch == captureEnd)
      showNamedFile();
    else
      appendCapped(state.fileNameCapture, ch);
    return {};
  }
  if (state.commandCaptureActive) {
    if (ch == captureEnd)
      runCapturedCommand();
    else
      appendCapped(state.commandCapture, ch);
    return {};
  }
  if (state.colourCaptureActive) {
    state.colourCapture += toUpperChar(ch);
    if (state.colourCapture.length() == colourDigits) {
      state.currentAttr = hexToByte(state.colourCapture);
      state.colourCapture = {};
      state.colourCaptureActive = false;
      sendAttribute();
    }
    return {};
  }
  if (state.promptCaptureActive) {
    state.promptCapture += toUpperChar(ch);
    if (state.promptCapture.length() < promptDigits) return {};
    const auto number = static_cast<std::uint16_t>(strToInt(state.promptCapture));
    state.promptCapture = {};
    state.promptCaptureActive = false;
    return promptText(number);
  }
  if (state.ctrlKPending) {
    state.ctrlKPending = false;
    return systemMacro(ch);
  }
  if (state.ctrlFPending) {
    state.ctrlFPending = false;
    return userMacro(ch);
  }
  switch (ch) {
    case ascii::ctrlA:
      console::waitForKeyIn("\r");
      return {};
    case ascii::ctrlF:
      state.ctrlFPending = true;
      return {};
    case ascii::bel:  // ^G
      console::sendToCaller(ascii::bel);
      return {};
    case ascii::ctrlK:
      state.ctrlKPending = true;
      return {};
    case ascii::ctrlW:
      console::delayMonitored(1000);
      return {};
    case ascii::ctrlX:
      // The command macro in all output, .ANS art included: ANSI art's up arrow is not drawn.
      if (state.config.commandMacroAllowed() != 0) {
        state.commandCaptureActive = true;
        state.commandCapture = {};
      }
      return {};
    case ascii::ctrlZ:
      return {};
    default:
      return Text::ofChar(ch);
  }
}

}  // namespace kivo
