// The firmware catalogue compiled into the program: one firmware record per device type (FPGA build),
// which the rows of the device table (devices/devices.h) point at. Constant data; nothing edits it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "devices/devices.h"

namespace vantrel {

// A device code's row: the device table (devices/devices.h) holds every fact about a code.
using DEVICE_CODE_TYPE = DeviceRow;

struct FIRMWARE_TYPE {
    const char* code;  // first device code of the type
    uint32_t fw_major;
    uint32_t fw_minor;
    uint32_t fpga_pos;   // offset of the FPGA image in the firmware container
    uint32_t fpga_size;
    uint32_t avr_pos;    // offset of the MCU image; 0 when none
    uint32_t avr_size;
    uint32_t flash_size;  // size of the serial-flash image assembled from a build output
    uint8_t image_kind;   // 0 Intel HEX, 1 Intel HEX bit-reversed, 2 binary
    const char* image_path;
    uint32_t avr_flash_size;  // 0 when the type has no MCU
    const char* avr_path;
    uint8_t rom_num;  // 0 none, 1..6 multiviewer layout ROM set, 7..8 extended converter ROM set
};

constexpr size_t kFirmwareCount = 21;
// Where the firmware images end and the ROM images begin in the container.
constexpr uint32_t kFirmwareImagesEnd = 0x52EB40E;

// The device table under the catalogue's name.
inline constexpr const std::array<DeviceRow, kDeviceCodeCount>& DEVICE_CODE_TABLE = DEVICE_TABLE;
extern const std::array<FIRMWARE_TYPE, kFirmwareCount> FIRMWARE_TABLE;

// Row of the three-letter code (first exact match in table order), or nothing.
std::optional<uint32_t> FindDeviceCode(std::string_view code);
// Row of the code that starts a serial (its first three characters).
std::optional<uint32_t> FindDeviceRowForSerial(const char* serial);
// The firmware record of a code row.
const FIRMWARE_TYPE& FirmwareOfRow(uint32_t row);

}  // namespace vantrel
