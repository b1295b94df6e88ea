#pragma once

namespace kivo {

struct LangState {
  bool languageOpen = false;
};

}  // namespace kivo
