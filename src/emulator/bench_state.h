// A bench device's saved state: the plain files in its folder of the bench's state folder (see
// emulator/bench_file.h) that the device itself writes, beside those of its board parts.
//
//   user-area.bin      the EEPROM user area
//   identity.txt       the identity the device enumerates with after a restart, one "key = value" line
//                      per field (EEPROM programs included); text values escaped (below)
//   eeprom-record.bin  the last EEPROM record written
#pragma once

#include <cstdint>
#include <istream>
#include <stdexcept>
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
// manufacturer and manufacturer_id when they are set. A text value is written with "\\" for a
// backslash, "\n", "\r" and "\t" for line feed, carriage return and tab, and "\xHH" (two hexadecimal
// digits) for any other byte below 20h and for 7Fh; every other byte as it is. So any string an EEPROM
// record takes (any bytes but NUL) stays on its line and reads back equal.
std::string IdentityText(const BridgeIdentity& id);

// A saved state file that cannot be taken: what() names the problem ("<file>:<line>: <problem>" from
// ReadIdentityText).
class StateFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Applies one line of identity.txt to `id`. A line without " = " and a key it does not know change
// nothing. A vendor or product must be a hexadecimal number ("0x" first or not) of at most 16 bits, and
// a text value may hold only the escapes IdentityText writes and no NUL byte (a lone backslash, "\q",
// "\x4", "\x00" or a raw NUL is refused): anything else throws StateFileError and leaves `id` as it was.
void ApplyIdentityLine(const std::string& line, BridgeIdentity& id);

// Applies every line of `in` to `id`, in order. A bad line throws StateFileError("<name>:<line>:
// <problem>") and leaves `id` as it was: nothing of a malformed file is taken.
void ReadIdentityText(std::istream& in, BridgeIdentity& id, const std::string& name_for_errors = kIdentityFile);

}  // namespace vantrel::emu
