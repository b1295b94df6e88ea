#include "console/paging_status.h"

namespace kivo {

// The paging status file is not kept yet: a mode is not stored and paging is never allowed.
void writePagingMode(std::uint8_t) {}
bool pagingAllowedNow() {
  return false;
}

}  // namespace kivo
