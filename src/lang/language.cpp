/*
 * Chooses the caller's language and leaves its .RAL file open in the shared `state`, with its
 * entry count read. loadLanguage tries the caller's number, then language 1, then the default
 * file. findLanguage copies the record into the state and opens the file it names; openRalFile
 * then reads the count through that same handle, so it has to come second.
 */
#include "lang/language.h"

#include "comm/text_stream.h"
#include "platform/dos_error.h"
#include "platform/platform.h"
#include "session/system_log.h"
#include "state/session_state.h"
#include "util/text_format.h"

namespace kivo {

namespace {

constexpr std::uint32_t languageRecordSize = LanguageRecord::size;

int openShared(DosFile& file, const PathName& path) {
  return file.open(path, platform::Access::read, platform::Sharing::denyWrite);
}

// Whether the .RAL file can be opened: it is left open as `ralFile`, which the language then
// reads, rather than opened a second time a moment later.
bool canOpen(const Text& path) {
  // Closed before anything else, so a false answer leaves no earlier language's file open.
  state.ralFile.close();
  if (path.empty()) return false;
  return openShared(state.ralFile, path) == dos::ok;
}

// The fall-back messages reach the local screen only: the console device is not there yet.
void warn(const Text& line, bool pause) {
  if (!state.showLanguageWarnings) return;
  writeLine(line);
  if (pause) platform::current().clock().delay(1000);
}

void openRalFile() {
  // Cleared first, so each early return below leaves a count of 0.
  state.ralEntryCount = 0;
  DosFile& ral = state.ralFile;
  // Opens only if canOpen has not already done so.
  if (!ral.isOpen() && openShared(ral, Text(state.languageRecord.ralFileName())) != dos::ok) return;
  std::uint8_t count[2] = {};
  std::size_t got = 0;
  if (ral.read(count, got) != dos::ok || got < sizeof count) {
    ral.close();
    return;
  }
  state.ralEntryCount = loadLittleEndian<std::uint16_t>(count);
}

}  // namespace

bool findLanguage(std::uint8_t number) {
  DosFile file;
  if (openShared(file, state.startDir + "Language.Ra") != dos::ok &&
      openShared(file, state.systemDir + "Language.Ra") != dos::ok)
    return false;
  std::uint32_t size = 0;
  // The division drops a partial last record: 1000 bytes hold two records of 466, so number 3 is
  // refused. Zero must be refused too, or number - 1U would wrap.
  if (number == 0 || file.size(size) != dos::ok || number > size / languageRecordSize) return false;
  LanguageRecord record;
  std::size_t got = 0;
  if (file.seek((number - 1U) * languageRecordSize) != dos::ok ||
      file.read(record.bytes, got) != dos::ok || got < record.bytes.size())
    return false;
  file.close();
  // Stored only after a complete read, but it stays stored when the .RAL file then fails to open.
  state.languageRecord = record;
  return canOpen(state.languageRecord.ralFileName());
}

void loadLanguage() {
  if (state.exitInfo.languageNumber() == 0) state.exitInfo.languageNumber() = 1;
  if (!findLanguage(state.exitInfo.languageNumber())) {
    warn("Unable to use requested .RAL file. Trying language 1.", true);
    if (!findLanguage(1)) {
      warn("Unable to use language 1. Trying " + state.defaultRalFile, false);
      // Zero stands for the default file here; the next loadLanguage turns it back into 1.
      state.exitInfo.languageNumber() = 0;
      state.languageRecord.languageName() = "Default";
      state.languageRecord.ralFileName() = trim(state.defaultRalFile).left(60);
      if (!canOpen(state.languageRecord.ralFileName())) {
        if (state.showLanguageWarnings) {
          const Text warning =
              "WARNING: Unable to open any .RAL file. Some text may be suppressed!";
          warn(warning, true);
          logLine(warning);
        }
        // This way out skips openRalFile, so the count is cleared here.
        state.ralEntryCount = 0;
        return;
      }
    }
  }
  if (state.languageRecord.ralFileName().value().empty()) return;
  openRalFile();
}

void closeLanguage() {
  state.ralFile.close();
  state.ralEntryCount = 0;
}

}  // namespace kivo
