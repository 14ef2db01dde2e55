// The device catalogue compiled into the program: one row per three-letter device code, one firmware
// record per device type (FPGA build). Constant data; nothing edits it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vantrel {

struct DEVICE_CODE_TYPE {
    const char* code;        // three-letter device code: the first characters of a unit's serial
    const char* model_name;  // model name written into a new unit's bridge description
    uint8_t serial_radix;    // 10, 16 or 33 symbols of "0123456789ABCDEFGHJKMNPQRSTUVWXYZ"
    bool has_mcu;            // a firmware update also programs the unit's MCU
    bool binary_image;       // the FPGA build output is a binary file rather than Intel HEX
    uint32_t fw_index;       // record in FIRMWARE_TABLE
};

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

constexpr size_t kDeviceCodeCount = 30;
constexpr size_t kFirmwareCount = 21;
// Where the firmware images end and the ROM images begin in the container.
constexpr uint32_t kFirmwareImagesEnd = 0x52EB40E;

extern const std::array<DEVICE_CODE_TYPE, kDeviceCodeCount> DEVICE_CODE_TABLE;
extern const std::array<FIRMWARE_TYPE, kFirmwareCount> FIRMWARE_TABLE;

// Row of the three-letter code (first exact match in table order), or nothing.
std::optional<uint32_t> FindDeviceCode(std::string_view code);
// Row of the code that starts a serial (its first three characters).
std::optional<uint32_t> FindDeviceRowForSerial(const char* serial);
// The firmware record of a code row.
const FIRMWARE_TYPE& FirmwareOfRow(uint32_t row);

}  // namespace vantrel
