#include "session/node_files.h"

#include <algorithm>
#include <memory>

#include "core/program_end.h"
#include "platform/dos_error.h"
#include "platform/platform.h"
#include "state/session_state.h"
#include "util/dos_file.h"
#include "util/text_format.h"

namespace kivo {

namespace {

constexpr ErrorLocation userOnSeekSite{errorModule::nodeFiles, 0x0001};
constexpr ErrorLocation userOnWriteSite{errorModule::nodeFiles, 0x0002};
constexpr std::size_t activityRoom = 70;
constexpr std::size_t userOnRecordsARead = 64;

PathName userOnPath() {
  return state.systemDir + "UserOn.BBS";
}

}  // namespace

void findUserOnRecord() {
  DosFile file;
  if (file.open(userOnPath(), platform::Access::read, platform::Sharing::denyNone) != dos::ok)
    return;
  const Text caller = state.exitInfo.userName();
  // A BBS of many lines has a record for each: they are read many at a time, not a call each.
  constexpr std::size_t blockSize = userOnRecordsARead * UserOnRecord::size;
  const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(blockSize);  // read into
  UserOnRecord record;
  for (std::int32_t index = 0;;) {
    std::size_t got = 0;
    const bool read = file.read({block.get(), blockSize}, got) == dos::ok;
    // A read error or a partial last record ends the scan like the end of the file.
    for (std::size_t at = 0; at + UserOnRecord::size <= got; at += UserOnRecord::size, ++index) {
      std::copy_n(block.get() + at, UserOnRecord::size, record.bytes.begin());
      if (record.name() != caller) continue;
      state.userOnRecord = record;
      state.nodeNumber = record.line();
      state.userOnIndex = index;
      state.userOnFound = true;
    }
    if (!read || got < blockSize) break;
  }
}

// Without a record of its own the door leaves the other nodes' records alone.
void writeUserOnRecord() {
  // The copy in `state` is refreshed even when no record was found; only the file is left alone.
  // The cuts match the room of the record's text fields.
  state.userOnRecord.name() = state.exitInfo.userName().value().left(35);
  state.userOnRecord.alias() = state.exitInfo.handle().value().left(35);
  state.userOnRecord.city() = state.exitInfo.location().value().left(25);
  if (!state.userOnFound) return;
  DosFile file;
  if (file.open(userOnPath(), platform::Access::readWrite, platform::Sharing::denyNone) != dos::ok)
    return;
  // Records have no header before them: index 3 starts at byte 3 * 214 = 642.
  file.seekOrFail(static_cast<std::uint32_t>(state.userOnIndex) * UserOnRecord::size,
                  userOnSeekSite);
  file.writeOrFail(state.userOnRecord.bytes, userOnWriteSite);
}

PathName activityFilePath() {
  const Text dir = state.config.activityDir();
  return (dir.empty() ? state.systemDir : PathName(addBackslash(dir))) + "UserDoes." +
         intToStr(state.nodeNumber);
}

void setActivity(const Text& text) {
  const Text activity = text.left(activityRoom);
  state.activity = activity;
  if (state.config.perNodeFiles() == 0) return;
  DosFile file;
  if (file.create(activityFilePath()) != dos::ok) return;
  file.write(activity + "\r\n");
}

void clearActivity() {
  platform::current().files().remove(activityFilePath());
}

}  // namespace kivo
