// NOTES: a small door on the kivo kit. It shows the node's NOTES display file, offers a menu
// written in the kit's mark-up, and takes a one-line note for the sysop into NOTES.TXT.

#include "comm/text_stream.h"
#include "console/input_monitor.h"
#include "platform/host/host_platform.h"
#include "session/program_end.h"
#include "session/session.h"
#include "session/session_state.h"
#include "util/dos_file.h"

namespace {

using kivo::Text;

void leaveNote() {
  kivo::write("`f14:Your note for the sysop: `f15:");
  const Text note = kivo::readLine();
  kivo::DosFile notes;
  // The door's own fatal-error locations: module 8000h.
  if (const int error = notes.openForAppend("NOTES.TXT"); error != 0)
    kivo::runtimeError(error, kivo::ErrorLocation{0x8000, 1});
  const Text line = kivo::state.exitInfo.userName() + Text(": ") + note + Text("\r\n");
  notes.writeOrFail(line.bytes(), kivo::ErrorLocation{0x8000, 2});
  notes.close();
  kivo::writeLine("`f10:Thank you, the sysop will read it.");
}

void notesDoor() {
  kivo::startProgram();
  kivo::startSession();
  kivo::logLine("NOTES door started");
  kivo::writeLine("`s:`f11:NOTES `f7:- a door on the kivo kit");
  kivo::showDisplayFile("NOTES", {}, 0);
  kivo::writeLine();
  kivo::writeLine("`x5:`f14:N`f7:) Leave a note for the sysop");
  kivo::writeLine("`x5:`f14:Q`f7:) Back to the BBS");
  for (;;) {
    kivo::write("`x5:`f15:Your choice: ");
    const std::uint8_t choice = kivo::waitForKeyIn("NnQq");
    Text echoed;
    echoed += static_cast<char>(choice);
    kivo::writeLine(echoed);
    if (choice == 'Q' || choice == 'q') break;
    leaveNote();
  }
  kivo::halt(0);
}

}  // namespace

int main() {
  auto host = kivo::platform::host::HostPlatform::create();
  kivo::platform::install(host.get());
  const int exitCode = kivo::runProgram(notesDoor);
  host->shutdown();
  return exitCode;
}
