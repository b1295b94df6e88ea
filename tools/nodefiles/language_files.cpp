/*
 * Encodes LANGUAGE.RA records and converts .RAL files between bytes, a list of entries and
 * editable text. A .RAL file is a 16-bit count, one 16-bit index word per entry, then for each
 * entry a colour byte and its text; no text length is stored, so an entry ends where the next one
 * starts. Text goes through ralFromText to a list and then to buildRal, and back through readRal
 * and ralToText. firstRalEntryOutOfReach has to approve a list before buildRal, which does no
 * range check of its own.
 */
#include "nodefiles/language_files.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "platform/ascii.h"

namespace kivo::nodefiles {

namespace {

constexpr std::size_t recordSize = 466;

// Stores a length byte at `at` and the characters after it, cut to room. The bytes must already
// reach at + room, and room may not pass 255 or the length byte would wrap.
void putText(std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t room,
             const std::string& text) {
  const std::size_t length = std::min(room, text.size());
  bytes[at] = static_cast<std::uint8_t>(length);
  std::copy_n(text.begin(), length, bytes.begin() + static_cast<std::ptrdiff_t>(at + 1));
}

// The reader takes one byte in every 256 off a stored index value; this is its inverse. The
// last offset it reaches has a second stored value, the only one of the two that fits 16 bits.
std::uint16_t storedOffset(std::size_t offset) {
  // The general formula would give 65280 + 256 = 65536, which wraps to 0 in 16 bits. 0xFFFF reads
  // back correctly: 65535 - 255 = 65280.
  if (offset == maxRalEntryStart) return 0xFFFF;
  return static_cast<std::uint16_t>(offset + offset / 255);
}
// Undoes storedOffset: offset 510 is stored as 510 + 2 = 512 and read as 512 - 2 = 510.
std::size_t realOffset(std::uint16_t stored) {
  return static_cast<std::size_t>(stored - stored / 256);
}

// Low byte first. There is no bounds check, so readRal compares the file size with the index size
// before it reads index words.
std::uint16_t wordAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Returns -1 for anything but a hex digit, which lets ralFromText test and convert with the same
// function.
int hexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

}  // namespace

std::vector<std::uint8_t> languageRecord(const LanguageEntry& entry) {
  // Starting from zeros leaves the unused tail of each text field and the bytes between fields at
  // 0.
  std::vector<std::uint8_t> bytes(recordSize, 0);
  putText(bytes, 0, 20, entry.name);
  putText(bytes, 22, 60, entry.ralFile);
  putText(bytes, 144, 255, entry.textFilesDir);
  return bytes;
}

// Walks the layout buildRal would produce, with the same cut at 255 bytes. Only the start of an
// entry counts, so the last one may run past the limit. For texts of 3 and 5 bytes, start goes 6,
// 10, 16; on a result of 0 it is the size of the whole file.
std::size_t firstRalEntryOutOfReach(const std::vector<RalEntry>& entries, std::size_t& start) {
  start = 2 + 2 * entries.size();
  for (std::size_t n = 0; n < entries.size(); ++n) {
    if (start > maxRalEntryStart) return n + 1;
    start += 1 + std::min<std::size_t>(255, entries[n].text.size());
  }
  return 0;
}

// Reserves the index first, then appends entries and fills in each index word as the entry's start
// becomes known. Entries "Hi" and "" start at 6 and 9 in a file of 10 bytes: an empty entry still
// takes its colour byte.
std::vector<std::uint8_t> buildRal(const std::vector<RalEntry>& entries) {
  std::vector<std::uint8_t> bytes(2 + 2 * entries.size(), 0);
  bytes[0] = static_cast<std::uint8_t>(entries.size());
  bytes[1] = static_cast<std::uint8_t>(entries.size() >> 8);
  for (std::size_t n = 0; n < entries.size(); ++n) {
    const std::uint16_t stored = storedOffset(bytes.size());
    bytes[2 + 2 * n] = static_cast<std::uint8_t>(stored);
    bytes[3 + 2 * n] = static_cast<std::uint8_t>(stored >> 8);
    bytes.push_back(entries[n].colour);
    const std::size_t length = std::min<std::size_t>(255, entries[n].text.size());
    bytes.insert(bytes.end(), entries[n].text.begin(),
                 entries[n].text.begin() + static_cast<std::ptrdiff_t>(length));
  }
  return bytes;
}

std::optional<std::vector<RalEntry>> readRal(const std::vector<std::uint8_t>& bytes) {
  // A file without even a count is read as one with no entries, not as a failure.
  if (bytes.size() < 2) return std::vector<RalEntry>{};
  const std::size_t count = wordAt(bytes, 0);
  if (bytes.size() < 2 + 2 * count) return std::nullopt;
  std::vector<RalEntry> entries;
  for (std::size_t n = 1; n <= count; ++n) {
    const std::size_t start = realOffset(wordAt(bytes, 2 * n));
    // The last entry has no successor in the index, so it runs to the end of the file.
    const std::size_t end = n == count ? bytes.size() : realOffset(wordAt(bytes, 2 * n + 2));
    RalEntry entry;
    // An entry that starts past the file, or not before its successor, stays empty but is still
    // added, so the numbers of later entries do not shift.
    if (start < bytes.size() && end > start) {
      entry.colour = bytes[start];
      const std::size_t last = std::min({end, bytes.size(), start + 1 + 255});
      entry.text.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start + 1),
                        bytes.begin() + static_cast<std::ptrdiff_t>(last));
    }
    entries.push_back(entry);
  }
  return entries;
}

std::string ralToText(const std::vector<RalEntry>& entries) {
  std::string text;
  for (std::size_t n = 0; n < entries.size(); ++n) {
    const RalEntry& entry = entries[n];
    // Skipped entries come back as empty ones when a higher number follows; empty entries at the
    // end of the list are lost in the text form.
    if (entry.colour == 0 && entry.text.empty()) continue;
    text += std::to_string(n + 1);
    if (entry.colour != 0) text += " c" + std::to_string(entry.colour);
    text += ": ";
    for (std::size_t i = 0; i < entry.text.size(); ++i) {
      const auto ch = static_cast<std::uint8_t>(entry.text[i]);
      if (ch == '\\') {
        text += "\\\\";
      } else if (ch < ascii::space || ch >= ascii::del ||
                 (ch == ' ' && i + 1 == entry.text.size())) {
        // Room for a backslash, x, two hex digits and the closing zero.
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", ch);
        text += escaped;
      } else {
        text += static_cast<char>(ch);
      }
    }
    text += '\n';
  }
  return text;
}

// Lines may come in any order, and gaps become empty entries. When a number occurs twice, the
// later line replaces the whole entry, colour included. Numbers up to 65535 pass here although so
// many entries would not fit in reach of a .RAL index.
std::optional<std::vector<RalEntry>> ralFromText(const std::string& text, std::string& error) {
  std::vector<RalEntry> entries;
  std::istringstream lines(text);
  std::string line;
  for (int lineNumber = 1; std::getline(lines, line); ++lineNumber) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(lineNumber) + ": " + why;
      return std::nullopt;
    };
    std::size_t pos = 0;
    unsigned long number = 0;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9')
      number = number * 10 + static_cast<unsigned long>(line[pos++] - '0');
    if (pos == 0 || number == 0 || number > 65535) return fail("a prompt number from 1 to 65535");
    RalEntry entry;
    if (line.compare(pos, 2, " c") == 0) {
      pos += 2;
      unsigned long colour = 0;
      const std::size_t digits = pos;
      while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9')
        colour = colour * 10 + static_cast<unsigned long>(line[pos++] - '0');
      if (pos == digits || colour > 255) return fail("a colour from 0 to 255");
      entry.colour = static_cast<std::uint8_t>(colour);
    }
    if (line.compare(pos, 2, ": ") != 0 && line.compare(pos, std::string::npos, ":") != 0)
      return fail("\": \" after the number");
    // Skips ": ", while min covers a line that ends right after the colon, where pos + 2 would lie
    // past its end.
    pos = std::min(line.size(), pos + 2);
    for (; pos < line.size(); ++pos) {
      if (line[pos] != '\\') {
        entry.text += line[pos];
      } else if (pos + 1 < line.size() && line[pos + 1] == '\\') {
        entry.text += '\\';
        ++pos;
      } else if (pos + 3 < line.size() && line[pos + 1] == 'x' && hexValue(line[pos + 2]) >= 0 &&
                 hexValue(line[pos + 3]) >= 0) {
        entry.text += static_cast<char>(hexValue(line[pos + 2]) * 16 + hexValue(line[pos + 3]));
        // Together with the loop's own step this passes the four characters of an escape such as
        // \x41.
        pos += 3;
      } else {
        return fail("a backslash starts \\\\ or \\xHH");
      }
    }
    // Counted after the escapes are resolved, so \x20 is one byte.
    if (entry.text.size() > 255) return fail("a prompt holds at most 255 bytes");
    if (entries.size() < number) entries.resize(number);
    entries[number - 1] = entry;
  }
  return entries;
}

}  // namespace kivo::nodefiles
