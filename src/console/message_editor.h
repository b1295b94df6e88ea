#pragma once
// The message editor: a message of up to a given number of lines, each of up to a given width,
// typed with word wrap and edited with the cursor keys, drawn through the console device so the
// caller's screen and the local one show the same. A caller without ANSI or AVATAR types the
// message line by line instead.

#include <cstddef>
#include <optional>
#include <vector>

#include "core/text.h"

namespace kivo {

struct MessageField {
  std::size_t maxLines = 20;  // lines the message may hold
  std::size_t width = 72;     // characters a line may hold; at most 79
  std::vector<Text> initial;  // the text the editor starts with, each line cut to the width
};

// Edits a message from the cursor's line down, from either keyboard, and answers its lines
// (empty ones at the end left out), or nothing when the writer aborts.
//
// Typing inserts at the cursor; a word typed past the width is carried to a new line below.
// Enter splits the line at the cursor; Backspace at a line's start joins it to the line above,
// Del at a line's end joins the next one to it (what no longer fits wraps again). Up, Down,
// Left, Right, Home and End move the cursor. Ctrl-Z saves; Esc then S saves, Esc then A aborts
// (Esc then any other key goes on editing).
//
// A plain caller gets one numbered input line per message line: an empty line or "/S" saves,
// "/A" aborts.
std::optional<std::vector<Text>> editMessage(const MessageField& field);

}  // namespace kivo
