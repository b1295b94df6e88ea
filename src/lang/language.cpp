#include "lang/language.h"

#include "session/session_state.h"

namespace kivo {

// No language files yet: every prompt comes from the built-in texts.
void loadLanguage() {
  state.languageOpen = false;
}
void closeLanguage() {
  state.languageOpen = false;
}

}  // namespace kivo
