// Every installed program answers --help and --version as a newcomer asks them, in an empty
// directory: the text on standard output, exit code 0, no session started and no file touched
// (not even the watch directory a door makes at its first moment).

#include <gtest/gtest.h>

#include <filesystem>

#include "support/child_process.h"
#include "support/installed_kit.h"

namespace kivo::testing {
namespace {

using namespace std::chrono_literals;

class InstalledProgram : public ::testing::TestWithParam<const char*> {};

TEST_P(InstalledProgram, AnswersHelpAndVersionWithoutTouchingAFile) {
  const InstalledKit& kit = installedKit();
  ASSERT_EQ(kit.error, "");
  TempDirectory work;
  const std::string empty = work.path() + "/empty";
  std::filesystem::create_directory(empty);
  for (const char* question : {"--help", "--version"}) {
    ChildProcess program({kit.program(GetParam()),
                          {question},
                          empty,
                          {{"KIVO_WATCH", empty + "/watch"}, {"KIVO_DRIVE_C", empty}},
                          -1,
                          false,
                          std::nullopt,
                          work.path() + "/errors"});
    program.closeStdin();
    program.readUntilClosed(10s);
    EXPECT_EQ(program.waitForExit(10s), 0) << question;
    EXPECT_NE(program.output(), "") << question;
    EXPECT_EQ(program.output().back(), '\n') << question;
    if (std::string_view(question) == "--version") {
      EXPECT_EQ(program.output().rfind(std::string(GetParam()) + " (kivo) ", 0), 0u)
          << program.output();
    }
    EXPECT_EQ(readHostFile(work.path() + "/errors"), "") << question;
    EXPECT_TRUE(std::filesystem::is_empty(empty)) << question;
  }
}

INSTANTIATE_TEST_SUITE_P(Bin, InstalledProgram,
                         ::testing::Values("vexlum", "ranode", "kivo-run", "kivo-watch",
                                           "kivo-replay"),
                         [](const auto& param) {
                           std::string name = param.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace kivo::testing
