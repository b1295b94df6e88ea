// Any bytes as one of the files a node hands the door (the first byte picks which), the rest of
// the node as the BBS writes it: the whole door runs on the simulated platform and ends as a
// session ends, with no crash, no read outside a record and no hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/fuzz_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  kivo::testing::runSessionWithFile(data[0], std::vector<std::uint8_t>(data + 1, data + size));
  return 0;
}
