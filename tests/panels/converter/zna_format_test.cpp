// Input format names and the variants of the converter family.
#include "panels/converter/zna_format.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "firmware/catalogue.h"
#include "panels/converter/zna_variant.h"

namespace vantrel::zna {
namespace {

struct FormatCase {
    uint8_t a, b;
    const char* name;
};

TEST(CalcFormatString, NamesEveryStandardAndRate) {
    const FormatCase cases[] = {
        // 3G: level prefix from bit 6, fractional rate from bit 7
        {0x20, 0x07, "3G-A 1920x1080p60"},
        {0x60, 0x07, "3G-B 1920x1080p60"},
        {0x22, 0x07, "3G-A 1920x1080p50"},
        {0xA1, 0x07, "3G-A 1920x1080p59.94"},
        {0xE1, 0x07, "3G-B 1920x1080p59.94"},
        {0x21, 0x07, "Unlocked"},  // code 33 needs the fractional bit on 3G
        {0xA0, 0x07, "Unlocked"},  // code 32 has no fractional 3G name
        {0x00, 0x07, "Unlocked"},
        // HD
        {0x85, 0x06, "HD 1920x1080i59.94"},
        {0x05, 0x06, "Unlocked"},
        {0x04, 0x06, "HD 1920x1080i60"},
        {0x44, 0x06, "HD 1920x1080i60"},  // the level bit means nothing outside 3G
        {0x06, 0x06, "HD 1920x1080i50"},
        {0x10, 0x06, "HD 1920x1080psf30"},
        {0x91, 0x06, "HD 1920x1080psf29.97"},
        {0x12, 0x06, "HD 1920x1080psf25"},
        {0x13, 0x06, "HD 1920x1080psf24"},
        {0x94, 0x06, "HD 1920x1080psf23.98"},
        {0x20, 0x06, "HD 1920x1080p30"},
        {0xA1, 0x06, "HD 1920x1080p29.97"},
        {0x22, 0x06, "HD 1920x1080p25"},
        {0x23, 0x06, "HD 1920x1080p24"},
        {0xA4, 0x06, "HD 1920x1080p23.98"},
        {0x30, 0x06, "HD 1280x720p60"},
        {0xB1, 0x06, "HD 1280x720p59.94"},
        {0x32, 0x06, "HD 1280x720p50"},
        {0x33, 0x06, "HD 1280x720p30"},
        {0xB4, 0x06, "HD 1280x720p29.97"},
        {0x35, 0x06, "HD 1280x720p25"},
        {0x36, 0x06, "HD 1280x720p24"},
        {0xB7, 0x06, "HD 1280x720p23.98"},
        {0x37, 0x06, "Unlocked"},  // 55 is fractional only
        {0x84, 0x06, "Unlocked"},  // 4 is whole-rate only
        // SD and ED: code 0 is the 60 Hz raster, any other code the 50 Hz one; no fractional variant
        {0x00, 0x04, "SD 720x480i59.94"},
        {0x01, 0x04, "SD 720x576i50"},
        {0x3F, 0x04, "SD 720x576i50"},
        {0x80, 0x04, "Unlocked"},
        {0x00, 0x05, "ED 720x480p59.94"},
        {0x07, 0x05, "ED 720x576p50"},
        {0x80, 0x05, "Unlocked"},
        // bit 2 of b clear: nothing else counts; other bits of b are ignored
        {0x20, 0x03, "Unlocked"},
        {0x85, 0x02, "Unlocked"},
        {0x00, 0x00, "Unlocked"},
        {0x20, 0xFF, "3G-A 1920x1080p60"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(CalcFormatString(c.a, c.b), c.name) << "a=" << int(c.a) << " b=" << int(c.b);
}

TEST(CalcFormatString, UnlockedWheneverTheLockBitIsClear) {
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            if ((b & 0x04) == 0) {
                ASSERT_EQ(CalcFormatString(uint8_t(a), uint8_t(b)), "Unlocked") << a << " " << b;
            }
}

struct VariantCase {
    uint8_t unit_version;
    uint32_t bits;
    int firmware_record;  // -1: none
};

TEST(Variants, FlagsAndFirmwareRecordPerUnitVersion) {
    const uint32_t pq1 = kBitPQ | kBitPQ_V1, pq2 = kBitPQ | kBitPQ_V2;
    const uint32_t tw1 = kBitTWINE | kBitTWINE_V1, tw2 = kBitTWINE | kBitTWINE_V2;
    const uint32_t kj = kBitKJ, none = 0;
    const VariantCase cases[] = {
        {0, pq1, 0}, {1, pq1, 1}, {2, pq1, 1},    {3, pq2, 2},     {4, pq2, 2},     {5, pq2, 3},
        {6, tw1, 4}, {7, tw2, 5}, {8, tw2, 5},    {9, tw2, 6},     {10, kj, 7},     {11, kj, 8},
        {12, kj, 8}, {13, kj, 9}, {14, none, -1}, {200, none, -1}, {255, none, -1},
    };
    for (const VariantCase& c : cases) {
        const PanelVariant v = VariantOf(c.unit_version);
        EXPECT_EQ(v.bits, c.bits) << int(c.unit_version);
        EXPECT_EQ(v.firmware ? int(v.firmware - FIRMWARE_TABLE.data()) : -1, c.firmware_record)
            << int(c.unit_version);
        EXPECT_EQ(v.key, c.unit_version);
        EXPECT_FALSE(v.bits & kBitTWINE_V3);
    }
}

TEST(Variants, ShownConditions) {
    const uint32_t pq = VariantOf(0).bits, twine = VariantOf(6).bits, twine2 = VariantOf(9).bits,
                   kj = VariantOf(10).bits;
    struct Case {
        uint32_t when_any;
        bool pq, twine, twine2, kj;
    } cases[] = {
        {0, true, true, true, true},           {kNotKJ, true, true, true, false},
        {kTWINE, false, true, true, false},    {kPQorTWINE2, true, false, true, false},
        {kKJ, false, false, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VariantApplies(pq, c.when_any, 0), c.pq) << c.when_any;
        EXPECT_EQ(VariantApplies(twine, c.when_any, 0), c.twine) << c.when_any;
        EXPECT_EQ(VariantApplies(twine2, c.when_any, 0), c.twine2) << c.when_any;
        EXPECT_EQ(VariantApplies(kj, c.when_any, 0), c.kj) << c.when_any;
    }
}

TEST(Variants, EveryKnownVariantNamesARecordOfItsOwnCode) {
    // the record's first code is the unit's own code or the code it shares an FPGA image with
    const char* codes[] = {"RHA", "RHB", "RHB", "RHD", "RHD", "RHF", "ZNA",
                           "ZNB", "ZNB", "ZNE", "KJA", "KJB", "KJB", "KJD"};
    for (int uv = 0; uv < 14; ++uv) EXPECT_STREQ(VariantOf(uint8_t(uv)).firmware->code, codes[uv]) << uv;
}

}  // namespace
}  // namespace vantrel::zna
