#include "lang/prompt_texts.h"

namespace kivo {

// The prompt table is not there yet: every prompt is empty and dates keep their own form.
Text promptText(std::uint16_t) {
  return {};
}
Text formatDate(const Text& date, std::uint8_t) {
  return date.left(8);
}

}  // namespace kivo
