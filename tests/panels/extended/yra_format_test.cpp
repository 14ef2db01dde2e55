// Input format names of the extended converter's two status layouts, the Input Mode row each format
// selects, and the HDMI input type text.
#include "panels/extended/yra_format.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "panels/extended/yra_items.h"

namespace vantrel::yra {
namespace {

struct FormatCase {
    uint8_t a, b;
    const char* text;
    bool locked;
    uint8_t row;
};

void ExpectCases(StatusLayout layout, std::initializer_list<FormatCase> cases) {
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "a=" << int(c.a) << " b=0x" << std::hex << int(c.b));
        bool locked = !c.locked;
        uint8_t row = 99;
        EXPECT_EQ(CalcFormatString(c.a, c.b, layout, locked, row), c.text);
        EXPECT_EQ(locked, c.locked);
        EXPECT_EQ(row, c.row);
    }
}

TEST(CalcFormatString, ThreeGigLayout) {
    // b: bit 4 locked, bits 1-3 group, bit 0 level B
    ExpectCases(StatusLayout::PQ3G, {
        {5, 0x1B, "HD 1920x1080i59.94", true, 7},
        {32, 0x1D, "3G-B 1920x1080p60", true, 7},
        {32, 0x1C, "3G-A 1920x1080p60", true, 7},
        {34, 0x1C, "3G-A 1920x1080p50", true, 7},
        {40, 0x1C, "3G-A 2048x1080p60", true, 8},
        {41, 0x1F, "3G-B 2048x1080p59.94", true, 8},
        {21, 0x16, "720x480p59.94", true, 0},
        {5, 0x16, "640x480p85.01", true, 12},
        {72, 0x16, "1024x768p60.00", true, 23},  // two rates of one raster differ only in decimals
        {73, 0x16, "1024x768p60", true, 23},
        {112, 0x16, "1280x768p119.80", true, 32},
        {196, 0x16, "1920x1080p59.93", true, 7},
        {203, 0x16, "2048x1152p49.98", true, 53},
        {0, 0x10, "SD 720x480i59.94", true, 0},
        {1, 0x10, "SD 720x576i50", true, 3},
        {200, 0x10, "SD 720x576i50", true, 3},
        {0, 0x14, "ED 720x480p59.94", true, 0},
        {9, 0x14, "ED 720x576p50", true, 3},
        {48, 0x18, "HD 1280x720p60", true, 6},
        {24, 0x18, "HD 2048x1080psf30", true, 8},
        {55, 0x1A, "HD 1280x720p23.98", true, 6},
        {5, 0xFB, "HD 1920x1080i59.94", true, 7},  // bits above the lock bit mean nothing
        {5, 0x0B, "Unlocked ", false, 0},  // lock bit clear
        // locked to nothing this program knows: reads "Unlocked " but stays locked
        {204, 0x16, "Unlocked ", true, 0},
        {5, 0x18, "Unlocked ", true, 0},   // a fractional code in the whole-rate group
        {33, 0x1C, "Unlocked ", true, 0},  // a fractional 3G code in the whole-rate group
        {0, 0x12, "Unlocked ", true, 0},   // group 1 holds no format
    });
}

TEST(CalcFormatString, TwelveGigLayout) {
    // b: bit 6 locked, bits 2-5 group, bit 1 level B, bit 0 ninth computer code bit
    ExpectCases(StatusLayout::Twine12G, {
        {32, 0x78, "12G 3840x2160p60", true, 9},
        {41, 0x7C, "12G 4096x2160p59.94", true, 10},
        {43, 0x70, "6G 4096x2160p24", true, 10},
        {36, 0x74, "6G 3840x2160p23.98", true, 9},
        {32, 0x68, "3G-A 1920x1080p60", true, 7},
        {32, 0x6A, "3G-B 1920x1080p60", true, 7},
        {41, 0x6C, "3G-A 2048x1080p59.94", true, 8},
        {4, 0x60, "HD 1920x1080i60", true, 7},
        {49, 0x64, "HD 1280x720p59.94", true, 6},
        {0, 0x58, "640x350p85.08", true, 11},
        {7, 0x58, "640x480p75.00", true, 14},
        {102, 0x58, "1200x1600p75.50", true, 33},
        {255, 0x58, "1920x1234p75.00", true, 60},
        {1, 0x59, "1920x1440p74.95", true, 61},
        {37, 0x59, "3840x2160p29.98", true, 9},
        {0, 0x40, "SD 720x480i59.94", true, 0},
        {0, 0x41, "SD 720x576i50", true, 3},  // the ninth bit always means the 576-line raster
        {0, 0x50, "ED 720x480p59.94", true, 0},
        {0, 0x51, "ED 720x576p50", true, 3},
        {32, 0xF8, "12G 3840x2160p60", true, 9},  // bit 7 means nothing
        {38, 0x59, "Unlocked ", true, 0},
        {4, 0x61, "Unlocked ", true, 0},   // HD to 12G know no code with the ninth bit set
        {32, 0x69, "Unlocked ", true, 0},
        {32, 0x79, "Unlocked ", true, 0},
        {32, 0x38, "Unlocked ", false, 0},  // lock bit clear
        {32, 0x44, "Unlocked ", true, 0},  // groups 1, 2, 3, 5, 7 hold no format
        {32, 0x48, "Unlocked ", true, 0},
        {32, 0x4C, "Unlocked ", true, 0},
        {32, 0x54, "Unlocked ", true, 0},
        {32, 0x5C, "Unlocked ", true, 0},
    });
}

TEST(CalcFormatString, LockBitClearIsUnlockedWhateverTheCode) {
    for (StatusLayout layout : {StatusLayout::PQ3G, StatusLayout::Twine12G}) {
        const uint8_t lock = layout == StatusLayout::PQ3G ? 0x10 : 0x40;
        for (int b = 0; b < 256; ++b) {
            if (b & lock) continue;
            for (int a : {0, 5, 32, 255}) {
                const InputFormat f = DecodeInputFormat(uint8_t(a), uint8_t(b), layout);
                EXPECT_EQ(f.text, "Unlocked ");
                EXPECT_FALSE(f.locked);
                EXPECT_EQ(f.format_index, 0);
            }
        }
    }
}

TEST(CalcFormatString, TwelveGigComputerRowsOfTheSameRaster) {
    for (uint8_t a = 109; a <= 113; ++a) EXPECT_EQ(DecodeInputFormat(a, 0x58, StatusLayout::Twine12G).format_index, 6);
    for (uint8_t a = 114; a <= 119; ++a) EXPECT_EQ(DecodeInputFormat(a, 0x58, StatusLayout::Twine12G).format_index, 35);
}

// Every computer code of a layout names a raster that the layout's Input Mode list holds, and the row
// it selects shows that raster; the code after the last one names nothing.
TEST(ComputerFormats, EveryCodeSelectsTheRowOfItsRaster) {
    struct Table {
        StatusLayout layout;
        uint32_t count;
    };
    for (const Table t : {Table{StatusLayout::PQ3G, 204}, Table{StatusLayout::Twine12G, 294}}) {
        const ItemList rows = InputModeItems(t.layout == StatusLayout::PQ3G);
        for (uint32_t code = 0; code < t.count; ++code) {
            const std::optional<std::string> name = ComputerFormatName(code, t.layout);
            ASSERT_TRUE(name) << code;
            const std::string raster = name->substr(0, name->find('p'));
            const std::optional<uint8_t> row = InputModeRowOf(*name, t.layout);
            ASSERT_TRUE(row) << *name;
            EXPECT_NE(rows[*row].find(" " + raster + " "), std::string_view::npos) << *name << " -> " << rows[*row];
        }
        EXPECT_FALSE(ComputerFormatName(t.count, t.layout));
    }
    EXPECT_EQ(ComputerFormatName(293, StatusLayout::Twine12G), "3840x2160p29.98");
    EXPECT_EQ(ComputerFormatName(0, StatusLayout::PQ3G), "640x350p85.08");
}

TEST(HdmiInputType, SamplingThenColorimetry) {
    const struct {
        uint8_t byte20;
        const char* text;
    } cases[] = {
        {0x09, "12-bit YCbCr 4:2:2 / ITU-R BT.709"},
        {0x00, "8-bit RGB 4:4:4"},
        {0x03, "8-bit RGB 4:4:4"},
        {0x06, "8-bit YCbCr 4:4:4 / ITU-R BT.601"},
        {0x0C, "8-bit RGB 4:4:4 / ITU-R BT.2020"},
        {0xF9, "12-bit YCbCr 4:2:2 / ITU-R BT.709"},  // bits 4-7 mean nothing
    };
    for (const auto& c : cases) EXPECT_EQ(HdmiInputTypeText(true, c.byte20), c.text) << int(c.byte20);
    EXPECT_EQ(HdmiInputTypeText(false, 0x09), "");
}

// Every status pair a unit can send: `locked` is the lock bit; the text is "Unlocked " exactly when the
// input is not locked to a recognised format (row 0 then), and a recognised format's row is in its list
// and shows the raster its text names.
TEST(CalcFormatString, EveryStatusPairGivesAConsistentResult) {
    for (StatusLayout layout : {StatusLayout::PQ3G, StatusLayout::Twine12G}) {
        const ItemList rows = InputModeItems(layout == StatusLayout::PQ3G);
        for (int b = 0; b < 256; ++b)
            for (int a = 0; a < 256; ++a) {
                const InputFormat f = DecodeInputFormat(uint8_t(a), uint8_t(b), layout);
                ASSERT_EQ(f.locked, (b & (layout == StatusLayout::PQ3G ? 0x10 : 0x40)) != 0);
                if (!f.Recognised()) {
                    ASSERT_EQ(f.text, "Unlocked ");
                    ASSERT_EQ(f.format_index, 0);
                    continue;
                }
                ASSERT_LT(f.format_index, rows.size());
                const size_t x = f.text.find('x');
                ASSERT_NE(x, std::string::npos) << f.text;
                const size_t start = f.text.find_last_of(' ', x) == std::string::npos ? 0 : f.text.find_last_of(' ', x) + 1;
                size_t end = x + 1;
                while (end < f.text.size() && std::isdigit(static_cast<unsigned char>(f.text[end]))) ++end;
                const std::string raster = f.text.substr(start, end - start);
                ASSERT_NE(rows[f.format_index].find(" " + raster + " "), std::string_view::npos)
                    << f.text << " -> " << rows[f.format_index];
            }
    }
}

}  // namespace
}  // namespace vantrel::yra
