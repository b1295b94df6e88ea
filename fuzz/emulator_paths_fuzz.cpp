// Arbitrary bytes through the local screen's emulator one at a time and as runs cut where the
// input says: any difference in the cells, the cursor, the attribute or the emulator's state
// between the two ends the run.
//
// The input's last byte picks insert mode (bit 0) and the status line's window (bit 1); each
// byte before it, from the end, is the length of the next run (1 to 256) taken from the front.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/emulator_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kivo::testing;
  FuzzedDataProvider input(data, size);
  const auto flags = input.ConsumeIntegral<std::uint8_t>();
  const EmulatorStart start = {.insert = (flags & 1) != 0, .statusLine = (flags & 2) != 0};
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> cuts;
  while (input.remaining_bytes() > 0) {
    const auto length = input.ConsumeIntegralInRange<std::size_t>(1, 256);
    const std::vector<std::uint8_t> run = input.ConsumeBytes<std::uint8_t>(length);
    bytes.insert(bytes.end(), run.begin(), run.end());
    cuts.push_back(bytes.size());
  }
  static EmulatorBench bench;
  const EmulatorResult byteAtATime = bench.byteAtATime(start, bytes);
  const std::string differ = differences(byteAtATime, bench.runs(start, bytes, cuts));
  if (!differ.empty()) {
    std::fputs(differ.c_str(), stderr);
    std::abort();
  }
  return 0;
}
