#include "session/system_log.h"

#include <vector>

#include "comm/text_stream.h"
#include "lang/prompt_texts.h"
#include "platform/dos_error.h"
#include "state/session_state.h"
#include "util/dos_file.h"
#include "util/text_format.h"

namespace kivo {

namespace {

constexpr std::uint8_t logDateFormat = 4;

Text logFilePath() {
  Text path = upperCase(state.config.logPath());
  if (const std::size_t at = path.find("*N"); at != Text::npos) {
    path.erase(at, 2);
    path.insert(at, intToStr(state.nodeNumber));
  }
  return path;
}

// Everything before the event text: the mark, date, time and node tag of the layout.
Text linePrefix() {
  const bool compact = state.config.compactLog() != 0;
  Text prefix = "> ";
  if (!compact) prefix += formatDate(dateText(), logDateFormat).left(6) + " ";
  prefix += timeText(true, false) + " ";
  prefix += compact ? Text(" ") : "RA" + padLeft(intToStr(state.nodeNumber), 2, '0') + " ";
  return prefix;
}

}  // namespace

void logLine(const Text& text) {
  const Text prefix = linePrefix();
  const Text path = logFilePath();
  if (path.empty()) {
    write(prefix);
    write(text);
    write("\r\n");
    return;
  }
  // The whole line goes out in one write, so that lines of nodes sharing the log never mix.
  std::vector<std::uint8_t> line(prefix.bytes().begin(), prefix.bytes().end());
  line.insert(line.end(), text.bytes().begin(), text.bytes().end());
  line.push_back('\r');
  line.push_back('\n');
  DosFile file;
  if (file.openForAppend(path) != dos::ok) return;
  file.write(line);
}

}  // namespace kivo
