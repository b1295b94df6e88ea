#include "term/display_file.h"

namespace kivo {

// Display files are not searched for yet: every one counts as missing.
std::uint8_t showDisplayFile(const Text&, const Text&, std::uint8_t) {
  return 1;
}

}  // namespace kivo
