/*
 * Plays one recording from open to finish with a node number that becomes known halfway and more
 * output than the limit allows, then checks the file's name, header, closing notice, size and
 * mode.
 */
#include "platform/host/session_recording.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "support/child_process.h"

namespace kivo::platform::host {
namespace {

using kivo::testing::readHostFile;
using kivo::testing::TempDirectory;

TEST(SessionRecording, KeptUntilTheNodeIsKnownAndStillWithinItsLimit) {
  TempDirectory directory;
  std::string error;
  auto recording = SessionRecording::open(
      {directory.path(), SessionRecording::leastLimit, "door", 1798776000, false}, error);
  ASSERT_TRUE(recording) << error;
  int node = 0;
  recording->nodeFrom([&node] { return node; });
  const std::string line(70, 'x');
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(line.data()),
                                            line.size());
  for (int wait = 0; wait < 40; ++wait) {
    recording->sent(bytes);
    // Until here the node is 0; the name and title checked below must still say 7.
    if (wait == 20) node = 7;
    recording->flush();
  }
  recording->finish();
  const std::string name = recording->fileName();
  // 1798776000 seconds are 2027-01-01 04:00:00 UTC.
  ASSERT_EQ(name.rfind("node7-20270101T040000Z-", 0), 0u) << name;
  const std::string file = readHostFile(directory.path() + "/" + name);
  // 40 lines of 70 bytes are 2800, well over the 1024 allowed, and the notice must fit too.
  EXPECT_LE(file.size(), SessionRecording::leastLimit);
  EXPECT_EQ(file.rfind("{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": 1798776000, "
                       "\"title\": \"door, node 7\"",
                       0),
            0u)
      << file;
  EXPECT_NE(file.find("it reached KIVO_RECORD_MAX, 1024 bytes]\\r\\n\"]\n"), std::string::npos)
      << file;
  EXPECT_EQ(file.back(), '\n');
  struct stat status {};
  ASSERT_EQ(stat((directory.path() + "/" + name).c_str(), &status), 0);
  // Read and write for the owner alone.
  EXPECT_EQ(status.st_mode & 07777, 0600u);
}

}  // namespace
}  // namespace kivo::platform::host
