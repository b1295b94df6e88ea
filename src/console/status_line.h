#pragma once
#include <cstdint>

#include "console/status_page.h"

namespace kivo {

// The attribute of the status line's rows and of the sysop's prompts drawn over them.
std::uint8_t statusColour();
// Brings the minutes and chat flag of page 1 and the clock of page 4 up to date.
void refreshLiveFields();
// The page shown, drawn again: after the window, the colours or a field it shows changed.
void redrawStatusPage();
// Shows `page` and draws it again even when it is the one shown.
void redrawStatusPage(std::uint8_t page);
// Whole years since `birthDate`, 0 when it is not a valid date of an earlier year.
std::uint8_t ageFromBirthDate();

}  // namespace kivo
