#include "firmware/rom_tables.h"

#include <algorithm>

namespace vantrel {

// {flash address, container position, length}
const std::array<ROM_IMAGE_TYPE, 8> ROM_SET_7 = {{
    {0xA00000, 0x52EB40E, 30720},
    {0xA08000, 0x52F2C0E, 2048},
    {0xA09000, 0x52F340E, 2048},
    {0xA0A000, 0x52F3C0E, 16384},
    {0xA0E000, 0x52F7C0E, 2048},
    {0xA0F000, 0x52F840E, 768},
    {0xA10000, 0x52F870E, 3072},
    {0xA11000, 0x52F930E, 384},
}};

const std::array<ROM_IMAGE_TYPE, 2> ROM_SET_8 = {{
    {0xA00000, 0x52F948E, 2048},
    {0xA01000, 0x52F9C8E, 3072},
}};

std::span<const ROM_IMAGE_TYPE> RomSet(uint8_t rom_num) {
    switch (rom_num) {
        case 7:
            return ROM_SET_7;
        case 8:
            return ROM_SET_8;
        default:
            return {};
    }
}

uint32_t RomSetLongest(uint8_t rom_num) {
    uint32_t longest = 0;
    for (const ROM_IMAGE_TYPE& image : RomSet(rom_num)) longest = std::max(longest, image.len);
    return longest;
}

}  // namespace vantrel
