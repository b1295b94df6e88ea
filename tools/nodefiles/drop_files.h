#pragma once
// The drop files of other BBSes turned into the node files the door reads, and the door's
// results carried back into them: the readers are the kit's (session/drop_file.h).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nodefiles/node_builder.h"
#include "session/drop_file.h"

namespace kivo::nodefiles {

using kivo::CallerLink;
using kivo::carryBack;
using kivo::DropCaller;
using kivo::DropFormat;
using kivo::dropFormatForFile;
using kivo::readDropFile;

struct NodeFromDrop {
  // DOS path of the node directory (with a trailing backslash) written into a new CONFIG.RA.
  std::string systemPath;
  bool writeConfig = true;                   // false when the system has a CONFIG.RA of its own
  std::vector<std::uint8_t> existingUserOn;  // the directory's USERON.BBS, empty when none
  bool writeLanguage = true;                 // false when it has a LANGUAGE.RA of its own
  bool writeModem = true;                    // false when it has a MODEM.RA of its own
};

// DORINFO1.DEF for the caller: the BBS and its sysop, the line, the caller's name (first and
// last), place, graphics, level and minutes.
std::vector<std::uint8_t> dorInfoOf(const DropCaller& caller);

// EXITINFO.BBS, DORINFO1.DEF, USERON.BBS (the caller on its node's record, other records kept)
// and, when asked, CONFIG.RA with MODEM.RA (no break, the connect suffix of an error-free link
// for a remote caller: TCP and the BBS's own link correct their errors) and the language files
// (LANGUAGE.RA with English, language 1, and its ENGLISH.RAL that leaves every prompt to the door's
// built-in texts).
NodeFiles nodeFilesFromDrop(const DropCaller& caller, const NodeFromDrop& node);

// Text files a sysop may want to read line by line: the three drop files and DORINFO1.DEF.
enum class LineFile { door32, doorSys, chainTxt, dorInfo };
std::optional<LineFile> lineFileFor(std::string_view fileName);
// "line  N  meaning: value", one per line of the file.
std::string dumpLines(LineFile file, std::span<const std::uint8_t> bytes);

}  // namespace kivo::nodefiles
