// The link's image source for the program: firmware facts from the device catalogue, FPGA and MCU images
// from the firmware container "QDX.DAT" or from the build outputs the catalogue names.
//
// Depends on the link's ImageSource interface (a header) only, not on the link itself.
#pragma once

#include <span>
#include <string>
#include <utility>

#include "firmware/messages.h"
#include "link/image_source.h"

namespace vantrel {

class ContainerImages : public ImageSource {
  public:
    // `directory`: where the container and the relative build-output paths are looked for; empty: the
    // program's directory. `messages`: where the readers' messages go ("Opening <path>", "Reading
    // <path>", the binary image size messages); without one they go to the status line.
    explicit ContainerImages(std::string directory = {}, MessageSink* messages = nullptr)
        : Directory(std::move(directory)), Messages(messages) {}

    std::optional<UnitFirmware> FirmwareOf(std::string_view serial) override;
    bool FpgaImage(const UnitFirmware& unit, bool from_build_output, FirmwareImage& image,
                   LinkStatus& status) override;
    bool McuImage(const UnitFirmware& unit, bool from_build_output, FirmwareImage& image,
                  LinkStatus& status) override;
    // Looks the images up without reading them: the container (which must exist and reach the end of
    // every image the unit's update takes from it: FPGA and MCU images unless from the build outputs,
    // the ROM images always) and, from the build outputs, the image files the catalogue names.
    std::optional<std::string> MissingImages(const UnitFirmware& unit, bool from_build_output) override;

    // The container the images are read from: "QDX.DAT" in Directory, or beside the program.
    std::string ContainerPath() const;
    // A catalogue build-output path: relative ones are taken in Directory when it is set (the program's
    // own current directory is its directory).
    std::string BuildOutputPath(const char* path) const;

    std::string Directory;
    MessageSink* Messages = nullptr;

  private:
    bool ReadFromContainer(uint32_t position, uint32_t size, std::span<uint8_t> buffer, LinkStatus& status);
};

}  // namespace vantrel
