#include "console/node_messages.h"

#include "comm/text_stream.h"
#include "console/key_input.h"
#include "platform/platform.h"
#include "session/text_file.h"
#include "state/session_state.h"
#include "term/screen_control.h"
#include "util/dos_file.h"
#include "util/text_format.h"

namespace kivo {

namespace {

// Set while the node's messages are on their way and while the clear after a file that could
// not be deleted runs: a clear among them must not show them again, or they would never end.
bool nodeMessagesShowing = false;

// Holds `nodeMessagesShowing` for one scope, also when the session ends inside it.
class NodeMessagesShowing {
 public:
  NodeMessagesShowing() { nodeMessagesShowing = true; }
  ~NodeMessagesShowing() { nodeMessagesShowing = false; }
  NodeMessagesShowing(const NodeMessagesShowing&) = delete;
  NodeMessagesShowing& operator=(const NodeMessagesShowing&) = delete;
};

PathName nodeMessageFile() {
  const Text activityDir = state.config.activityDir();
  const PathName dir = activityDir.empty() ? state.systemDir : PathName(addBackslash(activityDir));
  return dir + "NODE" + intToStr(state.nodeNumber) + ".RA";
}

// One line of a node message; ^A in it holds the message until Enter, on either keyboard.
void showNodeMessageLine(const Text& line) {
  Text piece;
  for (std::size_t i = 0; i < line.length(); ++i) {
    if (line[i] != 1) {
      piece += line[i];
      continue;
    }
    if (!piece.empty()) write(piece);
    piece = {};
    waitForKeyIn("\r");
  }
  writeLine(piece);
}

}  // namespace

void showNodeMessages() {
  if (state.config.perNodeFiles() == 0 || nodeMessagesShowing) return;
  const PathName name = nodeMessageFile();
  {
    DosFile file;
    if (file.open(name, platform::Access::read, platform::Sharing::denyNone) != 0) return;
    const NodeMessagesShowing showing;
    // A line at a time, so that a file of any size takes no more memory than one line.
    TextFileReader reader(file);
    while (!reader.atEnd()) showNodeMessageLine(reader.readLine());
  }
  if (platform::current().files().remove(name) == 0) {
    clearScreen();
    return;
  }
  const NodeMessagesShowing undeletable;
  clearScreen();
}

}  // namespace kivo
