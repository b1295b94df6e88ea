// The fuzz targets run many programs in one process where the system runs one: what a program
// leaves open at its end must be closed as the system would close it, or the next input, and
// the process's own exit, meet a file of a machine that is gone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "support/fuzz_session.h"

namespace kivo::testing {
namespace {

std::uint8_t selectorOf(const std::string& name) {
  const auto& names = sessionFileNames();
  return static_cast<std::uint8_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

TEST(FuzzHarness, ALevelListThatFailsToReadLeavesNoFileOpenAtTheEnd) {
  const std::string broken = "12\r\nsix\r\n";
  EXPECT_EXIT(
      {
        const int code =
            readNodeWithFile(selectorOf("VEX_LUM.CFG"), {broken.begin(), broken.end()});
        std::exit(code == 106 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kivo::testing
