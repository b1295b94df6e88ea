#pragma once

namespace kivo {

// EXITINFO.BBS in and out of `state.exitInfo`.
void readExitInfo();
void writeExitInfo();

}  // namespace kivo
