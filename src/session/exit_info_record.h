/*
 * Names the parts of a fixed 2363-byte image by byte offset, so that the file moves in and out as
 * one block while code reads or assigns single fields in place. The same image serves both kinds
 * of session: a node's file fills it, or exitInfoOf builds it from a drop file's caller. Its
 * values then steer the port, the graphics flags and the time limits.
 */
#pragma once
// EXITINFO.BBS: the state of the caller's session that the BBS hands the door and reads back.
// The fields from `userName` to `messageGroup` are the caller's user record.

#include "core/byte_image.h"

namespace kivo {

// The size and the offsets are the file's layout, so a field cannot be moved or widened without
// misreading what the BBS wrote. Bytes that no field names still belong to the image and go back
// to the BBS with it.
struct ExitInfoRecord : ByteImage<2363> {
  // The last number is the offset from the start of the image: these two bytes at 0 are followed
  // by totalCalls at 2. A text field takes one byte more than its stated length, so userName at
  // 241 with 35 characters ends where location begins, at 277.
  KIVO_FIELD(std::uint16_t, baudRate, 0)
  KIVO_FIELD(std::int32_t, totalCalls, 2)
  KIVO_TEXT_FIELD(lastCaller, 6, 35)
  KIVO_TEXT_FIELD(userName, 241, 35)
  KIVO_TEXT_FIELD(location, 277, 25)
  KIVO_TEXT_FIELD(infoLine1, 354, 50)
  KIVO_TEXT_FIELD(infoLine2, 405, 50)
  KIVO_TEXT_FIELD(infoLine3, 456, 50)
  KIVO_TEXT_FIELD(handle, 507, 35)
  KIVO_TEXT_FIELD(comment, 543, 80)
  KIVO_TEXT_FIELD(dataPhone, 628, 15)
  KIVO_TEXT_FIELD(voicePhone, 644, 15)
  KIVO_TEXT_FIELD(lastCallTime, 660, 5)
  KIVO_TEXT_FIELD(lastCallDate, 666, 8)
  KIVO_FIELD(std::uint8_t, attributes1, 675)
  KIVO_FIELD(std::uint8_t, attributes2, 676)
  KIVO_FIELD(std::uint8_t, flagsA, 677)
  KIVO_FIELD(std::uint8_t, flagsB, 678)
  KIVO_FIELD(std::uint8_t, flagsC, 679)
  KIVO_FIELD(std::uint8_t, flagsD, 680)
  KIVO_FIELD(std::int32_t, netmailCredit, 681)
  KIVO_FIELD(std::uint16_t, messagesPosted, 689)
  KIVO_FIELD(std::uint16_t, securityLevel, 691)
  KIVO_FIELD(std::int32_t, highRead, 693)
  KIVO_FIELD(std::int32_t, timesCalled, 697)
  KIVO_FIELD(std::int32_t, uploads, 701)
  KIVO_FIELD(std::int32_t, downloads, 705)
  KIVO_FIELD(std::int32_t, uploadK, 709)
  KIVO_FIELD(std::int32_t, downloadK, 713)
  KIVO_FIELD(std::int16_t, minutesUsedToday, 721)
  KIVO_FIELD(std::uint16_t, screenLength, 723)
  KIVO_FIELD(std::uint16_t, groupNumber, 726)
  KIVO_TEXT_FIELD(firstCallDate, 1128, 8)
  KIVO_TEXT_FIELD(birthDate, 1137, 8)
  KIVO_TEXT_FIELD(thirdDate, 1146, 8)
  KIVO_FIELD(std::uint8_t, languageNumber, 1156)
  KIVO_FIELD(std::uint8_t, dateFormat, 1157)
  KIVO_TEXT_FIELD(namedUser, 1158, 35)
  KIVO_FIELD(std::uint16_t, macroWord1, 1194)
  KIVO_FIELD(std::uint16_t, macroWord2, 1196)
  KIVO_FIELD(std::uint8_t, macroChar, 1198)
  KIVO_FIELD(std::uint16_t, fileGroup, 1199)
  KIVO_FIELD(std::uint8_t, gender, 1202)
  KIVO_FIELD(std::uint16_t, messageGroup, 1207)
  KIVO_FIELD(std::uint8_t, eventPending, 1257)
  KIVO_TEXT_FIELD(eventTime, 1258, 5)
  KIVO_FIELD(std::uint8_t, eventErrorLevel, 1264)
  KIVO_FIELD(std::uint16_t, minutesLeft, 1293)
  KIVO_FIELD(std::uint16_t, commandNumberR, 1299)
  KIVO_FIELD(std::uint16_t, macroWord3, 1303)
  KIVO_FIELD(std::uint16_t, limitForBaud, 1305)
  KIVO_TEXT_FIELD(exitTime, 1307, 5)
  KIVO_FIELD(std::uint8_t, wantsChat, 1317)
  KIVO_FIELD(std::uint8_t, errorFreeConnect, 1971)
  KIVO_FIELD(std::uint8_t, sysopNext, 1972)
  KIVO_FIELD(std::uint8_t, emsiSession, 1973)
  KIVO_TEXT_FIELD(emsiText1, 2097, 40)
  KIVO_TEXT_FIELD(emsiText2, 2138, 124)
  KIVO_FIELD(std::uint8_t, statusPage, 2263)
  // The status page that shows no status line: the local window takes all 25 rows.
  static constexpr std::uint8_t hiddenStatusPage = 10;
  // The last named byte; the 86 bytes after it, 2277 to 2362, are only carried along.
  KIVO_FIELD(std::uint8_t, ripGraphics, 2276)
};

}  // namespace kivo
