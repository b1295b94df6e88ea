// Any level list through the whole door on a node that is otherwise as the BBS writes it, with
// the caller's security level from the input so that the marker runs. The first byte picks the
// form: the rest as the file's own bytes, or numbers taken as 32-bit values and texts as
// counted bytes, written out as the file's 40 lines, so that the ends of the number range and
// entries of the caller's level come up often. No crash, no hang, the door ends by its rules.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/fuzz_session.h"

namespace {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : at_(data), end_(data + size) {}
  std::uint8_t byte() { return at_ < end_ ? *at_++ : 0; }
  std::int32_t number() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t{byte()} << (8 * i);
    return static_cast<std::int32_t>(value);
  }
  std::string text() {
    const std::size_t length = std::min<std::size_t>(byte(), static_cast<std::size_t>(end_ - at_));
    std::string result(at_, at_ + length);
    at_ += length;
    return result;
  }
  std::vector<std::uint8_t> rest() { return {at_, end_}; }

 private:
  const std::uint8_t* at_;
  const std::uint8_t* end_;
};

std::vector<std::uint8_t> levelListOf(Input& input, std::uint16_t callerLevel) {
  std::string file;
  for (int i = 0; i < 10; ++i) file += std::to_string(input.number()) + "\r\n";
  for (int k = 1; k <= 10; ++k) {
    const std::uint8_t flags = input.byte();
    file += input.text() + "\r\n";
    const std::int32_t level = (flags & 1) != 0 ? std::int32_t{callerLevel} : input.number();
    file += std::to_string(level) + "\r\n";
    file += input.text() + "\r\n";
  }
  return {file.begin(), file.end()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kivo;
  Input input(data, size);
  const std::uint8_t form = input.byte();
  const std::uint16_t callerLevel = static_cast<std::uint16_t>(input.byte() | input.byte() << 8);
  std::vector<std::uint8_t> exitInfo = testing::baseNodeFiles().at("EXITINFO.BBS");
  ExitInfoRecord record;
  std::copy_n(exitInfo.begin(), ExitInfoRecord::size, record.bytes.begin());
  record.securityLevel() = callerLevel;
  exitInfo.assign(record.bytes.begin(), record.bytes.end());
  const std::vector<std::uint8_t> list =
      (form & 1) != 0 ? levelListOf(input, callerLevel) : input.rest();
  testing::FuzzedNode node({{"VEX_LUM.CFG", list}, {"EXITINFO.BBS", exitInfo}});
  node.run();
  return 0;
}
