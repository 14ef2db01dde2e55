// The extended converter's ROM images: where each lies in the firmware container and where it goes in
// the device's serial flash. A firmware update writes them, in table order, right after the FPGA image
// into the freshly erased flash. The images follow one another in the container from the end of the
// firmware images; set 7 is carried by the YRA type, set 8 by no type of the present catalogue.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "firmware/catalogue.h"

namespace vantrel {

struct ROM_IMAGE_TYPE {
    uint32_t flash_address;  // where the image goes in the serial flash; a multiple of 4,096
    uint32_t pos;            // byte offset in the firmware container
    uint32_t len;            // length in bytes
};

extern const std::array<ROM_IMAGE_TYPE, 8> ROM_SET_7;
extern const std::array<ROM_IMAGE_TYPE, 2> ROM_SET_8;

// The images of ROM set `rom_num` (7 or 8) in programming order; empty for any other number.
std::span<const ROM_IMAGE_TYPE> RomSet(uint8_t rom_num);

// Length of the set's longest image (the working buffer of its programming); 0 for an unknown set.
uint32_t RomSetLongest(uint8_t rom_num);

// The container's ROM section: from the end of the firmware images to the end of the file.
constexpr uint32_t kRomSectionStart = kFirmwareImagesEnd;
constexpr uint32_t kContainerSize = 0x52FA88E;

}  // namespace vantrel
