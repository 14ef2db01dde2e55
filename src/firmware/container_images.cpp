#include "firmware/container_images.h"

#include <algorithm>

#include "firmware/catalogue.h"
#include "firmware/container.h"
#include "firmware/image_readers.h"
#include "firmware/rom_tables.h"

namespace vantrel {

namespace {

// Shows the readers' messages on the status line when no message box was given.
class StatusLineMessages : public MessageSink {
  public:
    explicit StatusLineMessages(LinkStatus& status) : status_(status) {}
    void Error(const std::string& text) override {
        if (status_.StatusText() != text) status_.SetStatusText(text);
        status_.Checkpoint();
    }

  private:
    LinkStatus& status_;
};

// A container read this large goes in pieces, with a checkpoint between them, so that an operation's
// status texts are shown while a 13 MB image is read.
constexpr uint32_t kContainerPiece = 1u << 20;

// The last part of a path (the file's own name).
std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string MissingFile(const std::string& path) {
    return "FIRMWARE FILE " + BaseName(path) + " IS MISSING!\r\nLooked for: " + path;
}

}  // namespace

std::optional<std::string> ContainerImages::MissingImages(const UnitFirmware& unit, bool from_build_output) {
    if (unit.unit_num >= DEVICE_CODE_TABLE.size()) return std::nullopt;  // no image to look for
    const DEVICE_CODE_TYPE& code = DEVICE_CODE_TABLE[unit.unit_num];
    const FIRMWARE_TYPE& fw = FirmwareOfRow(unit.unit_num);

    // What the update reads from the container, in the order it reads it.
    struct Part {
        std::string what;
        uint64_t end;
    };
    std::vector<Part> parts;
    if (from_build_output) {
        std::vector<std::string> files{BuildOutputPath(fw.image_path)};
        if (unit.has_mcu) files.push_back(BuildOutputPath(fw.avr_path));
        for (const std::string& file : files) {
            if (!fileio::OpenForReading(file)) return MissingFile(file);
        }
    } else {
        parts.push_back({"FPGA image", uint64_t(fw.fpga_pos) + fw.fpga_size});
        if (unit.has_mcu) parts.push_back({"MCU image", uint64_t(fw.avr_pos) + fw.avr_size});
    }
    const std::span<const ROM_IMAGE_TYPE> roms = RomSet(fw.rom_num);
    for (size_t i = 0; i < roms.size(); ++i)
        parts.push_back({"ROM image " + std::to_string(i + 1), uint64_t(roms[i].pos) + roms[i].len});
    if (parts.empty()) return std::nullopt;

    const std::string path = ContainerPath();
    const fileio::File file = fileio::OpenForReading(path);
    if (!file) return MissingFile(path);
    uint64_t length = 0;
    if (!fileio::Length(file.get(), length)) return MissingFile(path);
    for (const Part& part : parts) {
        if (part.end > length) {
            return "FIRMWARE FILE " + BaseName(path) + " IS INCOMPLETE!\r\n" + path + " holds " +
                   std::to_string(length) + " bytes; the " + part.what + " of " + code.code +
                   " ends at byte " + std::to_string(part.end) + ".";
        }
    }
    return std::nullopt;
}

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
            status.Checkpoint();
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
