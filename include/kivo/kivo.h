#pragma once
// The kivo door kit in one include, for every door, this project's own included: the session
// and the caller, the output path with its mark-up and formatted text, keys, the line editor, a
// lightbar menu, a message editor, the sysop's chat, display and text files, the system log,
// program end, files, and the Linux platform a door's main installs. Only the kit's public
// headers: each names only what a door may call (docs/door-guide.md), and the build holds the
// list to every header they reach. A door's tests add <kivo/sim.h>.

#include "comm/text_io.h"
#include "console/child_programs.h"
#include "console/display_file.h"
#include "console/key_input.h"
#include "console/lightbar_menu.h"
#include "console/line_editor.h"
#include "console/menu_keys.h"
#include "console/message_editor.h"
#include "console/status_page.h"
#include "console/sysop_chat.h"
#include "console/terminal_detection.h"
#include "core/command_line.h"
#include "core/path_name.h"
#include "core/program_end.h"
#include "core/text.h"
#include "lang/prompt_texts.h"
#include "platform/dos_error.h"
#include "platform/host/host_platform.h"
#include "platform/platform.h"
#include "session/activity.h"
#include "session/caller.h"
#include "session/session_start.h"
#include "session/system_log.h"
#include "session/text_file.h"
#include "term/literal_text.h"
#include "term/screen_control.h"
#include "util/dos_file.h"
#include "util/text_format.h"
