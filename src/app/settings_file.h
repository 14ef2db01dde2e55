// The settings file of a unit (".kds"): exactly 524 bytes, a 12-byte header and the unit's 512-byte
// register block as read when the file was saved.
//
//   0   6  "KDUQDX"
//   6   3  format version 1, 0, 0
//   9   3  device code (the first three characters of the unit's serial, a catalogue code)
//  12 512  register block, bytes 0 to 511
//
// A file fits a unit exactly when its header equals the header built for that unit. A load writes
// registers 6 to 511 only: bytes 0 to 5 (signature and firmware version) stay in the file but never
// reach a unit.
//
// Plain bytes in and out, no toolkit: the commands read and write the files, this part composes and
// checks them. ParseSettingsFile takes any bytes (it is the fuzz target's entry).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vantrel {

constexpr size_t kSettingsHeaderSize = 12;
constexpr size_t kSettingsBlockSize = 512;
constexpr size_t kSettingsFileSize = kSettingsHeaderSize + kSettingsBlockSize;  // 524
// The first register a load writes, and how many it writes (6 to 511).
constexpr uint32_t kSettingsWriteAddress = 6;
constexpr uint32_t kSettingsWriteCount = kSettingsBlockSize - kSettingsWriteAddress;  // 506

using SettingsHeader = std::array<uint8_t, kSettingsHeaderSize>;
using SettingsBlock = std::array<uint8_t, kSettingsBlockSize>;
using SettingsImage = std::array<uint8_t, kSettingsFileSize>;

// The header for a unit with this serial (at most its first three characters are looked at), or
// nothing when no catalogue row has the serial's device code.
std::optional<SettingsHeader> SettingsHeaderForSerial(const char* serial);

// The whole file: the header followed by the block.
SettingsImage ComposeSettingsFile(const SettingsHeader& header, const SettingsBlock& block);

enum class SettingsFileError {
    None,
    Short,          // fewer than 524 bytes
    HeaderDiffers,  // magic, format version or device code differ from the unit's header
};

struct ParsedSettings {
    SettingsFileError error = SettingsFileError::None;
    SettingsBlock block{};  // the file's register block (all zero unless error is None)
    bool ok() const { return error == SettingsFileError::None; }
};

// Checks `size` bytes read from a settings file against the header of the unit it is meant for. The
// first 524 bytes are the file; a longer read is taken as its first 524 bytes, as a reader that asks
// for 524 bytes gets them.
ParsedSettings ParseSettingsFile(const uint8_t* data, size_t size, const SettingsHeader& expected);

// The block as it may be written to the unit of catalogue row `row`. On a unit that keeps layouts in
// its serial flash, two bits of the block are requests rather than settings: byte 6 bit 0 asks the
// FPGA to hand over the flash and byte 52 bit 1 asks it to reload its layouts. A saved block may hold
// either (a file saved while a layout write was under way); a load must not repeat the request, so
// both are cleared. Every other byte is the file's.
SettingsBlock BlockForUnit(const SettingsBlock& block, uint32_t row);

// True when the unit of catalogue row `row` keeps window layouts in its flash (the multiviewers).
bool KeepsLayoutsInFlash(uint32_t row);

// Register bits a load never sets on a unit that keeps layouts in its flash.
constexpr uint32_t kFlashRequestByte = 6;
constexpr uint8_t kFlashRequestBit = 0x01;
constexpr uint32_t kLayoutReloadByte = 52;
constexpr uint8_t kLayoutReloadBit = 0x02;

}  // namespace vantrel
