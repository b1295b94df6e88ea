#pragma once
#include <cstdint>

#include "util/byte_image.h"
#include "util/dos_file.h"
#include "util/text.h"

namespace kivo {

// One record of LANGUAGE.RA; language n is record n - 1.
struct LanguageRecord : ByteImage<466> {
  KIVO_TEXT_FIELD(languageName, 0, 20)
  KIVO_TEXT_FIELD(ralFileName, 22, 60)
  // A length byte and that many characters; the record has room for every length.
  KIVO_TEXT_FIELD(languageTextDir, 144, 255)
};

// The .RAL file, open for the whole session. Only closeLanguage closes it: a fresh state
// forgets the handle, because the platform it was opened on may be gone by then.
class SessionFile {
 public:
  SessionFile() = default;
  SessionFile(const SessionFile&) {}
  SessionFile& operator=(const SessionFile&) {
    file_.forget();
    return *this;
  }
  ~SessionFile() { file_.forget(); }
  DosFile& file() { return file_; }

 private:
  DosFile file_;
};

struct LangState {
  LanguageRecord languageRecord;
  SessionFile ralFile;
  std::uint16_t ralEntryCount = 0;

  // Kit settings; this program keeps their defaults.
  bool showLanguageWarnings = true;
  Text defaultRalFile = "ENGLISH.RAL";
  bool ralColours = true;
};

}  // namespace kivo
