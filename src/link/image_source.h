// Where the link gets what it must know about a unit's firmware: the latest version of its type, whether
// the type carries an MCU, and the FPGA and MCU images to program. The link reads no catalogue, no
// firmware container and no image file itself; the program hands it an ImageSource (the firmware
// library's ContainerImages reads the container beside the program and the build outputs).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/link_status.h"

namespace vantrel {

// The firmware facts of one unit's type.
struct UnitFirmware {
    uint32_t unit_num = 0;  // the type's row in the catalogue (FPGA_FIND_VERSION reports it)
    uint16_t major = 0;     // the latest firmware version of the type
    uint16_t minor = 0;
    bool has_mcu = false;   // a firmware update also programs the unit's MCU
};

// An image to program: `bytes` is the whole memory it goes into, FFh wherever the image has nothing;
// `size` is how many bytes from the start are programmed (the MCU is programmed page by page over all of
// `bytes`, its blank pages skipped).
struct FirmwareImage {
    std::vector<uint8_t> bytes;
    uint32_t size = 0;
};

class ImageSource {
  public:
    virtual ~ImageSource() = default;
    // The firmware facts of the unit whose serial starts with `serial`'s device code; nothing when the
    // code is unknown.
    virtual std::optional<UnitFirmware> FirmwareOf(std::string_view serial) = 0;
    // The unit's FPGA image, from its build output when `from_build_output`, else from the firmware
    // container. False when it cannot be had; the source has then shown why (its own message box, or
    // the status line of `status`). A long read passes checkpoints of `status` in between.
    virtual bool FpgaImage(const UnitFirmware& unit, bool from_build_output, FirmwareImage& image,
                           LinkStatus& status) = 0;
    // The unit's MCU program, the same way; only asked for when `unit.has_mcu`.
    virtual bool McuImage(const UnitFirmware& unit, bool from_build_output, FirmwareImage& image,
                          LinkStatus& status) = 0;
    // Before a firmware update touches the unit: whether every image a whole update of `unit` needs
    // (FPGA, MCU where it has one, ROM images) can be had. Nothing when they can; otherwise the message
    // naming the missing or incomplete file and where it was looked for. A source that holds its images
    // in memory has nothing to look for and keeps the default.
    virtual std::optional<std::string> MissingImages(const UnitFirmware& unit, bool from_build_output) {
        static_cast<void>(unit);
        static_cast<void>(from_build_output);
        return std::nullopt;
    }
};

}  // namespace vantrel
