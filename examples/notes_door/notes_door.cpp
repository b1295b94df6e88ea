#include "notes_door.h"

#include <kivo/kivo.h>

namespace {

using kivo::Text;

void leaveNote() {
  kivo::write("`f14:Your note for the sysop: `f15:");
  const Text note = kivo::editLine({.maxLength = 50, .fill = 250});  // a field of middle dots
  if (note.empty()) return;
  kivo::DosFile notes;
  // The door's own fatal-error locations: module 8000h.
  if (const int error = notes.openForAppend("NOTES.TXT"); error != 0)
    kivo::runtimeError(error, kivo::ErrorLocation{0x8000, 1});
  const Text line = kivo::caller().name() + Text(": ") + note + Text("\r\n");
  notes.writeOrFail(line.bytes(), kivo::ErrorLocation{0x8000, 2});
  notes.close();
  kivo::writeLine("`f10:Thank you, the sysop will read it.");
}

}  // namespace

void notesDoor() {
  kivo::startProgram();
  kivo::startSession();
  kivo::bindSysopChat();  // the sysop's Alt-C chats with the caller
  kivo::logLine("NOTES door started");
  kivo::writeLine("`s:`f11:NOTES `f7:- a door on the kivo kit");
  kivo::showDisplayFile("NOTES", {}, 0);
  kivo::writeLine();
  // The main menu: a bar the caller moves with the cursor keys, or a hot key; a caller without
  // ANSI or AVATAR gets it as a numbered list.
  const kivo::LightbarMenu menu{
      .entries = {{"N Leave a note for the sysop", 'N'}, {"Q Back to the BBS", 'Q'}},
      .normal = 0x07,     // light grey on black
      .highlight = 0x1E,  // yellow on blue
      .initial = 0,
      .prompt = "Your choice: "};
  constexpr std::size_t quit = 1;
  for (;;) {
    kivo::write("`x5:");
    if (kivo::lightbarMenu(menu) == quit) break;
    leaveNote();
  }
  kivo::halt(0);
}
