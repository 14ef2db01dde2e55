// The one place the pin bytes are spelt as the wire carries them: every other test uses their names,
// so a wrong value here would otherwise go unnoticed by link and bench alike.
#include "link/pins.h"

#include <gtest/gtest.h>

namespace vantrel::pins {
namespace {

TEST(PinBytes, EveryNamedByteHasItsWireValue) {
    struct Case {
        const char* name;
        uint8_t value;
        uint8_t wire;
    };
    const Case cases[] = {
        {"two-wire mask", two_wire::kMask, 0x48},
        {"two-wire preset", two_wire::kPreset, 0x48},
        {"two-wire data released", two_wire::kDataReleased, 0x40},
        {"two-wire pull-ups", two_wire::kPullUps, 0x7F},
        {"four-line mask", four_line::kMask, 0x5F},
        {"four-line preset", four_line::kPreset, 0x04},
        {"four-line data released", four_line::kDataReleased, 0x06},
        {"SPI idle", flash::kSpiIdle, 0x84},
        {"SPI select", flash::kSpiSelect, 0x80},
        {"QPI idle", flash::kQpiIdle, 0x06},
        {"QPI select", flash::kQpiSelect, 0x00},
        {"QPI clock", flash::kQpiClock, 0x02},
        {"flash hold mask SPI", flash::kHoldMaskSpi, 0xB6},
        {"flash hold mask QPI", flash::kHoldMaskQpi, 0xA6},
        {"flash free mask SPI", flash::kFreeMaskSpi, 0x96},
        {"flash free mask QPI", flash::kFreeMaskQpi, 0x86},
        {"flash preset SPI", flash::kPresetSpi, 0xA4},
        {"flash preset QPI", flash::kPresetQpi, 0x26},
        {"flash park SPI", flash::kParkSpi, 0x84},
        {"flash park QPI", flash::kParkQpi, 0x06},
        {"four-line commands", flash::kMaskFourLine, 0xFF},
        {"QPI read", flash::kMaskQpiRead, 0xA6},
        {"QPI single-line commands", flash::kMaskQpiSingle, 0xB6},
        {"MCU mask SPI", mcu::kMaskSpi, 0xB2},
        {"MCU mask QPI", mcu::kMaskQpi, 0x32},
        {"MCU preset SPI", mcu::kPresetSpi, 0x24},
        {"MCU preset QPI", mcu::kPresetQpi, 0x20},
        {"MCU reset released", mcu::kResetReleased, 0x20},
        {"MCU reset asserted", mcu::kResetAsserted, 0x00},
        {"released", kNone, 0x00},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value, c.wire) << c.name;
}

TEST(PinBytes, NibblesGoOnD6D3D0D4AndComeBack) {
    EXPECT_EQ(NibblePins(0x8), 0x40);
    EXPECT_EQ(NibblePins(0x4), 0x08);
    EXPECT_EQ(NibblePins(0x2), 0x01);
    EXPECT_EQ(NibblePins(0x1), 0x10);
    EXPECT_EQ(kNibbleLines, 0x59);
    for (uint8_t n = 0; n < 16; ++n) {
        EXPECT_EQ(PinsNibble(NibblePins(n)), n);
        // Pins outside the four data lines never leak into a nibble.
        EXPECT_EQ(PinsNibble(uint8_t(NibblePins(n) | ~kNibbleLines)), n);
    }
}

}  // namespace
}  // namespace vantrel::pins
