// Any bytes as one of the node's files (the first byte picks which), read by the kit's reader
// of that file with the rest of the node as the BBS writes it: no crash, no read outside a
// record, no hang. The whole door on the same node is session_files_fuzz.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/fuzz_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  kivo::testing::readNodeWithFile(data[0], std::vector<std::uint8_t>(data + 1, data + size));
  return 0;
}
