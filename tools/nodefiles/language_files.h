#pragma once
// LANGUAGE.RA records and .RAL language files, and a readable text form of a .RAL file that a
// sysop can edit: one prompt a line, "number: text" or "number c<colour>: text".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kivo::nodefiles {

struct LanguageEntry {
  std::string name;          // at most 20 characters
  std::string ralFile;       // at most 60 characters
  std::string textFilesDir;  // at most 255 characters
};

// One 466-byte record of LANGUAGE.RA.
std::vector<std::uint8_t> languageRecord(const LanguageEntry& entry);

struct RalEntry {
  std::uint8_t colour = 0;
  std::string text;  // raw bytes; at most 255
  friend bool operator==(const RalEntry&, const RalEntry&) = default;
};

// The last byte offset at which an entry of a .RAL file can start: its 16-bit index word
// names no later one.
constexpr std::size_t maxRalEntryStart = 65280;
// The first entry (from 1) that would start past maxRalEntryStart, with that start in `start`;
// 0 when every entry can be reached.
std::size_t firstRalEntryOutOfReach(const std::vector<RalEntry>& entries, std::size_t& start);
// A .RAL file whose entry n (from 1) is entries[n - 1]; every entry must be in reach.
std::vector<std::uint8_t> buildRal(const std::vector<RalEntry>& entries);
// The entries of a .RAL file as the door reads them, trailing bytes included; nothing when
// the file is too short for its own index.
std::optional<std::vector<RalEntry>> readRal(const std::vector<std::uint8_t>& bytes);

// The readable form: every non-empty entry on a line of its own. Bytes below 32, 127 and up,
// the backslash and a trailing blank are written as \xHH (backslash as \\).
std::string ralToText(const std::vector<RalEntry>& entries);
// Parses the readable form; numbers not given are empty entries. On a bad line the result is
// empty and `error` says which line.
std::optional<std::vector<RalEntry>> ralFromText(const std::string& text, std::string& error);

}  // namespace kivo::nodefiles
