// The FPGA's configuration as it boots from its serial flash: the FPGA comes up only when the flash
// holds a valid image (a synthetic image header with an intact checksum, of the device's own firmware
// record when one is given) and no erase or program is running; it then reports the version that image
// carries. So an update really changes what the register block says, and an erased or half-written
// flash leaves the FPGA silent.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "emulator/fpga.h"
#include "emulator/parts/serial_flash.h"

namespace vantrel::emu {

class FlashConfiguration : public ConfigurationSource {
  public:
    // `record`: the FIRMWARE_TABLE record whose image the FPGA accepts; nothing accepts any record.
    FlashConfiguration(std::shared_ptr<const SerialFlash> flash, std::optional<uint32_t> record);

    std::optional<FirmwareVersion> Configure() override;

    // The caller has just put a valid image carrying `version` into the flash (at its state
    // `flash_state`, see SerialFlash::StateVersion): boots take that as the check's result until the
    // flash changes, without building the memory or running the checksum over the whole image.
    void Assume(uint64_t flash_state, FirmwareVersion version) {
        cached_version_ = flash_state;
        cached_ = version;
    }

    // The firmware record whose image the FPGA accepts (nothing: any record).
    std::optional<uint32_t> Record() const { return record_; }
    // Boots so far, and how many of them found no valid image.
    uint64_t Boots() const { return boots_; }
    uint64_t FailedBoots() const { return failed_; }

  private:
    std::shared_ptr<const SerialFlash> flash_;
    std::optional<uint32_t> record_;
    // The header check runs a checksum over the whole image; it is kept until the flash changes.
    uint64_t cached_version_ = ~uint64_t{0};
    std::optional<FirmwareVersion> cached_;
    uint64_t boots_ = 0;
    uint64_t failed_ = 0;
};

}  // namespace vantrel::emu
