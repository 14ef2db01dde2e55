// The FT-X series' configuration memory (the FT240X's MTP memory) as the hardware driver library reads
// and writes it, laid out as the chip maker's application note on the FT-X MTP memory gives it.
//
// The configuration area is 128 words (256 bytes, little-endian words), read and written one word at a
// time with the same vendor requests as the FT245R's EEPROM:
//   0x00       bit 0 battery charge detection, bit 1 force power enable (BCD), bit 2 deactivate sleep
//              (BCD), bit 3 RS485 echo suppression, bit 7 set: the virtual COM port driver loads
//              (cleared: D2XX); bits 4 to 6 kept
//   0x02 0x04  vendor and product id; 0x06 release number (kept)
//   0x08       configuration attributes: bit 7 always, bit 6 self powered, bit 5 remote wake-up
//   0x09       maximum power in 2 mA units
//   0x0A       bit 2 pull-down in suspend, bit 3 serial number enabled, bit 4 FT1248 clock polarity,
//              bit 5 FT1248 LSB first, bit 6 FT1248 flow control, bit 7 I2C Schmitt trigger off
//   0x0B       signal inversion: TXD, RXD, RTS, CTS, DTR, DSR, DCD, RI from bit 0 up
//   0x0C       bits 0-1 data bus drive (4, 8, 12, 16 mA), bit 2 slow slew, bit 3 Schmitt input;
//              bits 4-5, 6, 7 the same for the CBUS pins
//   0x0E..0x13 manufacturer, product and serial string descriptors: byte address, then byte length
//   0x14 0x15  I2C slave address; 0x16..0x18 I2C device id (24 bits)
//   0x1A..0x20 CBUS0..CBUS6 functions, one byte each
//   0x24..0x7F user area (92 bytes), outside the checksum
//   0x80..0x9F factory configuration: written by the chip maker only, inside the checksum
//   0xA0..0xFD the three string descriptors (length, 0x03, UTF-16LE characters), packed
//   0xFE       checksum word over words 0 to 0x7E except the user area's (0x12 to 0x3F)
// What the application note does not place (the X-series record's power-save flag) is refused unless
// it asks for nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "d2xx/ftd2xx.h"
#include "d2xx/ftdi_eeprom.h"

namespace vantrel::ftdi::xseries {

constexpr size_t kWords = 128;
constexpr size_t kBytes = kWords * 2;
constexpr size_t kChecksumByte = 0xFE;
constexpr size_t kUserAreaStart = 0x24;
constexpr size_t kUserAreaEnd = 0x80;
constexpr size_t kFactoryStart = 0x80;
constexpr size_t kStringAreaStart = 0xA0;

using Image = std::array<uint8_t, kBytes>;

uint16_t Checksum(const Image& image);
bool ChecksumValid(const Image& image);
void SetChecksum(Image& image);
std::optional<ImageStrings> StringsOf(const Image& image);

// Puts the record's fields and the three strings into `image` (strings repacked from 0xA0, the bytes
// after them up to the checksum cleared); the user area, the factory configuration, the release
// number and the bits the record does not name keep their values; the checksum is set.
// FT_INVALID_PARAMETER (with `why`) for a record of another size or device type, a missing string,
// strings that do not fit, a drive current other than 4, 8, 12 or 16 mA, or a field not placed.
FT_STATUS ApplyRecord(const void* record, DWORD size, const char* manufacturer, const char* description,
                      const char* serial, Image& image, std::string& why);

// The driver functions on an FT-X chip: read-modify-write of the configuration area, only the words
// that change written and each read back. An area whose checksum is wrong is left alone
// (FT_EEPROM_READ_FAILED); a chip that does not answer gives FT_IO_ERROR.
FT_STATUS ProgramChip(EepromAccess& chip, const void* record, DWORD size, const char* manufacturer,
                      const char* description, const char* serial, std::string& why);
FT_STATUS ReadUserArea(EepromAccess& chip, uint8_t* data, DWORD length, DWORD* read, std::string& why);
FT_STATUS WriteUserArea(EepromAccess& chip, const uint8_t* data, DWORD length, std::string& why);
// The user area's size (kUserAreaEnd - kUserAreaStart) once the area's checksum has been found right, as
// ReadUserArea and WriteUserArea would.
FT_STATUS UserAreaSize(EepromAccess& chip, DWORD* size, std::string& why);

}  // namespace vantrel::ftdi::xseries
