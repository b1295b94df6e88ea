#pragma once
// The kivo door kit in one include, for every door, this project's own included: the session,
// the output path with its mark-up, input, the line editor, the sysop's chat, display and text
// files, the system log, program end, files, and the Linux platform a door's main installs. A
// door's tests add "platform/sim/sim_platform.h" (kivo::sim).

#include "comm/fossil_port.h"
#include "comm/text_stream.h"
#include "console/child_programs.h"
#include "console/input_monitor.h"
#include "console/lightbar_menu.h"
#include "console/line_editor.h"
#include "console/menu_keys.h"
#include "console/message_editor.h"
#include "console/paging_status.h"
#include "console/status_line.h"
#include "console/sysop_chat.h"
#include "core/program_end.h"
#include "core/text.h"
#include "lang/prompt_texts.h"
#include "platform/dos_error.h"
#include "platform/host/host_platform.h"
#include "platform/platform.h"
#include "session/node_files.h"
#include "session/ra_config.h"
#include "session/session.h"
#include "session/system_log.h"
#include "session/text_file.h"
#include "state/session_state.h"
#include "term/colour_cursor.h"
#include "term/display_file.h"
#include "term/literal_text.h"
#include "util/dos_file.h"
#include "util/text_format.h"
