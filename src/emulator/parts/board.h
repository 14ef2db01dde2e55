// How the serial flash and the MCU sit on the boards of the catalogue, and the helper that puts them on
// a bench device.
//
// Two-wire boards route the bridge pins to the flash while D7 is high (the board pulls D7 low) and to
// the FPGA's bus and the MCU while D7 is low. Four-line boards share the FPGA's bus pins with the flash.
// On both the flash answers only while the FPGA has let go of it: held in reset (D5 low) or, on a
// multiviewer, after granting flash access through its handshake register. The MCU (UJA and UKA) sits on
// D0, D1, D4 and the shared reset D5.
//
// The bench gives every catalogue unit these parts when it is created (DeviceConfig chooses); a test
// that wants other parts calls AttachBoardParts again, which replaces them.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "emulator/bench.h"
#include "emulator/parts/avr_mcu.h"
#include "emulator/parts/flash_configuration.h"
#include "emulator/parts/serial_flash.h"
#include "firmware/catalogue.h"
#include "firmware/synthetic_image.h"

namespace vantrel::emu {

// The flash size of a device code's firmware record (16 MiB for a code outside the catalogue).
inline uint32_t FlashSizeOfCode(std::string_view code) {
    std::optional<uint32_t> row = FindDeviceCode(code.substr(0, 3));
    return row ? FirmwareOfRow(*row).flash_size : 16u << 20;
}

// The firmware record of a device code, if the code is in the catalogue.
inline std::optional<uint32_t> FirmwareRecordOfCode(std::string_view code) {
    std::optional<uint32_t> row = FindDeviceCode(code.substr(0, 3));
    if (!row) return std::nullopt;
    return DEVICE_CODE_TABLE[*row].fw_index;
}

inline bool CodeHasMcu(std::string_view code) {
    std::optional<uint32_t> row = FindDeviceCode(code.substr(0, 3));
    return row && DEVICE_CODE_TABLE[*row].has_mcu;
}

// When the bridge reaches the flash: on two-wire boards only with D7 high; always the FPGA must have
// let go of it.
inline SerialFlash::Gate FlashGate(const Fpga* fpga, BusVariant bus) {
    bool routed = bus != BusVariant::FourLine;
    return [fpga, routed](uint8_t levels, uint64_t now_us) {
        if (routed && !(levels & pins::kFlashRoute)) return false;
        return !fpga || fpga->FlashReleased(now_us);
    };
}

struct BoardPartsOptions {
    bool flash = true;
    std::optional<bool> mcu;  // default: the code's catalogue row says whether it has one
    // The image put into the flash at the start: the record's synthetic image with this version
    // (default: the version the FPGA runs now); `blank_flash` leaves the flash erased instead.
    std::optional<FirmwareVersion> image_version;
    bool blank_flash = false;
    // Bytes laid over the start-up image at their addresses (each run must fit into the flash).
    FlashBytes flash_bytes;
    // The FPGA boots from the flash from its next reset on (its present configuration stays).
    bool boot_from_flash = true;
    SerialFlashTiming flash_timing;
    AvrMcuConfig mcu_config = [] {
        AvrMcuConfig c;
        c.low_fuse = 0xAF;  // a unit in the field has had its fuses set already
        c.high_fuse = 0x11;
        return c;
    }();
};

// Gives a bench device its flash (sized by its firmware record) and, where the catalogue says so, its
// MCU, in place of the parts it had. The flash's image is built only when the flash is first read or
// changed. Call before the device is used or while no driver call runs.
BoardParts AttachBoardParts(Device& device, const BoardPartsOptions& options = {});

// Puts the synthetic image of firmware record `record` with version `v` into `flash` (built on demand)
// and tells `boot`, when given, that the flash now holds a valid image of `v`. `set_up`: the image is
// what the unit was set up with (an unchanged flash is then not saved), else a change of its content.
// `over`: bytes laid over the image at their addresses.
void PutFirmwareImage(SerialFlash& flash, FlashConfiguration* boot, uint32_t record, FirmwareVersion v,
                      bool set_up, const FlashBytes& over = {});

}  // namespace vantrel::emu
