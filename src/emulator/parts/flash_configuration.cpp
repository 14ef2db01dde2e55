#include "emulator/parts/flash_configuration.h"

#include "firmware/synthetic_image.h"

namespace vantrel::emu {

FlashConfiguration::FlashConfiguration(std::shared_ptr<const SerialFlash> flash,
                                       std::optional<uint32_t> record)
    : flash_(std::move(flash)), record_(record) {}

std::optional<FirmwareVersion> FlashConfiguration::Configure() {
    ++boots_;
    // A flash in the middle of an erase or program answers no read.
    if (!flash_ || flash_->BusyAt(flash_->LastSeenUs())) {
        ++failed_;
        return std::nullopt;
    }
    if (flash_->StateVersion() != cached_version_) {
        cached_version_ = flash_->StateVersion();
        cached_.reset();
        const std::vector<uint8_t>& memory = flash_->Memory();
        std::optional<SyntheticImageInfo> info = ParseSyntheticHeader(memory.data(), memory.size());
        if (info && (!record_ || info->record == *record_) && info->major <= 0xFFFF && info->minor <= 0xFFFF)
            cached_ = FirmwareVersion{uint16_t(info->major), uint16_t(info->minor)};
    }
    if (!cached_) ++failed_;
    return cached_;
}

}  // namespace vantrel::emu
