#include "term/console_actions.h"

#include "comm/fossil_port.h"
#include "comm/text_stream.h"
#include "console/child_programs.h"
#include "console/display_file.h"
#include "console/key_input.h"
#include "console/node_messages.h"
#include "console/status_line.h"

// The console's side of what the stages ask: each request carried out by the room that owns it.
namespace kivo::console {

void sendToCaller(std::span<const std::uint8_t> bytes) {
  sendBytes(bytes);
}

void sendToCaller(std::uint8_t ch) {
  sendChar(ch);
}

void write(const Text& text) {
  kivo::write(text);
}

void flushOutput() {
  TextStream& out = standardOutput();
  if (out.end > 0 && out.transfer != nullptr) out.transfer(out);
}

std::uint8_t waitForKeyIn(const Text& allowed) {
  return kivo::waitForKeyIn(allowed);
}

void delayMonitored(std::uint16_t milliseconds) {
  kivo::delayMonitored(milliseconds);
}

void hangUp() {
  setDtr(false);
}

void runCommand(const Text& command) {
  kivo::runCommand(command);
}

std::uint8_t showDisplayFile(const Text& name, const Text& stopKeys, std::uint8_t paging) {
  return kivo::showDisplayFile(name, stopKeys, paging);
}

void showNodeMessages() {
  kivo::showNodeMessages();
}

void redrawStatusPage(std::uint8_t page) {
  kivo::redrawStatusPage(page);
}

}  // namespace kivo::console
