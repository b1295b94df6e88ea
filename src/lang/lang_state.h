#pragma once
#include <cstdint>

#include "core/byte_image.h"
#include "core/text.h"
#include "util/dos_file.h"

namespace kivo {

// One record of LANGUAGE.RA; language n is record n - 1.
struct LanguageRecord : ByteImage<466> {
  KIVO_TEXT_FIELD(languageName, 0, 20)
  KIVO_TEXT_FIELD(ralFileName, 22, 60)
  // A length byte and that many characters; the record has room for every length.
  KIVO_TEXT_FIELD(languageTextDir, 144, 255)
};

struct LangState {
  LanguageRecord languageRecord;
  // The .RAL file, open for the whole session. Only closeLanguage closes it: a fresh state
  // and the program's end let go of the handle, because the platform it was opened on may be
  // gone by then.
  DosFile ralFile;
  std::uint16_t ralEntryCount = 0;

  // Kit settings; this program keeps their defaults.
  bool showLanguageWarnings = true;
  Text defaultRalFile = "ENGLISH.RAL";
  bool ralColours = true;
};

}  // namespace kivo
