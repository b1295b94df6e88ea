// Any bytes as another BBS's drop file (the first byte picks DOOR32.SYS, DOOR.SYS, CHAIN.TXT or
// DORINFO1.DEF, as the kit reads it alone, and whether the caller is on a link kivo-run is given):
// read, turned into the node's files, carried back and listed line by line. A file the reader
// refuses says so with std::runtime_error; nothing else may go wrong.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "nodefiles/drop_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kivo::nodefiles;
  if (size == 0) return 0;
  constexpr DropFormat formats[] = {DropFormat::door32, DropFormat::doorSys, DropFormat::chainTxt,
                                    DropFormat::dorInfo};
  constexpr LineFile lineFiles[] = {LineFile::door32, LineFile::doorSys, LineFile::chainTxt,
                                    LineFile::dorInfo};
  const std::size_t pick = data[0] % 4;
  const CallerLink link =
      (data[0] / 4) % 2 != 0 ? CallerLink::given : CallerLink::asTheDropFileSays;
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  dumpLines(lineFiles[pick], bytes);
  try {
    const DropCaller caller = readDropFile(formats[pick], bytes, link);
    dumpLines(LineFile::dorInfo, dorInfoOf(caller));
    NodeFromDrop node;
    node.systemPath = "C:\\NODE1\\";
    node.existingUserOn.assign(bytes.begin(), bytes.end());
    nodeFilesFromDrop(caller, node);
    carryBack(formats[pick], bytes, 12, 30);
  } catch (const std::runtime_error&) {
    // refused with the line it names: what ranode reports to the sysop
  }
  return 0;
}
