#include "core/byte_image.h"

#include <gtest/gtest.h>

#include "session/exit_info_record.h"

namespace kivo {
namespace {

// A field given another record's field must take its value, whether the other record is const
// or not: the write-back compares whole records after copying the fields a session changes.
TEST(RecordFields, OneFieldGivenAnotherTakesItsValue) {
  ExitInfoRecord from;
  from.statusPage() = 7;
  from.minutesLeft() = 1234;
  from.exitTime() = Text("12:34");
  ExitInfoRecord to;
  to.statusPage() = from.statusPage();
  to.minutesLeft() = from.minutesLeft();
  to.exitTime() = from.exitTime();
  EXPECT_EQ(to.statusPage(), 7);
  EXPECT_EQ(to.minutesLeft(), 1234);
  EXPECT_EQ(to.exitTime().value(), Text("12:34"));
  EXPECT_TRUE(to.bytes == from.bytes);
}

TEST(RecordFields, ATextGivenANarrowerFieldIsCutToItsRoom) {
  ExitInfoRecord record;
  record.userName() = Text("A name longer than the time field's five");
  record.exitTime() = record.userName();
  EXPECT_EQ(record.exitTime().value(), Text("A nam"));
}

}  // namespace
}  // namespace kivo
