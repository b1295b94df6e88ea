#pragma once

namespace kivo {

// The messages other nodes left for this one, shown to the caller and then deleted; a clear of
// the screen brings them.
void showNodeMessages();

}  // namespace kivo
