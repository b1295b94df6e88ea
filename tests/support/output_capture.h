#pragma once
// Takes the place of the program's standard output: every byte written through the door's
// write statements is kept, in order, for a test to read.

#include <string>

#include "comm/text_stream.h"

namespace kivo::testing {

class OutputCapture {
 public:
  OutputCapture() {
    written().clear();
    TextStream& out = standardOutput();
    saved_ = out;
    out = TextStream{};
    out.mode = TextStream::Mode::output;
    out.transfer = keep;
    out.flush = keep;
  }
  ~OutputCapture() { standardOutput() = saved_; }
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  static std::string& written() {
    static std::string bytes;
    return bytes;
  }
  std::string text() const { return written(); }
  void clear() { written().clear(); }

 private:
  static void keep(TextStream& stream) {
    written().append(reinterpret_cast<const char*>(stream.buffer.data()), stream.end);
    stream.end = 0;
  }
  TextStream saved_;
};

}  // namespace kivo::testing
