#include "app/level_list.h"

namespace vexlum {

namespace {
LevelList theList;
}

LevelList& levelList() {
  return theList;
}

// The list file is not read yet: the list stays empty.
void readLevelList() {
  theList = LevelList{};
}
void closeLevelList() {}

}  // namespace vexlum
