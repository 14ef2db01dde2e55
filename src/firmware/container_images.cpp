#include "firmware/container_images.h"

#include <algorithm>

#include "firmware/catalogue.h"
#include "firmware/container.h"
#include "firmware/image_readers.h"

namespace vantrel {

namespace {

// Shows the readers' messages on the status line when no message box was given.
class StatusLineMessages : public MessageSink {
  public:
    explicit StatusLineMessages(LinkStatus& status) : status_(status) {}
    void Error(const std::string& text) override {
        if (status_.StatusText() != text) status_.SetStatusText(text);
        status_.ProcessMessages();
    }

  private:
    LinkStatus& status_;
};

// A container read this large goes in pieces, the window's events processed between them: a 13 MB image
// read in one go would hold the user-interface thread for tens of milliseconds.
constexpr uint32_t kContainerPiece = 1u << 20;

}  // namespace

std::optional<UnitFirmware> ContainerImages::FirmwareOf(std::string_view serial) {
    std::optional<uint32_t> row = FindDeviceCode(serial.substr(0, 3));
    if (!row) return std::nullopt;
    const FIRMWARE_TYPE& fw = FirmwareOfRow(*row);
    return UnitFirmware{*row, uint16_t(fw.fw_major), uint16_t(fw.fw_minor), DEVICE_CODE_TABLE[*row].has_mcu};
}

std::string ContainerImages::ContainerPath() const {
    return ContainerPathIn(Directory.empty() ? platform::ProgramDirectory() : Directory);
}

std::string ContainerImages::BuildOutputPath(const char* path) const {
    std::string p = path;
    if (p.empty() || p.front() == '/' || Directory.empty()) return p;
    std::string dir = Directory;
    if (dir.back() != '/') dir += '/';
    return dir + p;
}

bool ContainerImages::ReadFromContainer(uint32_t position, uint32_t size, std::span<uint8_t> buffer,
                                        LinkStatus& status) {
    StatusLineMessages fallback(status);
    return QDX_DAT_READ(Directory.empty() ? platform::ProgramDirectory() : Directory, position, size, buffer,
                        Messages ? *Messages : fallback);
}

bool ContainerImages::FpgaImage(const UnitFirmware& unit, bool from_build_output, FirmwareImage& image,
                                LinkStatus& status) {
    const DEVICE_CODE_TYPE& code = DEVICE_CODE_TABLE.at(unit.unit_num);
    const FIRMWARE_TYPE& fw = FIRMWARE_TABLE.at(code.fw_index);
    std::optional<std::vector<uint8_t>> buffer = NewImageBuffer(fw.flash_size);
    if (!buffer) return false;
    image.bytes = std::move(*buffer);
    image.size = 0;
    if (!from_build_output) {
        image.size = fw.fpga_size;
        std::span<uint8_t> bytes(image.bytes);
        if (image.size > bytes.size()) return ReadFromContainer(fw.fpga_pos, image.size, bytes, status);
        for (uint32_t done = 0; done < image.size; done += kContainerPiece) {
            uint32_t n = std::min(kContainerPiece, image.size - done);
            if (!ReadFromContainer(fw.fpga_pos + done, n, bytes.subspan(done, n), status)) return false;
            status.ProcessMessages();
        }
        return true;
    }
    const ImageFileKind kind = code.binary_image    ? ImageFileKind::kBinary
                               : fw.image_kind == 1 ? ImageFileKind::kHexReversed
                                                    : ImageFileKind::kHex;
    StatusLineMessages fallback(status);
    return ReadImageToProgram(BuildOutputPath(fw.image_path), kind, image.bytes.data(), image.size,
                              static_cast<uint32_t>(image.bytes.size()), Messages ? *Messages : fallback);
}

bool ContainerImages::McuImage(const UnitFirmware& unit, bool from_build_output, FirmwareImage& image,
                               LinkStatus& status) {
    const FIRMWARE_TYPE& fw = FirmwareOfRow(unit.unit_num);
    std::optional<std::vector<uint8_t>> buffer = NewImageBuffer(fw.avr_flash_size);
    if (!buffer) return false;
    image.bytes = std::move(*buffer);
    image.size = fw.avr_flash_size;
    if (from_build_output) {
        uint32_t read = 0;
        StatusLineMessages fallback(status);
        return ReadImageToProgram(BuildOutputPath(fw.avr_path), ImageFileKind::kHex, image.bytes.data(), read,
                                  fw.avr_flash_size, Messages ? *Messages : fallback);
    }
    return ReadFromContainer(fw.avr_pos, fw.avr_size, image.bytes, status);
}

}  // namespace vantrel
