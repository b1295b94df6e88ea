#pragma once

namespace kivo {

// The sysop's hot keys, served from `state.hotKeyTable` by the extended key's scan code.
void quitHotKey();
void pagingHotKey();
void securityHotKey();
void lineNoiseHotKey();
void hangUpHotKey();
void shellHotKey();
void lockOutHotKey();
void nextOnHotKey();
void addMinuteHotKey();
void takeMinuteHotKey();
// Alt-F1 to Alt-F10 run the sysop's configured commands.
void functionKeyCommand(int n);

// Empties the table and puts the kit's own handlers in.
void fillHotKeyTable();

}  // namespace kivo
