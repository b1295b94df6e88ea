#pragma once
// The lightbar menu: a list of entries, one of them highlighted; the cursor keys move the bar,
// Enter or an entry's hot key chooses. Drawn through the colour and cursor calls, so the
// caller's screen and the local one show the same; a caller without ANSI or AVATAR gets a
// numbered list and a prompt instead.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/text.h"

namespace kivo {

struct MenuEntry {
  Text label;               // shown as it is: no mark-up, no control characters
  std::uint8_t hotKey = 0;  // chooses the entry at once, in either case (0: none)
};

struct LightbarMenu {
  std::vector<MenuEntry> entries;  // at most 20
  std::uint8_t normal = 0x07;      // the attribute of the entries not chosen
  std::uint8_t highlight = 0x70;   // the attribute of the bar
  std::size_t initial = 0;         // the entry the bar starts on
  // A plain caller's prompt after the numbered list, written with its mark-up (empty: the
  // language's "Select:").
  Text prompt;
};

// Shows the menu from the cursor down, each entry as wide as the longest, and answers the index
// of the entry chosen, from either keyboard. Up and Down move the bar (round from one end to
// the other), Home and End go to the first and the last entry, Enter chooses the one under the
// bar, a hot key its own. A plain caller types an entry's number (one key when no longer
// number starts with it, else the digits and Enter) or its hot key. The choice leaves the
// cursor at the start of the line below the menu, in the attribute of before. A menu without
// entries answers 0 at once.
std::size_t lightbarMenu(const LightbarMenu& menu);

}  // namespace kivo
