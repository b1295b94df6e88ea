#include "session/exit_info.h"

#include "comm/text_stream.h"
#include "core/program_end.h"
#include "platform/dos_error.h"
#include "state/session_state.h"
#include "util/dos_file.h"
#include "util/text_format.h"

namespace kivo {

namespace {
constexpr ErrorLocation readSite{errorModule::exitInfo, 0x0001};
constexpr ErrorLocation writeSite{errorModule::exitInfo, 0x0002};

// The path whole, a text's room at a time: the sysop has to see which file it is.
void writeWhole(const PathName& path) {
  for (std::size_t at = 0; at < path.length(); at += Text::maxLength)
    write(Text(path.view().substr(at, Text::maxLength)));
}

}  // namespace

void readExitInfo() {
  DosFile file;
  if (file.open(state.exitInfoPath, platform::Access::read, platform::Sharing::denyWrite) !=
      dos::ok) {
    writeLine("\xFE Error opening EXITINFO.BBS! (READ)");
    halt(0);
  }
  // A short file leaves the rest of the image as it was.
  file.readOrFail(state.exitInfo.bytes, readSite);
  file.close();
  if (state.exitInfo.minutesLeft() == 0) state.exitInfo.minutesLeft() = 1;
  state.ansi = (state.exitInfo.attributes1() & 0x08) != 0;
  state.avatar = (state.exitInfo.attributes2() & 0x02) != 0;
  state.exitInfoLoaded = true;
}

void writeExitInfo() {
  if (!state.exitInfoLoaded) halt(0);
  DosFile file;
  if (file.open(state.exitInfoPath, platform::Access::readWrite, platform::Sharing::denyAll) !=
      dos::ok) {
    write("Error while opening: ");
    writeWhole(state.exitInfoPath);
    writeLine(" (Write)");
    writeLine("Please check this out and run again.");
    write("\a\a\a");
    halt(0);
  }
  state.exitInfo.exitTime() = timeText(false, false).left(5);
  // The BBS finds the old record or the new one whole, also when the disk is full.
  file.replaceStartOrFail(state.exitInfo.bytes, writeSite);
  file.close();
}

Text flagsText(std::uint8_t flags) {
  Text text;
  for (unsigned b = flags; b != 0; b >>= 1) text += (b & 1) != 0 ? 'X' : '-';
  return padRight(text, 8, '-');
}

}  // namespace kivo
