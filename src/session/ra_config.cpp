/*
 * Loads the BBS's configuration and modem records into the shared state and works out the time
 * limits that go with a security level. Each file is looked for in the start directory and then in
 * the system directory, which the configuration itself then replaces. The limits are computed from
 * the session record's minutes used and baud rate, so that record has to be loaded before a level
 * is set.
 */
#include "session/ra_config.h"

#include <array>

#include "comm/text_stream.h"
#include "core/program_end.h"
#include "platform/dos_error.h"
#include "state/session_state.h"
#include "util/dos_file.h"
#include "util/text_format.h"

namespace kivo {

namespace {

constexpr ErrorLocation configReadSite{errorModule::raConfig, 0x0001};
constexpr ErrorLocation modemReadSite{errorModule::raConfig, 0x0002};
constexpr ErrorLocation limitsReadSite{errorModule::raConfig, 0x0003};
constexpr std::uint16_t oldestConfigVersion = 0x0200;

// The start directory's copy first, then the system directory's.
bool openHereOrInSystemDir(DosFile& file, const PathName& hereName, const PathName& systemName) {
  // Sharing denies writers, so no other program can change the file while it is being read.
  if (file.open(state.startDir + hereName, platform::Access::read, platform::Sharing::denyWrite) ==
      dos::ok)
    return true;
  return file.open(state.systemDir + systemName, platform::Access::read,
                   platform::Sharing::denyWrite) == dos::ok;
}

// Fills the image from the start of the file; bytes past a short file's end stay as they were.
template <std::size_t N>
void readImage(DosFile& file, std::array<std::uint8_t, N>& bytes, ErrorLocation site) {
  std::size_t filled = 0;
  // One read may return fewer bytes than asked for, so reading goes on until the image is full or
  // a read returns nothing.
  while (filled < N) {
    const std::size_t got = file.readOrFail(std::span(bytes).subspan(filled), site);
    if (got == 0) break;
    filled += got;
  }
}

}  // namespace

void readRaConfig() {
  DosFile file;
  if (!openHereOrInSystemDir(file, "Config.Ra", "Config.RA")) {
    // A missing file is reported but does not end the program: the steps below go on with the
    // configuration already in memory.
    writeLine("\xFE Error opening CONFIG.RA!");
  } else {
    readImage(file, state.config.bytes, configReadSite);
    file.close();
    state.configLoaded = true;
  }
  state.systemDir = addBackslash(state.config.systemPath());
  // With per-node files the path stays as it was set before, in the start directory; without them
  // the one record lies in the system directory.
  if (state.config.perNodeFiles() == 0)
    state.exitInfoPath = fullPath(state.systemDir + "EXITINFO.BBS");
  if (state.config.configVersion() < oldestConfigVersion) {
    state.raDetected = false;
    return;
  }
  if (!openHereOrInSystemDir(file, "Modem.Ra", "Modem.RA")) {
    writeLine("\xFE Error opening MODEM.RA");
    return;
  }
  readImage(file, state.modemConfig.bytes, modemReadSite);
  file.close();
}

// Only an exact match picks a speed's own value: 9600 is entry 5, while an unlisted speed such as
// 38400 takes the record's last value.
std::uint16_t limitForSpeed(const LimitsRecord& record, std::uint16_t baudRate) {
  static constexpr std::array<std::uint16_t, LimitsRecord::speedCount - 1> speeds = {
      300, 1200, 2400, 4800, 7200, 9600, 12000, 14400, 16800, 19200};
  if (baudRate == 0) return record.localValue();
  for (std::size_t i = 0; i < speeds.size(); ++i)
    if (speeds[i] == baudRate) return record.speedValues(i);
  return record.speedValues(LimitsRecord::speedCount - 1);
}

// Picks the record with the highest limit that does not exceed the level. If LIMITS.RA cannot be
// opened, the level still changes and the time limits stay as they were.
void setSecurityLevel(std::uint16_t level) {
  DosFile file;
  if (openHereOrInSystemDir(file, "LIMITS.RA", "LIMITS.RA")) {
    LimitsRecord best;
    LimitsRecord record;
    std::uint32_t size = 0;
    file.size(size);
    for (std::uint32_t position = 0; position < size; position += LimitsRecord::size) {
      // The last record must be whole: a partial one is a failed read.
      if (file.readOrFail(record.bytes, limitsReadSite) != LimitsRecord::size)
        runtimeError(dos::diskReadError, limitsReadSite);
      // With records for 10, 50 and 100 and a level of 60, 10 is taken, 50 replaces it and 100 is
      // refused. The file need not be sorted, and of two equal limits the first is kept.
      if (record.securityLimit() > best.securityLimit() && record.securityLimit() <= level)
        best = record;
    }
    file.close();
    const std::int32_t used = state.exitInfo.minutesUsedToday();
    // A daily 60 minutes with 45 used leaves 15; with 60 or more used the caller still gets 1,
    // never 0. The comparison is made in 32 bits so that the subtraction cannot wrap below zero.
    state.exitInfo.minutesLeft() = std::int32_t{best.dailyMinutes()} > used
                                       ? static_cast<std::uint16_t>(best.dailyMinutes() - used)
                                       : std::uint16_t{1};
    state.exitInfo.limitForBaud() = limitForSpeed(best, state.exitInfo.baudRate());
  }
  state.exitInfo.securityLevel() = level;
}

}  // namespace kivo
