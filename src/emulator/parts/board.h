// How the serial flash and the MCU sit on the boards of the catalogue, and a helper that puts them on a
// bench device.
//
// Two-wire boards route the bridge pins to the flash while D7 is high (the board pulls D7 low) and to
// the FPGA's bus and the MCU while D7 is low. Four-line boards share the FPGA's bus pins with the flash.
// On both the flash answers only while the FPGA has let go of it: held in reset (D5 low) or, on a
// multiviewer, after granting flash access through its handshake register. The MCU (UJA and UKA) sits on
// D0, D1, D4 and the shared reset D5.
//
// Header only: it uses the bench's Device and Fpga, so only code that links the bench includes it.
#pragma once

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
        if (routed && !(levels & pin::D7)) return false;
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

struct BoardParts {
    std::shared_ptr<SerialFlash> flash;
    std::shared_ptr<AvrMcu> mcu;
    std::shared_ptr<FlashConfiguration> boot;
};

// Gives a bench device its flash (sized by its firmware record) and, where the catalogue says so, its
// MCU. Call before the device is used (the FPGA part is touched without the bench lock).
inline BoardParts AttachBoardParts(Device& device, const BoardPartsOptions& options = {}) {
    BoardParts parts;
    std::string code = device.Serial().substr(0, 3);
    Fpga* fpga = device.FpgaPart();
    BusVariant bus = device.Bus();
    if (options.flash) {
        SerialFlashConfig config;
        config.size = FlashSizeOfCode(code);
        config.timing = options.flash_timing;
        parts.flash = std::make_shared<SerialFlash>(config);
        parts.flash->SetGate(FlashGate(fpga, bus));
        std::optional<uint32_t> record = FirmwareRecordOfCode(code);
        if (record && !options.blank_flash) {
            FirmwareVersion v = options.image_version.value_or(FirmwareVersion{});
            if (!options.image_version) {
                std::vector<uint8_t> block = device.Registers(2, 4);
                v = FirmwareVersion{uint16_t(block[0] << 8 | block[1]), uint16_t(block[2] << 8 | block[3])};
            }
            std::vector<uint8_t> image = BuildSyntheticFpgaImage(*record, v.major, v.minor);
            parts.flash->Write(0, image.data(), image.size());
        }
        device.Attach(parts.flash);
        if (options.boot_from_flash) {
            parts.boot = std::make_shared<FlashConfiguration>(parts.flash, record);
            device.SetConfigurationSource(parts.boot);
        }
    }
    if (options.mcu.value_or(CodeHasMcu(code))) {
        parts.mcu = std::make_shared<AvrMcu>(options.mcu_config);
        // Four-line boards have no flash routing; on two-wire boards the MCU is on the D7-low side.
        if (bus == BusVariant::FourLine) {
            parts.mcu->SetGate(0, 0);
        } else {
            parts.mcu->SetGate(pin::D7, 0);
        }
        device.Attach(parts.mcu);
    }
    return parts;
}

}  // namespace vantrel::emu
