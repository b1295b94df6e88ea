#pragma once
#include <cstdint>

namespace kivo {

// The BBS's paging mode: 1 paging hours, 2 paging off, 3 paging on.
void writePagingMode(std::uint8_t mode);
// Whether the caller may page the sysop now.
bool pagingAllowedNow();

}  // namespace kivo
