/*
 * Handles DOS paths and names as plain strings, and access, sharing, attributes and times as plain
 * values, without touching a file. parseDosPath splits a path, resolveComponents lays it over a
 * current directory, and joinDosPath writes the result out with backslashes. Comparison and
 * wildcard matching both go through dosUpper, so they ignore case alike, including the accented
 * letters in the table.
 */
#include "platform/dos_path.h"

#include <array>

namespace kivo::platform {

namespace {

bool isSeparator(char ch) {
  return ch == '\\' || ch == '/';
}

// Code page 437 letters with a case partner: lower, upper.
constexpr std::array<std::array<std::uint8_t, 2>, 8> cp437Cases{{
    {129, 154},  // ü Ü
    {130, 144},  // é É
    {132, 142},  // ä Ä
    {134, 143},  // å Å
    {135, 128},  // ç Ç
    {145, 146},  // æ Æ
    {148, 153},  // ö Ö
    {164, 165},  // ñ Ñ
}};

// Matches the whole name by recursion, each call using up one pattern character. A * tries every
// length from nothing to the rest of the name, dots included, so several stars multiply the work.
bool globMatch(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return name.empty();
  const char first = pattern.front();
  if (first == '*') {
    for (std::size_t skip = 0; skip <= name.size(); ++skip)
      if (globMatch(pattern.substr(1), name.substr(skip))) return true;
    return false;
  }
  if (first == '?') {
    // As in DOS, a ? also stands for nothing where the name part has ended.
    if (name.empty() || name.front() == '.') {
      if (globMatch(pattern.substr(1), name)) return true;
      // Needed before the substr(1) below, which throws on an empty name.
      if (name.empty()) return false;
    }
    return globMatch(pattern.substr(1), name.substr(1));
  }
  if (name.empty()) return false;
  if (dosUpper(static_cast<std::uint8_t>(first)) != dosUpper(static_cast<std::uint8_t>(name[0])))
    return false;
  return globMatch(pattern.substr(1), name.substr(1));
}

}  // namespace

DosPath parseDosPath(std::string_view path) {
  DosPath result;
  // "c:A" gives drive C and a relative path. With no letter before the colon, as in "1:X", the
  // text stays part of the first component.
  if (path.size() >= 2 && path[1] == ':') {
    const auto letter = dosUpper(static_cast<std::uint8_t>(path[0]));
    if (letter >= 'A' && letter <= 'Z') {
      result.drive = static_cast<char>(letter);
      path.remove_prefix(2);
    }
  }
  result.fromRoot = !path.empty() && isSeparator(path.front());
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    // Doubled and trailing separators give empty pieces, which are dropped: "\A\\B\" yields A and
    // B.
    if (end > start) result.components.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

// With A, B as the current directory, "..\C" gives A, C. The drive is not looked at, so the caller
// must pass the current directory that belongs to it.
std::vector<std::string> resolveComponents(const DosPath& path,
                                           const std::vector<std::string>& currentDirectory) {
  std::vector<std::string> result;
  if (!path.fromRoot) result = currentDirectory;
  for (const std::string& component : path.components) {
    if (component == ".") continue;
    if (component == "..") {
      // A .. at the root is ignored and the path stays there.
      if (!result.empty()) result.pop_back();
      continue;
    }
    result.push_back(component);
  }
  return result;
}

std::string joinDosPath(char drive, const std::vector<std::string>& components) {
  std::string result{drive, ':', '\\'};
  for (std::size_t i = 0; i < components.size(); ++i) {
    // The root already ends in a backslash, so one is added only between components; none at all
    // gives "C:\".
    if (i > 0) result += '\\';
    result += components[i];
  }
  return result;
}

// Maps one byte to one byte, so lengths never change. Above 7Fh only the table's lower-case
// letters move, such as 129 to 154; other bytes come back as they are.
std::uint8_t dosUpper(std::uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') return static_cast<std::uint8_t>(ch - 'a' + 'A');
  if (ch < 0x80) return ch;
  for (const auto& pair : cp437Cases)
    if (pair[0] == ch) return pair[1];
  return ch;
}

std::string dosUpper(std::string_view name) {
  std::string result(name);
  for (char& ch : result) ch = static_cast<char>(dosUpper(static_cast<std::uint8_t>(ch)));
  return result;
}

bool sameDosName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (dosUpper(static_cast<std::uint8_t>(a[i])) != dosUpper(static_cast<std::uint8_t>(b[i])))
      return false;
  return true;
}

// The second try is only for names without a dot: "README.*" fails against "README" at the dot,
// then matches as "README".
bool matchesWildcard(std::string_view pattern, std::string_view name) {
  if (globMatch(pattern, name)) return true;
  if (name.find('.') != std::string_view::npos) return false;
  // "NAME.*" and "NAME." also name the file without an extension.
  if (pattern.ends_with(".*")) return globMatch(pattern.substr(0, pattern.size() - 2), name);
  if (pattern.ends_with(".")) return globMatch(pattern.substr(0, pattern.size() - 1), name);
  return false;
}

bool accessReads(Access access) {
  return access == Access::read || access == Access::readWrite;
}
bool accessWrites(Access access) {
  return access != Access::read;
}
bool sharingDeniesRead(Sharing sharing) {
  return sharing == Sharing::denyAll || sharing == Sharing::denyRead;
}
bool sharingDeniesWrite(Sharing sharing) {
  return sharing == Sharing::denyAll || sharing == Sharing::denyWrite;
}

// Tested in both directions, so it does not matter which open came first. Two opens for reading
// with denyWrite can coexist; a standing readWrite open conflicts with a new denyWrite one.
bool sharingConflicts(Access newAccess, Sharing newSharing, Access openAccess,
                      Sharing openSharing) {
  // The standing open refuses what the new one wants to do ...
  if (accessReads(newAccess) && sharingDeniesRead(openSharing)) return true;
  if (accessWrites(newAccess) && sharingDeniesWrite(openSharing)) return true;
  // ... or the new open refuses what the standing one already does.
  if (sharingDeniesRead(newSharing) && accessReads(openAccess)) return true;
  if (sharingDeniesWrite(newSharing) && accessWrites(openAccess)) return true;
  return false;
}

// An entry is left out when it has a special attribute that was not asked for: hidden plus system
// fails if only hidden is wanted. Attributes outside `special` play no part, and asking for more
// never excludes an ordinary file.
bool searchWants(std::uint8_t entryAttributes, std::uint8_t wanted) {
  constexpr std::uint8_t special =
      attr::hidden | attr::system | attr::directory | attr::volumeLabel;
  return (entryAttributes & special & ~wanted) == 0;
}

// Date in the high word and time in the low one, so packed values compare in time order. Seconds
// are halved: 59 is kept as 29. Apart from the year nothing is range-checked, and a value too
// large would run into the neighbouring field.
std::uint32_t packDosTime(int year, int month, int day, int hour, int minute, int second) {
  if (year < 1980) return packDosTime(1980, 1, 1, 0, 0, 0);
  // Seven bits hold the year as an offset of at most 127 from 1980; month, day and time are kept
  // when it is cut.
  if (year > 2107) year = 2107;
  const auto date = static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  const auto time = static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return (date << 16) | time;
}

}  // namespace kivo::platform
