// A small door built on the kit for the tests of the caller's line, started in a node
// directory like any door:
//   keys                 starts a session, reads keys until "q", then writes
//                        "keys: HH HH ..." (hex, in order) to the caller and ends
//   detect               starts a session, asks the caller's terminal what it is and writes
//                        "terminal: ansi|plain WxH", then reads keys as "keys" does
//   children CMD1 CMD2   starts a session, writes "before child", runs CMD1 and CMD2 as child
//                        programs, writing "between children" and "after children" after
//                        each, and ends
//   password             starts a session, reads a name and then a password (shown as '*'),
//                        writes "done" and ends
//   on-line TEXT         no session: opens COM1 through the kit's FOSSIL port as a child door
//                        does, sends TEXT and CR LF to the caller, and releases the port

#include <string>

#include "comm/fossil_port.h"
#include "comm/text_stream.h"
#include "console/child_programs.h"
#include "console/display_file.h"
#include "console/input_monitor.h"
#include "console/line_editor.h"
#include "console/paging_status.h"
#include "console/status_line.h"
#include "console/terminal_detection.h"
#include "core/program_end.h"
#include "lang/prompt_texts.h"
#include "platform/host/host_platform.h"
#include "session/node_files.h"
#include "session/ra_config.h"
#include "session/session.h"
#include "session/system_log.h"
#include "state/session_state.h"
#include "util/text_format.h"

namespace {

std::string mode;
std::string firstCommand, secondCommand, lineText;

void readKeys() {
  kivo::Text seen = "keys:";
  for (;;) {
    const std::uint8_t key = kivo::getKey();
    if (key == 'q') break;
    seen += " " + kivo::hexByte(key);
  }
  kivo::writeLine(seen);
}

void readPassword() {
  kivo::LineField field;
  field.maxLength = 20;
  kivo::write("Name: ");
  kivo::editLine(field);
  kivo::write("Password: ");
  field.mask = '*';
  kivo::editLine(field);
  kivo::writeLine("done");
}

void detect() {
  const kivo::TerminalInfo terminal = kivo::detectTerminal();
  kivo::writeLine("terminal: " + kivo::Text(terminal.ansi ? "ansi " : "plain ") +
                  kivo::intToStr(terminal.width) + "x" + kivo::intToStr(terminal.height));
  readKeys();
}

void runChildren() {
  kivo::writeLine("before child");
  kivo::runCommand(kivo::Text(firstCommand));
  kivo::writeLine("between children");
  kivo::runCommand(kivo::Text(secondCommand));
  kivo::writeLine("after children");
}

void sessionBody() {
  kivo::startProgram();
  kivo::startSession();
  if (mode == "keys") readKeys();
  if (mode == "detect") detect();
  if (mode == "children") runChildren();
  if (mode == "password") readPassword();
  kivo::halt(0);
}

void onLineBody() {
  kivo::setComPort(0);
  kivo::fossilInit();
  kivo::sendString(kivo::Text(lineText) + "\r\n");
  kivo::waitOutputDrained();
  kivo::fossilDeinit();
  kivo::halt(0);
}

}  // namespace

int main(int argc, char** argv) {
  mode = argc > 1 ? argv[1] : "";
  if (mode == "children" && argc > 3) {
    firstCommand = argv[2];
    secondCommand = argv[3];
  } else if (mode == "on-line" && argc > 2) {
    lineText = argv[2];
  } else if (mode != "keys" && mode != "password" && mode != "detect") {
    return 2;
  }
  auto host = kivo::platform::host::HostPlatform::create();
  kivo::platform::install(host.get());
  const int exitCode = kivo::runProgram(mode == "on-line" ? onLineBody : sessionBody);
  host->shutdown();
  return exitCode;
}
