#pragma once
#include "util/text.h"

namespace kivo {

struct LangState {
  bool languageOpen = false;
  // The name of the caller's language, as the sysop's status line shows it.
  Text languageName;
};

}  // namespace kivo
