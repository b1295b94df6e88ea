#pragma once
// The door's level list file "VEX_LUM.CFG": where the list goes, its colours, and up to ten
// security levels with a description and a message each.

#include <array>
#include <cstdint>

#include <kivo/kivo.h>

namespace vexlum {

struct LevelEntry {
  kivo::Text description;
  std::int32_t level = 0;  // 0: not in use
  kivo::Text message;
};

struct LevelList {
  static constexpr std::size_t entryCount = 10;
  std::int32_t listColumn = 0;
  std::int16_t listRow = 0;
  std::int16_t messageColumn = 0, messageRow = 0;
  std::int16_t nameColumn = 0, nameRow = 0;
  std::int16_t listColour = 0, markerColour = 0, messageColour = 0, nameColour = 0;
  std::array<LevelEntry, entryCount> entries;  // entry k is entries[k - 1]
};

inline constexpr char levelListFileName[] = "VEX_LUM.CFG";

// Reads the file into `levelList`; it stays open until closeLevelList.
void readLevelList();
void closeLevelList();
LevelList& levelList();

}  // namespace vexlum
