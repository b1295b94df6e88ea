#pragma once
#include <cstdint>
#include <vector>

#include "core/path_name.h"
#include "core/text.h"
#include "session/drop_file.h"
#include "session/exit_info_record.h"
#include "session/ra_records.h"

namespace kivo {

// A Remote Access node's files, another BBS's drop file, or a sysop's try without BBS files.
enum class SessionSource : std::uint8_t { raNode, dropFile, local };

struct DoorSessionState {
  bool started = false;
  // The exit handler runs: the monitoring its own output passes through ends nothing more.
  bool ending = false;
  bool localMode = false;
  std::uint8_t nodePort = 0;
  std::uint8_t nodeNumber = 1;
  // Held whole: a Linux node directory often runs past what a text holds.
  PathName doorDir;
  PathName launchDir;
  PathName startDir;
  PathName systemDir;

  ExitInfoRecord exitInfo;
  PathName exitInfoPath;
  bool exitInfoLoaded = false;

  // Where the session came from, and for a drop file, the file and its bytes as read: the
  // results go back into those lines.
  SessionSource source = SessionSource::raNode;
  PathName dropFilePath;
  DropFormat dropFormat = DropFormat::door32;
  std::vector<std::uint8_t> dropFileBytes;

  RaConfigImage config;
  ModemConfigImage modemConfig;
  bool configLoaded = false;
  bool raDetected = false;

  bool ansi = false;
  bool avatar = false;

  UserOnRecord userOnRecord;
  std::int32_t userOnIndex = 0;
  bool userOnFound = false;  // a USERON.BBS record carries the caller's name
  Text activity;             // the node activity text last set, for putting it back

  Text shellLeaveNotice;
  Text shellBackNotice;
};

}  // namespace kivo
