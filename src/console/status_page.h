#pragma once
// The sysop's status line at the foot of the local screen: the page a door shows.

#include <cstdint>

namespace kivo {

// 1 to 10 shows that page unless it is shown already; 11 to 20 shows page - 10 and redraws it.
inline constexpr std::uint8_t redrawnPage = 10;
void showStatusPage(std::uint8_t page);

}  // namespace kivo
