#pragma once
// The caller's modem through the FOSSIL driver. Every operation is inert without a port.

#include <cstdint>
#include <span>

#include "util/text.h"

namespace kivo {

namespace fossilStatus {
inline constexpr std::uint16_t carrierDetect = 0x0080;
inline constexpr std::uint16_t dataWaiting = 0x0100;
inline constexpr std::uint16_t outputEmpty = 0x4000;
}  // namespace fossilStatus

inline constexpr std::uint16_t fossilSignature = 0x1954;

void setComPort(std::uint16_t port);
void fossilInit();
void fossilDeinit();
std::uint16_t portStatus();
void sendChar(std::uint8_t ch);
// sendChar for each byte in turn.
void sendBytes(std::span<const std::uint8_t> bytes);
void sendString(const Text& text);
std::uint8_t receiveChar();
bool remoteCharWaiting();
bool carrierPresent();
void waitOutputDrained();
void purgeOutput();
void setDtr(bool raise);

}  // namespace kivo
