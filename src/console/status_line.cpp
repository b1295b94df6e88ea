/*
 * Draws the sysop's two status rows below the caller's part of the local screen. showStatusPage
 * has pageLines build both texts, mostly from the session's exit record, writes them over the full
 * width, fits the text window to the page and stores the page number in that record. Between full
 * draws, refreshLiveFields rewrites only the minutes, the chat mark or the clock, comparing them
 * with the values last shown in the session state. Its fixed columns must therefore match the
 * layouts built by pageOne and pageFour.
 */
#include "console/status_line.h"

#include <string_view>

#include "console/paging_status.h"
#include "lang/prompt_texts.h"
#include "platform/platform.h"
#include "platform/text_screen.h"
#include "session/exit_info.h"
#include "state/session_state.h"
#include "util/text_format.h"

namespace kivo {

namespace {

constexpr std::size_t lineWidth = 80;
using platform::ticksPerMinute;
// Rows and columns given to writeVideoAt count from 0, while window and gotoXY count from 1: row
// 23 here is the screen's 24th, the first below the 23-row window.
constexpr int firstRow = 23;   // line 1 of a page
constexpr int secondRow = 24;  // line 2
// Follows from pageOne's second line: "Security: " takes 10 columns, the padded level 5 and "
// Time: " 7, so the minutes start at 22.
constexpr int minutesColumn = 22;
// The 12 characters fill columns 56 to 67, between "[AVT]", which ends at 54, and "[F9]=Help" at
// 69.
constexpr int wantsChatColumn = 56;
// Must equal the width to which pageFour pads its first line before the clock.
constexpr int clockColumn = 67;
constexpr char wantsChatMark[] = "[WANTS CHAT]";

// The fixed texts of the pages without record fields, each within the room its page leaves.
constexpr std::string_view aboutLine1 =
    "KIVO v3.00 sysop console - the caller never sees these rows";
constexpr std::string_view aboutLine2 =
    "Rows 24 and 25 are the sysop's own: nothing here reaches the caller";
constexpr std::string_view noEmsiText = "No EMSI session for this call";
constexpr std::string_view emsiProgramText = "EMSI program: ";
constexpr std::string_view emsiSystemText = "EMSI system: ";
constexpr std::string_view helpLine1 =
    "F1-F9 pages F10 off  Alt-Q quit  Alt-H hang up  Alt-L lock  Alt-J shell";
constexpr std::string_view helpLine2 =
    "Alt-S level Alt-O paging Alt-N next Alt-G noise Alt-F1..F10 run Up/Down +-1 min";
static_assert(aboutLine1.size() <= 61 && aboutLine2.size() <= 72);
static_assert(noEmsiText.size() <= 29 && emsiProgramText.size() <= 16 &&
              emsiSystemText.size() <= 14);
static_assert(helpLine1.size() <= 73 && helpLine2.size() <= 79);

// Every text of a page is cut to the screen's width as it is built.
Text cut(const Text& text) {
  return text.left(lineWidth);
}
Text pad(const Text& text, std::size_t width) {
  return cut(padRightSpaces(text, width));
}
Text number(std::int32_t value) {
  return intToStr(value);
}
Text date(const Text& value) {
  return formatDate(value, 4);
}

// Adding 128 sets the attribute's top bit, which blinks in text mode: foreground 15 on background
// 4 gives 15 + 64 + 128 = 207.
std::uint8_t chatFlagColour() {
  return static_cast<std::uint8_t>(state.config.chatMarkForeground() +
                                   16 * state.config.chatMarkBackground() + 128);
}

Text clockField() {
  return "[Time:" + timeText(false, false) + "]";
}

// A text of 59 characters gets 40 - 29 = 11 blanks before it. The subtraction is unsigned and
// would wrap from 82 characters on; the assertions above hold the two texts centred here to 61 and
// 72.
Text centred(std::string_view text) {
  return cut(replicate(' ', 40 - text.size() / 2) + Text(text));
}

struct PageLines {
  Text first;
  Text second;
};

PageLines pageOne() {
  const ExitInfoRecord& info = state.exitInfo;
  Text first = cut(info.userName() + " of " + info.location() + " at " + number(info.baudRate()));
  if (info.errorFreeConnect() != 0) {
    const Text suffix = state.modemConfig.connectSuffix();
    first = cut(first + (suffix[0] == '/' ? suffix : "/" + suffix));
  }
  first = cut(first + " bps");
  // Cutting to 50 before padding to 51 keeps a long name or location from pushing "[EMSI]" off its
  // column; the next step does the same for "[PAGE" at 58.
  if (info.emsiSession() != 0) first = cut(pad(first.left(50), 51) + "[EMSI]");
  // This reads the paging mode from disk, so a changed mode shows when the page is next drawn in
  // full; refreshLiveFields leaves this field alone.
  first = cut(pad(first.left(57), 58) + "[PAGE " + (pagingAllowedNow() ? "ON" : "OFF") + "]");
  first = cut(pad(first, 69) + "[Line:" + padLeftSpaces(number(state.nodeNumber), 2) + "]");

  Text second = cut("Security: " + padRightSpaces(number(info.securityLevel()), 5) +
                    " Time: " + number(info.minutesLeft()) + " mins ");
  if (info.sysopNext() != 0) second = cut(pad(second, 38) + "[SN]");
  if (info.ripGraphics() != 0) {
    second = cut(pad(second, 43) + "[RIP]");
  } else {
    // The session's own flag is used, which detectTerminal sets from the terminal's answer before
    // it redraws the page.
    if (state.ansi) second = cut(pad(second, 43) + "[ANSI]");
    if (state.avatar) second = cut(pad(second, 50) + "[AVT]");
  }
  second = cut(pad(second, 69) + "[F9]=Help");
  return {first, second};
}

PageLines pageTwo() {
  const ExitInfoRecord& info = state.exitInfo;
  // Short phone texts are padded to 22 columns and long ones cut at 29, so the next field starts
  // at column 29 at the latest.
  const Text first = cut(
      pad("Voice#: " + info.voicePhone(), 22).left(29) + "Last Call    : " + info.lastCallTime() +
      " on " + date(info.lastCallDate()) + "  First Call : " + date(info.firstCallDate()));
  Text second = cut(pad(pad("Data #: " + info.dataPhone(), 22).left(29) +
                            "Times Called : " + number(info.timesCalled()),
                        47) +
                    "Age : " + number(ageFromBirthDate()));
  second = cut(pad(second, 58) + "Birthdate : " + date(info.birthDate()));
  return {first, second};
}

PageLines pageThree() {
  const ExitInfoRecord& info = state.exitInfo;
  return {
      cut(pad("UpLoads: " + number(info.uploadK()) + "k, " + number(info.uploads()) + " files",
              32) +
          "Downloads: " + number(info.downloadK()) + "k, " + number(info.downloads()) + " files"),
      cut("Flags: (A):" + flagsText(info.flagsA()) + "  (B):" + flagsText(info.flagsB()) +
          "  (C):" + flagsText(info.flagsC()) + "  (D):" + flagsText(info.flagsD()))};
}

PageLines pageFour() {
  const ExitInfoRecord& info = state.exitInfo;
  const Text first = cut(pad("Last Caller: " + info.lastCaller() +
                                 "    Total System Calls : " + number(info.totalCalls()),
                             67) +
                         clockField());
  Text second = info.eventPending() == 1 ? cut("Next Event: " + info.eventTime() + ", " +
                                               "errlvl: " + number(info.eventErrorLevel()))
                                         : Text("Next Event: none, errlvl: 0");
  const Text comment = trim(info.comment());
  // The comment comes last, so when the line is too long it is the comment's end that is lost.
  if (!comment.empty()) second = cut(second + ", Com: " + comment);
  return {first, second};
}

PageLines pageFive() {
  const ExitInfoRecord& info = state.exitInfo;
  const Text language = state.languageRecord.languageName();
  Text first = cut(pad("Msgs posted    : " + number(info.messagesPosted()), 29) +
                   "Highread : " + number(info.highRead()));
  // Right-aligns the name to end at column 65: 7 letters are preceded by padding to 58. The
  // minimum stops the unsigned subtraction from wrapping when a name is longer than 65.
  first = cut(pad(first, 65 - std::min<std::size_t>(language.length(), 65)) + language);
  first = cut(pad(first, 67) + "Group : " + number(info.groupNumber()));
  return {first, cut(pad("Netmail credit : " + number(info.netmailCredit()), 29) +
                     "Handle   : " + info.handle())};
}

PageLines pageSeven() {
  const ExitInfoRecord& info = state.exitInfo;
  PageLines lines{Text(noEmsiText), {}};
  if (info.emsiSession() == 0) return lines;
  const Text program = info.emsiText2();
  lines.first = cut(Text(emsiProgramText) + program);
  // Without this test a one-word program would move down whole, because the loop would stop only
  // at the blank that ends the caption.
  if (program.find(std::uint8_t{' '}) != Text::npos) {
    // The last word of the program's name moves down to line 2.
    while (!lines.first.empty() && lastChar(lines.first) != ' ') {
      // Characters come off the end one at a time, so each goes in at the front to keep the word's
      // order.
      lines.second.insert(0, Text::ofChar(lastChar(lines.first)));
      lines.first.resize(lines.first.length() - 1);
    }
  }
  lines.second = cut(Text(emsiSystemText) + lines.second);
  const Text system = info.emsiText1();
  lines.second = cut(pad(lines.second, 79 - std::min<std::size_t>(system.length(), 79)) + system);
  return lines;
}

PageLines pageLines(std::uint8_t page) {
  switch (page) {
    case 1:
      return pageOne();
    case 2:
      return pageTwo();
    case 3:
      return pageThree();
    case 4:
      return pageFour();
    case 5:
      return pageFive();
    case 6:
      return {centred(aboutLine1), centred(aboutLine2)};
    case 7:
      return pageSeven();
    // Page 8 looks empty but keeps the 23-row window; the hidden page gives the caller's output
    // all 25 rows.
    case 8:
      return {"   ", "   "};
    case 9:
      return {Text(helpLine1), Text(helpLine2)};
    // Empty texts become full rows of blanks in showStatusPage, which wipes what the previous page
    // left.
    default:
      return {};
  }
}

}  // namespace

std::uint8_t statusColour() {
  return static_cast<std::uint8_t>(state.config.statusForeground() +
                                   16 * state.config.statusBackground());
}

void showStatusPage(std::uint8_t page) {
  // This test comes before the subtraction, so a redraw request gets past it: with page 2 shown, 2
  // returns here, while 12 goes on, becomes 2 and is drawn.
  if (page == state.exitInfo.statusPage()) return;
  constexpr std::uint8_t hidden = ExitInfoRecord::hiddenStatusPage;
  if (page > hidden) page = static_cast<std::uint8_t>(page - redrawnPage);
  if (page == 0 || page > hidden) return;
  const PageLines lines = pageLines(page);

  const std::uint8_t keptAttr = state.currentAttr;
  state.currentAttr = page == hidden ? std::uint8_t{7} : statusColour();
  // While the page is already hidden, both rows belong to the 25-row window, and blanking them
  // again would erase output there.
  if (!(page == hidden && state.exitInfo.statusPage() == hidden)) {
    writeVideoAt(0, firstRow, padRightSpaces(lines.first, lineWidth));
    writeVideoAt(0, secondRow, padRightSpaces(lines.second, lineWidth));
  }
  // The mark is not part of pageOne's text because it has its own colour. Each full draw first
  // covers the old one with blanks, which is how sysopChat removes it after clearing the flag.
  if (page == 1 && state.exitInfo.wantsChat() != 0) {
    state.currentAttr = chatFlagColour();
    writeVideoAt(wantsChatColumn, secondRow, wantsChatMark);
  }
  state.currentAttr = keptAttr;

  auto& screen = platform::current().screen();
  const int column = screen.whereX() + screen.windowLeft() - 1;
  int row = screen.whereY() + screen.windowTop() - 1;
  if (page == hidden) {
    screen.window(1, 1, 80, 25);
  } else {
    screen.window(1, 1, 80, 23);
    // Coming from 25 rows, the cursor may stand on a row the status page has just taken.
    if (row > 23) row = 23;
  }
  screen.gotoXY(column, row);
  // Stored last, since the tests above need the page that was shown before.
  state.exitInfo.statusPage() = page;
}

void redrawStatusPage(std::uint8_t page) {
  showStatusPage(static_cast<std::uint8_t>(page + redrawnPage));
}

void redrawStatusPage() {
  redrawStatusPage(state.exitInfo.statusPage());
}

void refreshLiveFields() {
  const ExitInfoRecord& info = state.exitInfo;
  const bool wantsChat = info.wantsChat() != 0;
  const std::uint8_t page = info.statusPage();
  const bool pageOneDue =
      page == 1 && (state.shownMinutes != info.minutesLeft() || state.shownWantsChat != wantsChat);
  // Only the clock page needs the time: the other pages do not read the clock.
  const auto now =
      page == 4 ? static_cast<std::int32_t>(platform::current().clock().biosTicks()) : 0;
  // A reading below the last shown (midnight) redraws at once: no elapsed time is wanted here.
  const bool pageFourDue =
      page == 4 && (now < state.clockShownAt || now > state.clockShownAt + ticksPerMinute);
  if (!pageOneDue && !pageFourDue) return;

  const std::uint8_t keptAttr = state.currentAttr;
  state.currentAttr = statusColour();
  if (pageOneDue) {
    // Padding to 10 columns covers the longer text before it, as when 100 minutes become 99.
    writeVideoAt(minutesColumn, secondRow,
                 padRightSpaces(number(info.minutesLeft()) + " mins ", 10));
    state.currentAttr = chatFlagColour();
    if (wantsChat) writeVideoAt(wantsChatColumn, secondRow, wantsChatMark);
    state.shownMinutes = info.minutesLeft();
    state.shownWantsChat = wantsChat;
  }
  if (pageFourDue) {
    // The next redraw is counted from this reading, so the clock may trail the true minute a
    // little.
    state.clockShownAt = now;
    writeVideoAt(clockColumn, firstRow, clockField());
  }
  state.currentAttr = keptAttr;
}

std::uint8_t ageFromBirthDate() {
  const Text birth = state.exitInfo.birthDate();
  // Month, day and two-digit year are taken from positions 0, 3 and 6, as in 07-15-70.
  const std::int32_t month = strToInt(birth.mid(0, 2));
  const std::int32_t day = strToInt(birth.mid(3, 2));
  const std::int32_t year = strToInt(birth.mid(6, 2));
  const platform::DosDate today = platform::current().clock().date();
  const std::int32_t thisYear = today.year % 100;
  if (year < 0 || year > 99 || month < 1 || month > 12 || day < 1 || day > 31 || thisYear == year)
    return 0;
  // Two digits past this year's are last century: a caller born in '70 is no newborn.
  const std::int32_t years = year < thisYear ? thisYear - year : thisYear + 100 - year;
  // Starts as if this year's birthday were still to come; the next line gives the year back from
  // that day on. As years lies between 1 and 99, the age cannot fall below 0 and fits the byte.
  std::int32_t age = years - 1;
  if (today.month > month || (today.month == month && today.day >= day)) ++age;
  return static_cast<std::uint8_t>(age);
}

}  // namespace kivo
