#include "app/level_display.h"

#include <cstdint>

#include <kivo/kivo.h>

#include "app/level_list.h"

namespace vexlum {

using kivo::Text;

namespace {

constexpr char backgroundFile[] = "VEX_LUM";
constexpr char backgroundStopKeys[] = "Ss";
constexpr int descriptionOffset = 6;  // from the level number to its description
constexpr int markerOffset = 4;       // from the marker column to the level number

// The running drawing position and the marker steps done, for the whole program run.
std::int32_t cursorColumn = 0;
std::int32_t cursorRow = 0;
std::int32_t sweepCount = 0;

// Positions move in 32-bit arithmetic that wraps: only their low byte is ever used, and any
// number of the list file stays a defined one.
std::int32_t offset(std::int32_t position, std::int32_t by) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(position) +
                                   static_cast<std::uint32_t>(by));
}

// Only the low byte of a position or colour counts.
void moveTo(std::int32_t column, std::int32_t row) {
  kivo::moveCursor(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row));
}
void colour(std::int32_t value) {
  kivo::setForeground(static_cast<std::uint8_t>(value));
}

}  // namespace

void resetLevelDisplay() {
  cursorColumn = 0;
  cursorRow = 0;
  sweepCount = 0;
}

void showLevelList() {
  const LevelList& list = levelList();
  cursorColumn = list.listColumn;
  cursorRow = list.listRow;
  kivo::clearScreen();
  kivo::showDisplayFile(backgroundFile, backgroundStopKeys, 0);
  colour(list.listColour);
  moveTo(cursorColumn, cursorRow);
  // The last entry of the file is the top line; unused entries leave no gap.
  for (std::size_t k = LevelList::entryCount; k >= 1; --k) {
    const LevelEntry& entry = list.entries[k - 1];
    if (entry.level == 0) continue;
    moveTo(cursorColumn, cursorRow);
    kivo::writeLine(kivo::intToStr(entry.level));
    moveTo(offset(cursorColumn, descriptionOffset), cursorRow);
    kivo::write(entry.description);
    cursorRow = offset(cursorRow, 1);
  }
  moveTo(list.nameColumn, list.nameRow);
  colour(list.nameColour);
  // The alias is the caller's own typing: shown, never run as mark-up or macros.
  kivo::write(kivo::literalText(kivo::caller().handle()));
  kivo::delayMonitored(1500);
  cursorColumn = offset(cursorColumn, -markerOffset);
  cursorRow = offset(cursorRow, -1);
  colour(list.markerColour);
}

void markLevel(int k) {
  const LevelList& list = levelList();
  const LevelEntry& entry = list.entries[static_cast<std::size_t>(k - 1)];
  do {
    moveTo(cursorColumn, cursorRow);
    kivo::write("o");
    kivo::delayMonitored(200);
    moveTo(cursorColumn, cursorRow);
    kivo::write("O");
    kivo::delayMonitored(200);
    moveTo(cursorColumn, cursorRow);
    kivo::write(" ");
    cursorRow = offset(cursorRow, -1);
    ++sweepCount;
  } while (sweepCount != k);
  kivo::write(">>>");
  kivo::delayMonitored(300);
  moveTo(offset(cursorColumn, markerOffset + descriptionOffset), offset(cursorRow, 1));
  kivo::write(entry.description);
  kivo::delayMonitored(400);
  moveTo(list.messageColumn, list.messageRow);
  colour(list.messageColour);
  kivo::write(entry.message);
}

}  // namespace vexlum
