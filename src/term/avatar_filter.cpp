#include "term/avatar_filter.h"

namespace kivo {

// AVATAR is not interpreted yet: every byte goes on unchanged.
Text avatarFilter(std::uint8_t ch) {
  return Text::ofChar(ch);
}

}  // namespace kivo
