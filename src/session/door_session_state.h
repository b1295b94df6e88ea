#pragma once
#include <cstdint>

#include "core/path_name.h"
#include "core/text.h"
#include "session/exit_info_record.h"
#include "session/ra_records.h"

namespace kivo {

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
