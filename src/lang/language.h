#pragma once
#include <cstdint>

namespace kivo {

// Reads LANGUAGE.RA record n into the language state; true when its .RAL file opens.
bool findLanguage(std::uint8_t number);
// The caller's language, with its fall-backs; the chosen .RAL file stays open.
void loadLanguage();
void closeLanguage();

}  // namespace kivo
