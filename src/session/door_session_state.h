#pragma once
#include <cstdint>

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
  Text doorDir;
  Text launchDir;
  Text startDir;
  Text systemDir;

  ExitInfoRecord exitInfo;
  Text exitInfoPath;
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

  Text shellLeaveNotice;
  Text shellBackNotice;
};

}  // namespace kivo
