/*
 * Finds the text of a numbered prompt and writes dates in the caller's format. A number within the
 * open .RAL file is looked up there through its index of 16-bit words; a number outside it, or an
 * entry that comes out empty, gets the built-in English text. Dates take their month names from
 * the same lookup, so they follow the language too. The file position is shared state, so every
 * read seeks first or directly follows another read.
 */
#include "lang/prompt_texts.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/dos_error.h"
#include "state/session_state.h"
#include "util/text_format.h"

namespace kivo {

namespace {

// The views point at string literals, which live as long as the program.
struct PromptEntry {
  std::uint16_t number;
  std::string_view text;
};

// The built-in English texts, by prompt number; every other number has none.
constexpr std::array<PromptEntry, 87> PromptTable = {{
    {1, "Y Yes"},
    {2, "N No"},
    {37, "Sorry, but your access to this system has been suspended by the sysop."},
    {40, "minutes"},
    {64, "Sorry, daily time limit exceeded -- call back tomorrow."},
    {65, "WARNING -- Time remaining:"},
    {66, "* User Inactivity Timeout, Disconnecting *"},
    {67, "You are about to be disconnected for inactivity!"},
    {68, "YN= Continue? [Yes/no/=]"},
    {69, "Sysop breaking in for a chat:"},
    {71, "Sysop chat mode ended"},
    {98, "Choose a user (enter the line number): "},
    {99, "Sorry, there isn't anyone on that line"},
    {100, "doesn't wish to be disturbed."},
    {102, "Message to"},
    {104, "Aborted."},
    {105, "Processing..."},
    {106, "Message sent"},
    {117, "ON "},
    {118, "OFF"},
    {168, "Callers On-Line to"},
    {169, "Name                         Line   BaudRate   Status     Location"},
    {170, "Browsing"},
    {171, "File Xfer"},
    {172, "Messages"},
    {173, "Door"},
    {174, "Sysop Chat"},
    {175, "Quest'naire"},
    {251, "Sunday"},
    {252, "Monday"},
    {253, "Tuesday"},
    {254, "Wednesday"},
    {255, "Thursday"},
    {256, "Friday"},
    {257, "Saturday"},
    {258, "Press (Enter) to continue:"},
    {272, "There is no message text!"},
    {273, "Delete starting at line #"},
    {274, "Delete ending   at line #"},
    {275, "Enter line # to edit"},
    {276, "Maximum length exceeded!"},
    {283, "Begin your message now. Words are wrapped automaticaly."},
    {284, "Maximum of"},
    {285, "lines"},
    {286, "characters per line"},
    {287, "Functions available:"},
    {288, "lines in text"},
    {289, "D Delete"},
    {290, "E Edit line"},
    {291, "R Replace"},
    {292, "I Insert"},
    {293, "H Help"},
    {294, "C Continue"},
    {295, "L List text"},
    {296, "S Save"},
    {297, "Q Quit"},
    {298, "Select:"},
    {299, "Are you sure"},
    {301, "Saving message to disk ..."},
    {302, "Subject :"},
    {303, "Enter the name to use :"},
    {304, "Verifying user ..."},
    {305, "You can't use another user's name!"},
    {306, "You can't use that name, try another"},
    {307, "To      :"},
    {322, "From    :"},
    {332, "Private"},
    {384, "Jan"},
    {385, "Feb"},
    {386, "Mar"},
    {387, "Apr"},
    {388, "May"},
    {389, "Jun"},
    {390, "Jul"},
    {391, "Aug"},
    {392, "Sep"},
    {393, "Oct"},
    {394, "Nov"},
    {395, "Dec"},
    {477, "DD-MM-YY"},
    {478, "MM-DD-YY"},
    {479, "YY-MM-DD"},
    {480, "DD-Mmm-YY"},
    {489, "Nobody"},
    {651, "Unknown"},
    {652, "Male"},
    {653, "Female"},
}};

// A plain search through the table; a number without an entry, such as 3, gives an empty text.
Text builtInText(std::uint16_t number) {
  const auto* entry = std::find_if(PromptTable.begin(), PromptTable.end(),
                                   [number](const PromptEntry& e) { return e.number == number; });
  return entry == PromptTable.end() ? Text{} : Text(entry->text);
}

// Index values are stored with one byte in every 256 counted twice.
std::uint16_t entryOffset(std::uint16_t stored) {
  // A stored 1000 means offset 997, as 1000 / 256 is 3; values below 256 stand for themselves.
  return static_cast<std::uint16_t>(stored - stored / 256);
}

// A short read counts as a failure, so callers never work on a half-filled buffer.
bool readExactly(DosFile& file, std::span<std::uint8_t> into) {
  std::size_t got = 0;
  return file.read(into, got) == dos::ok && got == into.size();
}

// `word` changes only on success.
bool readWord(DosFile& file, std::uint32_t position, std::uint16_t& word) {
  std::uint8_t bytes[2] = {};
  if (file.seek(position) != dos::ok || !readExactly(file, bytes)) return false;
  word = loadLittleEndian<std::uint16_t>(bytes);
  return true;
}

// Entry n of the open .RAL file with its colour code; false when a read failed.
bool readEntry(std::uint16_t n, Text& s) {
  // The word at byte 0 is the entry count, so the index word of entry n is at byte 2 * n. Each
  // entry is a colour byte followed by its characters, up to the start of the next entry. The
  // caller keeps n between 1 and ralEntryCount.
  DosFile& ral = state.ralFile;
  std::uint16_t a = 0;
  std::uint16_t b = 0;
  if (!readWord(ral, 2U * n, a)) return false;
  a = entryOffset(a);
  // The last entry ends with the file; its following index word is never needed.
  std::uint32_t end = 0;
  if (n == state.ralEntryCount) {
    if (ral.size(end) != dos::ok) return false;
  } else {
    if (!readWord(ral, 2U * n + 2, b)) return false;
    end = entryOffset(b);
  }
  // The colour byte is not part of the text: an entry from 500 to 521 has 20 characters. One byte
  // of length can't exceed the room in chars.
  const auto length = static_cast<std::uint8_t>(end - a - 1);
  std::uint8_t colour = 0;
  std::array<std::uint8_t, Text::maxLength> chars{};
  if (ral.seek(a) != dos::ok || !readExactly(ral, {&colour, 1}) ||
      !readExactly(ral, {chars.data(), length}))
    return false;
  s = Text::ofBytes({chars.data(), length});
  // Has to be looked for before the loop below, which strips a 255 at the end along with the zero
  // bytes.
  const bool marked = s.find(std::uint8_t{255}) != Text::npos;
  while (!s.empty() && (s[s.length() - 1] == 0 || s[s.length() - 1] == 255))
    s.resize(s.length() - 1);
  // Colour 0 adds no code. With colour 14, a marked "Y Yes" becomes "Y `A14:Yes" and an unmarked
  // one "`A14:Y Yes".
  if (state.ralColours && colour != 0) {
    const Text code = "`A" + intToStr(colour) + ":";
    // A marked entry keeps its answer keys in front of the colour.
    const std::size_t blank = s.find(std::uint8_t{' '});
    // One past the blank, so the key and its blank stay in front; a marked entry without a blank
    // gets the code at the start.
    s.insert(marked && blank != Text::npos ? blank + 1 : 0, code);
  }
  return true;
}

}  // namespace

Text promptText(std::uint16_t number) {
  Text s;
  // A failed read answers an empty text and does not fall back to the built-in one. With no .RAL
  // file the count is 0, so every number skips this line.
  if (number >= 1 && number <= state.ralEntryCount && !readEntry(number, s)) return {};
  // Reached with an empty text when the number is outside the file, or when its entry is blank and
  // got no colour code.
  if (s.empty()) s = builtInText(number);
  return s;
}

Text formatDate(const Text& date, std::uint8_t format) {
  // Fields are taken by position, month at 0, day at 3 and year at 6; anything after the eighth
  // character is ignored.
  const Text d = date.left(8);
  const Text month = d.mid(0, 2);
  const Text day = d.mid(3, 2);
  const Text year = d.mid(6, 2);
  // The cast to one byte turns a value such as -1 into 255, which the range check below refuses.
  const auto monthNumber = static_cast<std::uint8_t>(strToInt(month));
  const auto dayNumber = static_cast<std::uint8_t>(strToInt(day));
  const auto yearNumber = static_cast<std::uint8_t>(strToInt(year));
  // The answer for a bad date is 9 characters long, like the numeric formats with their closing
  // space.
  if (monthNumber < 1 || monthNumber > 12 || dayNumber < 1 || dayNumber > 31 || yearNumber > 99)
    return "Invalid  ";
  // Format 0 asks for the caller's own setting. That is checked in turn, so an unusable setting
  // ends up as format 4.
  if (format == 0) format = state.exitInfo.dateFormat();
  if (format < 1 || format > 4) format = 4;
  switch (format) {
    case 1:
      return day + "-" + month + "-" + year + " ";
    case 2:
      return month + "-" + day + "-" + year + " ";
    case 3:
      return year + "-" + month + "-" + day + " ";
    default:
      // Month 3 asks for prompt 386, built in as "Mar". "03-15-95" gives "15-" + "Mar" + "-95",
      // with both hyphens taken from the date itself.
      return d.mid(3, 3) + promptText(static_cast<std::uint16_t>(383 + monthNumber)) + d.mid(5, 3);
  }
}

}  // namespace kivo
