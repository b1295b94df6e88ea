// A child program for the tests: records its arguments, one per line, in the file named by
// KIVO_CHILD_RECORD, and acts on the first argument:
//   minutes FILE N    sets minutesLeft of the EXITINFO.BBS image FILE to N (records the old value)
//   write FD TEXT     writes TEXT to the inherited descriptor FD
//   exit N            ends with exit code N
//   signal            ends by SIGTERM sent to itself

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr std::streamoff minutesLeftOffset = 1293;

int setMinutes(const char* path, int minutes, std::ofstream& record) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  if (!file) return 3;
  unsigned char old[2] = {};
  file.seekg(minutesLeftOffset);
  file.read(reinterpret_cast<char*>(old), 2);
  record << "old minutes " << (old[0] | old[1] << 8) << "\n";
  const unsigned char bytes[2] = {static_cast<unsigned char>(minutes & 0xFF),
                                  static_cast<unsigned char>(minutes >> 8)};
  file.seekp(minutesLeftOffset);
  file.write(reinterpret_cast<const char*>(bytes), 2);
  return file ? 0 : 4;
}

}  // namespace

int main(int argc, char** argv) {
  const char* recordPath = std::getenv("KIVO_CHILD_RECORD");
  std::ofstream record(recordPath != nullptr ? recordPath : "/dev/null",
                       std::ios::binary | std::ios::app);
  for (int i = 1; i < argc; ++i) record << argv[i] << "\n";
  const std::string action = argc > 1 ? argv[1] : "";
  if (action == "minutes" && argc > 3) return setMinutes(argv[2], std::atoi(argv[3]), record);
  if (action == "write" && argc > 3) {
    const std::string text = argv[3];
    return ::write(std::atoi(argv[2]), text.data(), text.size()) ==
                   static_cast<ssize_t>(text.size())
               ? 0
               : 5;
  }
  if (action == "exit" && argc > 2) return std::atoi(argv[2]);
  if (action == "signal") {
    record.close();
    ::raise(SIGTERM);
  }
  return 0;
}
