// A bench device's saved state: the plain files in its folder of the bench's state folder (see
// emulator/bench_file.h) that the device itself writes, beside those of its board parts.
//
//   user-area.bin      the EEPROM user area
//   identity.txt       the identity the device enumerates with after a restart, one "key = value" line
//                      per field (EEPROM programs included)
//   eeprom-record.bin  the last EEPROM record written
#pragma once

#include <cstdint>
#include <istream>
#include <string>

namespace vantrel::emu {

inline constexpr const char* kUserAreaFile = "user-area.bin";
inline constexpr const char* kIdentityFile = "identity.txt";
inline constexpr const char* kEepromRecordFile = "eeprom-record.bin";

// The identity a bridge enumerates with.
struct BridgeIdentity {
    uint16_t vendor_id = 0, product_id = 0;
    std::string serial, description, manufacturer, manufacturer_id;
};

// The text of identity.txt: serial, description, vendor and product (hexadecimal, "0x" first), then
// manufacturer and manufacturer_id when they are set.
std::string IdentityText(const BridgeIdentity& id);

// Applies one line of identity.txt to `id`. A line without " = " and a key it does not know change
// nothing. (A vendor or product that is not hexadecimal throws std::invalid_argument.)
void ApplyIdentityLine(const std::string& line, BridgeIdentity& id);

// Applies every line of `in` to `id`, in order.
void ReadIdentityText(std::istream& in, BridgeIdentity& id);

}  // namespace vantrel::emu
