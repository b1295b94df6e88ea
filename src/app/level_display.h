#pragma once

namespace vexlum {

// Draws the level list over its display file.
void showLevelList();
// Sweeps the marker to entry k (1 to 10) and shows its message.
void markLevel(int k);
// The drawing position and the marker's step count as at program start.
void resetLevelDisplay();

}  // namespace vexlum
