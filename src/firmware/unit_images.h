// A unit's firmware images, read for the link before the unit is opened: the program reads them through
// its image source and hands the bytes down (TUSB::USB_FLASH_PROGRAM, TUSB::USB_AVR_PROGRAM), so the link
// never reads firmware itself.
#pragma once

#include <cstdint>
#include <string_view>

#include "link/image_source.h"
#include "link/link_status.h"

namespace vantrel {

enum class ImageRead : uint8_t {
    Read,           // `image` holds the image
    NotApplicable,  // the code is not in the catalogue (or, for the MCU, the unit has none)
    Failed,         // the image could not be had; the source has said why
};

// The FPGA image of the unit with serial `serial`, from its build output when `from_build_output`, else
// from the firmware container. Without an image source the status line says so and the read fails.
ImageRead ReadFpgaImage(ImageSource* images, std::string_view serial, bool from_build_output, LinkStatus& status,
                        FirmwareImage& image);
// The MCU program, the same way.
ImageRead ReadMcuImage(ImageSource* images, std::string_view serial, bool from_build_output, LinkStatus& status,
                       FirmwareImage& image);

}  // namespace vantrel
