#pragma once
// The sysop's chat with the caller: the sysop types at the local keyboard (or at a kivo-watch
// on a headless node), the caller on the line, each in a colour of their own, on both screens.

#include <cstdint>

namespace kivo {

// Chats until the sysop presses Esc or Alt-C. The caller's time does not run and inactivity is
// not counted meanwhile; the status line's "[WANTS CHAT]" goes and the node's activity reads
// "Sysop Chat" until the chat ends. Lines wrap at a word's start; Backspace takes back the last
// character of one's own line.
void sysopChat();

// Makes the sysop's Alt-C start `sysopChat`.
void bindSysopChat();

// The attributes (foreground + 16 × background) of the sysop's and of the caller's lines.
void setChatColours(std::uint8_t sysop, std::uint8_t caller);

}  // namespace kivo
