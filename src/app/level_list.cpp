/*
 * Turns the list file into the one LevelList that levelList() hands out by reference.
 * readLevelList takes ten numbers, then a description, level and message for each entry, strictly
 * in file order. Every number passes through readNumber and parseNumber, and a malformed one is
 * raised as a runtime error with its own site.
 */
#include "app/level_list.h"

#include <memory>

#include <kivo/kivo.h>

namespace vexlum {

using kivo::Text;
using kivo::TextFileReader;

namespace {

constexpr kivo::ErrorLocation openSite{kivo::errorModule::levelList, 0x0001};
constexpr kivo::ErrorLocation readSite{kivo::errorModule::levelList, 0x0002};
constexpr kivo::ErrorLocation numberSite{kivo::errorModule::levelList, 0x0003};
constexpr std::size_t tokenRoom = 32;
constexpr std::uint8_t blankLimit = 32;

LevelList theList;
// The list file, open from readLevelList until closeLevelList.
kivo::DosFile listFile;
std::unique_ptr<TextFileReader> listReader;

// A whole decimal number with an optional sign that fits 32 bits.
bool parseNumber(const Text& token, std::int32_t& value) {
  std::size_t i = 0;
  const bool negative = token[0] == '-';
  if (token[0] == '+' || token[0] == '-') i = 1;
  if (i == token.length()) return false;
  std::int64_t magnitude = 0;
  for (; i < token.length(); ++i) {
    if (token[i] < '0' || token[i] > '9') return false;
    magnitude = magnitude * 10 + (token[i] - '0');
    // Tested after each digit, so the 64-bit value cannot overflow however long the token is. A
    // magnitude of 2147483648 passes here, as it is valid with a minus sign; the check after the
    // loop refuses it without one.
    if (magnitude > std::int64_t{1} << 31) return false;
  }
  if (!negative && magnitude > INT32_MAX) return false;
  value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return true;
}

std::int32_t readNumber(TextFileReader& reader) {
  while (!reader.atEnd() && reader.peek() <= blankLimit) reader.get();
  Text token;
  while (token.length() < tokenRoom && !reader.atEnd() && reader.peek() > blankLimit)
    token += static_cast<std::uint8_t>(reader.get());
  // Skipping blanks crosses line ends, so the token is empty only when the file has run out. The
  // numbers missing from a short list thus become 0.
  if (token.empty()) return 0;
  std::int32_t value = 0;
  if (!parseNumber(token, value)) kivo::runtimeError(kivo::dos::invalidNumericFormat, numberSite);
  // Drops the rest of the number's line, so that a following readLine starts at the next text.
  reader.skipLine();
  return value;
}

// The 16-bit fields keep the low 16 bits of what was read.
std::int16_t readShortNumber(TextFileReader& reader) {
  // For example, 65537 becomes 1 and 40000 becomes -25536.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(readNumber(reader)));
}

}  // namespace

LevelList& levelList() {
  return theList;
}

void readLevelList() {
  closeLevelList();
  const int error = listFile.open(levelListFileName, kivo::platform::Access::read,
                                  kivo::platform::Sharing::denyWrite);
  if (error != kivo::dos::ok) kivo::runtimeError(error, openSite);
  listReader = std::make_unique<TextFileReader>(listFile, readSite);
  TextFileReader& reader = *listReader;
  theList = LevelList{};
  theList.listColumn = readNumber(reader);
  theList.listRow = readShortNumber(reader);
  theList.messageColumn = readShortNumber(reader);
  theList.messageRow = readShortNumber(reader);
  theList.nameColumn = readShortNumber(reader);
  theList.nameRow = readShortNumber(reader);
  theList.listColour = readShortNumber(reader);
  theList.markerColour = readShortNumber(reader);
  theList.messageColour = readShortNumber(reader);
  theList.nameColour = readShortNumber(reader);
  for (LevelEntry& entry : theList.entries) {
    entry.description = reader.readLine();
    entry.level = readNumber(reader);
    entry.message = reader.readLine();
  }
}

void closeLevelList() {
  // The reader was built over listFile, so it goes before the file is closed.
  listReader.reset();
  listFile.close();
}

}  // namespace vexlum
