// The FT245R's internal EEPROM as the hardware driver library reads and writes it: its 64-word image,
// the checksum, the identity an FT_PROGRAM_DATA record puts into it, and the user area that holds a
// unit's custom name.
//
// Layout of the 128-byte image (FT232R/FT245R family; bytes, little-endian words):
//   0x00       bit 0 set on the FT245R (cleared: FT232R), bit 1 external oscillator, bit 2 high-current
//              I/O, bit 3 set: the D2XX driver loads (cleared: the virtual COM port); other bits kept
//   0x02 0x04  vendor and product id
//   0x08       configuration attributes: bit 7 always, bit 6 self powered, bit 5 remote wake-up
//   0x09       maximum power in 2 mA units
//   0x0A       bit 2 pull-down in suspend, bit 3 serial number enabled (other bits kept)
//   0x0B       signal inversion: TXD, RXD, RTS, CTS, DTR, DSR, DCD, RI from bit 0 up
//   0x0E..0x13 manufacturer, product and serial string descriptors: 0x80 | byte offset, then byte length
//   0x14..0x16 CBUS0..CBUS4 functions, one nibble each
//   0x18..     the three string descriptors (length, 0x03, UTF-16LE characters), packed
//   0x7E       checksum word over words 0 to 62
// The user area (the chip maker's application note on it) starts right after the last byte of the
// serial number string and holds (48 - characters of the manufacturer, product and serial strings) x 2
// bytes, which ends it at the checksum when the strings are packed from 0x18.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "d2xx/ftd2xx.h"

namespace vantrel::ftdi {

constexpr size_t kEepromWords = 64;
constexpr size_t kEepromBytes = kEepromWords * 2;
constexpr size_t kChecksumByte = 0x7E;
constexpr size_t kStringAreaStart = 0x18;

using EepromImage = std::array<uint8_t, kEepromBytes>;

// Word access to a chip's EEPROM: the USB library for real hardware, a model in tests.
class EepromAccess {
  public:
    virtual ~EepromAccess() = default;
    virtual bool ReadWord(uint8_t index, uint16_t& value) = 0;
    virtual bool WriteWord(uint8_t index, uint16_t value) = 0;
    // Called once before the first word of a write (the chip may need unlocking).
    virtual bool BeginWrite() { return true; }
    // Called once after the last word of a write that began, whether it succeeded or not: the chip goes
    // back to the state the link had set up (the write's preparation changes its latency timer).
    virtual bool EndWrite() { return true; }
};

uint16_t Checksum(const EepromImage& image);
bool ChecksumValid(const EepromImage& image);
void SetChecksum(EepromImage& image);

// The strings the image holds (empty when a descriptor pointer does not lie in the image).
struct ImageStrings {
    std::string manufacturer, product, serial;
};
std::optional<ImageStrings> StringsOf(const EepromImage& image);

struct UserArea {
    size_t offset = 0;
    size_t size = 0;
};
// Where the user area lies, or nothing (with `why`) when the image's string descriptors do not make
// sense (a blank or foreign image).
std::optional<UserArea> LocateUserArea(const EepromImage& image, std::string& why);

// Puts the record's identity and the FT245R fields it names into `image`: ids, power and wake-up,
// oscillator, drive, driver (RIsD2XX), pull-down, serial enable, inversions, CBUS functions and the three strings
// (repacked from 0x18, the bytes after them up to the checksum cleared: the new user area starts
// empty). Everything else keeps its value; the checksum is set. FT_INVALID_PARAMETER (with `why`) for a
// record that is not a programming record, lacks a string, or whose strings do not fit.
FT_STATUS ApplyProgramData(const FT_PROGRAM_DATA& record, EepromImage& image, std::string& why);

// Reading and writing through a chip's word access. Writing sends only the words that differ from
// `before` and reads every written word back; EndWrite follows a write that began, also a failed one.
// FT_IO_ERROR: a transfer failed (the chip did not answer: unplugged, or the bus failed);
// FT_EEPROM_WRITE_FAILED: a word read back differs from what was written.
FT_STATUS ReadWords(EepromAccess& chip, uint8_t* bytes, size_t words);
FT_STATUS WriteWords(EepromAccess& chip, const uint8_t* before, const uint8_t* after, size_t words);
bool ReadImage(EepromAccess& chip, EepromImage& image);
bool WriteImage(EepromAccess& chip, const EepromImage& before, const EepromImage& after);

// The driver functions on an FT245R: a read-modify-write of the whole image with its checksum. An image
// whose checksum is wrong is not trusted and nothing is written (FT_EEPROM_READ_FAILED); a chip that
// does not answer gives FT_IO_ERROR. `why` says what went wrong.
FT_STATUS ProgramChip(EepromAccess& chip, const FT_PROGRAM_DATA& record, std::string& why);
FT_STATUS ReadUserArea(EepromAccess& chip, uint8_t* data, DWORD length, DWORD* read, std::string& why);
FT_STATUS WriteUserArea(EepromAccess& chip, const uint8_t* data, DWORD length, std::string& why);
// The user area's size in bytes as the image now holds it: what ReadUserArea returns at most and
// WriteUserArea takes at most.
FT_STATUS UserAreaSize(EepromAccess& chip, DWORD* size, std::string& why);

}  // namespace vantrel::ftdi
