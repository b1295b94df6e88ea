/*
 * Checks variable lookups and the program's own path against the running process. programPath
 * hands the executable's host path to the mapping given at construction and returns its answer.
 * The environment is shared by the whole process, so the tests remove the variable they set.
 */
#include "platform/host/host_environment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kivo::platform::host {
namespace {

TEST(HostEnvironment, VariablesAsTheHostHasThem) {
  ::setenv("KIVO_TEST_VARIABLE", "C:\\NODE1", 1);
  ::unsetenv("kivo_test_variable");
  HostEnvironment environment({});
  EXPECT_EQ(environment.variable("KIVO_TEST_VARIABLE"), "C:\\NODE1");
  EXPECT_EQ(environment.variable("kivo_test_variable"), std::nullopt);  // Linux names match exactly
  ::unsetenv("KIVO_TEST_VARIABLE");
  // The same object sees the removal: a value kept from construction would fail here.
  EXPECT_EQ(environment.variable("KIVO_TEST_VARIABLE"), std::nullopt);
}

// RA may name a system directory deeper than a text holds.
TEST(HostEnvironment, AValuePastTheRoomOfATextComesWhole) {
  const std::string deep = "C:\\" + std::string(300, 'D');
  ::setenv("KIVO_TEST_VARIABLE", deep.c_str(), 1);
  HostEnvironment environment({});
  EXPECT_EQ(environment.variable("KIVO_TEST_VARIABLE"), deep);
  ::unsetenv("KIVO_TEST_VARIABLE");
}

TEST(HostEnvironment, ProgramPathIsTheRunningFileThroughTheDriveMap) {
  std::string seen;
  HostEnvironment environment([&seen](const std::string& hostPath) {
    seen = hostPath;
    return PathName("C:\\DOORS\\VEXLUM.EXE");
  });
  EXPECT_EQ(environment.programPath().str(), "C:\\DOORS\\VEXLUM.EXE");
  // readlink writes no terminating null; the zeroed buffer, its last byte held back, supplies one.
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  EXPECT_EQ(seen, self);
  // Ties the test to the name of its binary: renaming kivo_tests fails it.
  EXPECT_TRUE(seen.ends_with("/kivo_tests")) << seen;
}

}  // namespace
}  // namespace kivo::platform::host
