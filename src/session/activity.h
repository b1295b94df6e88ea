#pragma once
// What the caller is doing on this node, for the BBS's who-is-on list.

#include "core/text.h"

namespace kivo {

// The node activity file "UserDoes.<node>".
void setActivity(const Text& text);
void clearActivity();

}  // namespace kivo
