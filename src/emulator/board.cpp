#include "emulator/parts/board.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace vantrel::emu {

namespace {

// The start-up image with `over` laid on it (the image is extended with erased bytes as far as needed).
SerialFlash::ImageBuilder WithBytesOver(SerialFlash::ImageBuilder build, const FlashBytes& over) {
    if (over.empty()) return build;
    return [build = std::move(build), over] {
        std::vector<uint8_t> image = build ? build() : std::vector<uint8_t>{};
        for (const auto& [address, bytes] : over) {
            if (image.size() < address + bytes.size()) image.resize(address + bytes.size(), 0xFF);
            std::copy(bytes.begin(), bytes.end(), image.begin() + address);
        }
        return image;
    };
}

}  // namespace

void PutFirmwareImage(SerialFlash& flash, FlashConfiguration* boot, uint32_t record, FirmwareVersion v,
                      bool set_up, const FlashBytes& over) {
    // Fails here, not later when the memory is first needed, for a record or a version that has no image.
    if (record >= FIRMWARE_TABLE.size())
        throw std::out_of_range("no firmware record " + std::to_string(record));
    SerialFlash::ImageBuilder build = WithBytesOver([record, v] {
        return BuildSyntheticFpgaImage(record, v.major, v.minor);
    }, over);
    if (set_up) {
        flash.SetImage(std::move(build));
    } else {
        flash.ReplaceImage(std::move(build));
    }
    // The image is valid by construction when the whole of it fits into the flash and nothing was laid
    // over it; otherwise the boot checks what the flash really holds.
    uint32_t size = FIRMWARE_TABLE[record].fpga_size;
    bool untouched = std::all_of(over.begin(), over.end(), [size](const auto& run) { return run.first >= size; });
    if (boot && untouched && size >= kSyntheticHeaderSize && size <= flash.Size())
        boot->Assume(flash.StateVersion(), v);
}

BoardParts AttachBoardParts(Device& device, const BoardPartsOptions& options) {
    BoardParts parts;
    std::string code = device.Key().substr(0, 3);
    Fpga* fpga = device.FpgaPart();
    BusVariant bus = device.Bus();
    if (options.flash) {
        SerialFlashConfig config;
        config.size = FlashSizeOfCode(code);
        config.timing = options.flash_timing;
        for (const auto& [address, bytes] : options.flash_bytes)
            if (uint64_t{address} + bytes.size() > config.size)
                throw std::out_of_range("flash bytes at " + std::to_string(address) + " run past the flash's end");
        parts.flash = std::make_shared<SerialFlash>(config);
        parts.flash->SetGate(FlashGate(fpga, bus));
        std::optional<uint32_t> record = FirmwareRecordOfCode(code);
        if (options.boot_from_flash) parts.boot = std::make_shared<FlashConfiguration>(parts.flash, record);
        if (record && !options.blank_flash) {
            FirmwareVersion v = options.image_version.value_or(FirmwareVersion{});
            if (!options.image_version) {
                std::vector<uint8_t> block = device.Registers(2, 4);
                v = FirmwareVersion{uint16_t(block[0] << 8 | block[1]), uint16_t(block[2] << 8 | block[3])};
            }
            PutFirmwareImage(*parts.flash, parts.boot.get(), *record, v, true, options.flash_bytes);
        } else if (!options.flash_bytes.empty()) {
            parts.flash->SetImage(WithBytesOver(nullptr, options.flash_bytes));
        }
    }
    if (options.mcu.value_or(CodeHasMcu(code))) {
        parts.mcu = std::make_shared<AvrMcu>(options.mcu_config);
        // Four-line boards have no flash routing; on two-wire boards the MCU is on the D7-low side.
        if (bus == BusVariant::FourLine) {
            parts.mcu->SetGate(0, 0);
        } else {
            parts.mcu->SetGate(pins::kFlashRoute, 0);
        }
    }
    device.SetParts(parts);
    return parts;
}

}  // namespace vantrel::emu
