#include "app/level_display.h"

namespace vexlum {

// The list is not drawn yet.
void showLevelList() {}
void markLevel(int) {}

}  // namespace vexlum
