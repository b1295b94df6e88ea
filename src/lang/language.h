#pragma once

namespace kivo {

// The caller's language file, open for the whole session.
void loadLanguage();
void closeLanguage();

}  // namespace kivo
