#include "session/system_log.h"

#include "session/session_state.h"
#include "util/dos_file.h"
#include "util/text_format.h"

namespace kivo {

// The plainest log line: the mark, the time and the text, appended to the configured log.
void logLine(const Text& text) {
  DosFile file;
  if (file.openForAppend(upperCase(state.config.logPath())) != 0) return;
  file.write("> " + timeText(true, false) + "  " + text + "\r\n");
}

}  // namespace kivo
