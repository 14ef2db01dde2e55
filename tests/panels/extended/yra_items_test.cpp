// The extended converter's own item lists and its register rows: how each control's value is written
// into and read from the register block, for which units, and in which order a refresh sets them.
#include "panels/extended/yra_items.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vantrel::yra {
namespace {

TEST(ItemLists, EachFormOfTheVariableLists) {
    const struct {
        ItemList list;
        size_t size;
        std::string_view last;
    } cases[] = {
        {OutputFormatItems(true), 41, "3G 2048x1080p50"},
        {OutputFormatItems(false), 57, "12G 4096x2160p50"},
        {InputModeItems(true), 54, "VESA 2048x1152 (16:9)"},
        {InputModeItems(false), 72, "VESA 2728x1536 (341:192)"},
        {OutputModeItems(true), 9, "HD/3G 2048x1080 (256:135)"},
        {OutputModeItems(false), 11, "6G/12G 4096x2160 (256:135)"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.list.size(), c.size);
        EXPECT_EQ(c.list.back(), c.last);
    }
}

TEST(ItemLists, TestPatternsCountFromOne) {
    for (size_t i = 0; i < kTestPatternItems.size(); ++i)
        EXPECT_EQ(kTestPatternItems[i].substr(0, kTestPatternItems[i].find(' ')), std::to_string(i + 1) + ".");
}

// The 3G-only units' Input Mode list is the full list without the 6G/12G rasters and the computer
// rasters those units do not receive, in the same order; only the 1280x768 row names its aspect in
// lowest terms.
TEST(ItemLists, ThreeGigInputModesAreASubsequenceOfTheFullList) {
    size_t j = 0;
    for (std::string_view row : kInputModeItemsPQ3G) {
        const std::string_view wanted = row == "VESA 1280x768 (5:3)" ? "VESA 1280x768 (1280:768)" : row;
        while (j < kInputModeItems.size() && kInputModeItems[j] != wanted) ++j;
        ASSERT_LT(j, kInputModeItems.size()) << row;
        ++j;
    }
}

TEST(ItemLists, OutputModesNameTheRastersOfTheInputModes) {
    for (size_t i = 0; i < kOutputModeItems.size(); ++i) {
        std::string input(kInputModeItems[i]);
        if (input.starts_with("SD/ED ")) input.replace(0, 6, "SD ");
        EXPECT_EQ(kOutputModeItems[i], input);
    }
}

// A computer raster has square pixels: its display aspect is its size.
TEST(ItemLists, ComputerRastersHaveSquarePixels) {
    for (std::string_view row : kInputModeItems) {
        if (!row.starts_with("VESA ")) continue;
        unsigned w, h, aw, ah;
        ASSERT_EQ(std::sscanf(std::string(row).c_str(), "VESA %ux%u (%u:%u)", &w, &h, &aw, &ah), 4) << row;
        EXPECT_EQ(uint64_t(w) * ah, uint64_t(h) * aw) << row;
    }
}

TEST(ItemLists, ImageAspectsShowTheirRatio) {
    EXPECT_EQ(kImageAspectItems[0], "Input");
    for (size_t i = 1; i < kImageAspectItems.size(); ++i) {
        unsigned aw, ah;
        double shown;
        ASSERT_EQ(std::sscanf(std::string(kImageAspectItems[i]).c_str(), "%u:%u (%lf)", &aw, &ah, &shown), 3);
        EXPECT_NEAR(double(aw) / ah, shown, 0.0005) << kImageAspectItems[i];
    }
}

// --- register rows ---

constexpr uint32_t kYRA = kBitTWINE;        // 12G-TWINE
constexpr uint32_t kRHD = kBitPQ_3G;        // RV-PQ / RW-PQ with 3G
constexpr uint32_t kOG = kBitTWINE | kBitOG_TWINE;

const RegisterField& Row(std::string_view control) {
    const RegisterField* f = FindField(control);
    if (!f) ADD_FAILURE() << "no row for " << control;
    static const RegisterField none{};
    return f ? *f : none;
}

struct WriteCase {
    const char* control;
    uint8_t mirror;
    uint32_t value;  // item, button index or check state
    uint8_t written;
};

TEST(RegisterMap, WritesKeepOrClearTheOtherBits) {
    const WriteCase cases[] = {
        {"Control_DUC_Genlock_Enable_RadioButtons", 0xE7, 1, 0xEF},  // "If Present", bits 0-2, 5-7 kept
        {"Control_DUC_Genlock_Source_RadioButtons", 0x9F, 2, 0xDF},  // "Card", bits 0-4, 7 kept
        {"Control_DUC_Source_RadioButtons", 0xFE, 1, 0xFF},          // keeps bits 1-7
        {"Control_DUC_Ref_RadioButtons", 0xFF, 0, 0xF9},
        {"Control_HO_Type_ComboBox", 0x30, 3, 0x03},  // the type alone: both ranges become "Limited"
        {"Colour_HO_RGB_Full_RadioButtons", 0x23, 1, 0x33},
        {"Colour_HO_YCbCr_Full_RadioButtons", 0x13, 1, 0x33},
        {"Colour_HI_CS_VESA_RadioButtons", 0xF3, 2, 0xFB},  // "2020" into bits 2-3
        {"Colour_HI_CS_VESA_Always_CheckBox", 0x00, 1, 0x40},
        {"Colour_SI_CS_UD_Always_CheckBox", 0x9F, 1, 0xDF},
        {"Colour_TPG_CS_UD_RadioButtons", 0xFD, 1, 0xFF},
        {"Scaling_PSFINEnableCheckBox", 0xFE, 1, 0xFF},  // keeps bits 1-7
        {"Scaling_DUCFormatComboBox", 0xC0, 56, 56},     // six bits, written whole
        {"Scaling_TPG_Pattern_ComboBox", 0x00, 57, 57},
        {"Scaling_TPG_EN_CheckBox", 0xFE, 1, 0x01},      // written whole
        {"Aspect_SD_Input_ComboBox", 0xFC, 2, 0x02},
        {"Aspect_IA_ComboBox", 0xE0, 27, 0xFB},
        {"Aspect_OA_ComboBox", 0x1F, 4, 0x9F},
        {"Audio_SDI_Pair2_ComboBox", 0x03, 8, 0x83},
        {"Control_Loop_Enable_CheckBox", 0xFE, 1, 0x01},
    };
    for (const WriteCase& c : cases) {
        const RegisterField& f = Row(c.control);
        EXPECT_EQ(FieldWord(f, c.mirror, c.value), c.written) << c.control;
    }
}

TEST(RegisterMap, DeviceValuesOutsideAListShowAnItemOfIt) {
    const struct {
        const char* control;
        uint8_t byte;
        double shown;
    } cases[] = {
        {"Control_DUC_Genlock_Enable_RadioButtons", 0x18, 2},  // 3: "Always"
        {"Control_DUC_Genlock_Source_RadioButtons", 0x60, 0},  // 3: "REF1"
        {"Colour_HI_CS_VESA_RadioButtons", 0x0C, 0},           // 3: "601"
        {"Aspect_SD_Input_ComboBox", 0x03, 0},                 // 3: "4:3"
        {"Aspect_SD_Output_ComboBox", 0x03, 0},
        {"Control_HO_Type_ComboBox", 0x07, 0},
        {"Control_SO_Source_RadioButtons", 0x03, 2},
    };
    for (const auto& c : cases) {
        const RegisterField& f = Row(c.control);
        uint8_t block[512] = {};
        block[f.address] = c.byte;
        EXPECT_EQ(f.codec.decode(FieldRaw(f, block)), c.shown) << c.control;
    }
}

TEST(RegisterMap, WholeByteComparisons) {
    // the test pattern switch and auto save write when any bit of their byte differs
    for (const char* control : {"Scaling_TPG_EN_CheckBox", "Setup_AutoSaveCheckBox"}) {
        const RegisterField& f = Row(control);
        EXPECT_EQ(f.CompareMask(), 0xFFu) << control;
    }
    // an SD aspect is compared on its two bits only
    EXPECT_EQ(Row("Aspect_SD_Input_ComboBox").CompareMask(), 0x03u);
}

TEST(RegisterMap, RowsFollowTheVariants) {
    const struct {
        const char* control;
        bool yra, rhd, og;
    } cases[] = {
        {"Control_DUC_Genlock_Enable_RadioButtons", true, false, true},
        {"Control_DUC_Genlock_Source_RadioButtons", false, false, true},
        {"Control_Overlay_RadioButtons", false, true, false},
        {"Colour_SI_CS_3G_RadioButtons", true, false, true},
        {"Colour_HO_YCbCr_Full_RadioButtons", true, false, true},
        {"AudioMeters_THICKNESS_ComboTrackBar", false, true, false},
        {"Graticules_SA_XS_ComboTrackBar", false, true, false},
        {"Text_UMDBackgroundComboBox", false, true, false},
        {"Text_NoSignalForegroundComboBox", false, true, false},
        {"Setup_LCDOffTimeComboBox", true, true, true},
        {"Scaling_TPG_Pattern_ComboBox", true, true, true},
        {"Audio_HDMI_Pair4_ComboBox", true, true, true},
        {"Aspect_OA_ComboBox", true, true, true},
    };
    for (const auto& c : cases) {
        const RegisterField& f = Row(c.control);
        EXPECT_EQ(f.AppliesTo(kYRA), c.yra) << c.control;
        EXPECT_EQ(f.AppliesTo(kRHD), c.rhd) << c.control;
        EXPECT_EQ(f.AppliesTo(kOG), c.og) << c.control;
    }
}

TEST(RegisterMap, RowsAreWellFormed) {
    std::vector<std::string_view> names;
    for (const RegisterField& f : RegisterMap()) {
        SCOPED_TRACE(f.control);
        ASSERT_GE(f.size, 1);
        ASSERT_LE(f.size, 2);
        const uint32_t word = f.size == 1 ? 0xFFu : 0xFFFFu;
        EXPECT_NE(f.mask, 0u);
        EXPECT_EQ(f.mask & ~word, 0u);
        EXPECT_EQ(f.keep & f.mask, 0u);
        EXPECT_LT(f.address + f.size, 208);
        for (std::string_view n : names) EXPECT_NE(n, f.control);
        names.push_back(f.control);
    }
}

// The graticule bars keep the converter's behaviour: their own handler moves the partner's limit.
TEST(RegisterMap, SharedTabRowsKeepTheConvertersFlags) {
    EXPECT_TRUE(Row("Graticules_SA_XE_ComboTrackBar").flags & kFieldOwnHandler);
    EXPECT_TRUE(Row("Graticules_SA_XE_ComboTrackBar").flags & kFieldNormaliseAlways);
    EXPECT_TRUE(Row("Aspect_IA_ComboBox").flags & kFieldNoRefresh);  // the Aspect tab refreshes itself
}

std::vector<int> Addresses(uint32_t variant) {
    std::vector<int> out;
    for (const RegisterField& f : RegisterMap())
        if (f.AppliesTo(variant) && (out.empty() || out.back() != f.address)) out.push_back(f.address);
    return out;
}

TEST(RegisterMap, RefreshOrder) {
    // a 12G-TWINE: the settings, the Aspect tab, audio, the Colour tab, the two times
    const std::vector<int> twine = {48, 44, 47, 49, 50, 51, 68, 43, 34, 32, 42, 39, 45, 128, 129, 130, 131, 35, 36,
                                    37, 58, 59, 60, 61, 56, 57, 32, 33, 112, 113, 48, 114, 53, 54};
    EXPECT_EQ(Addresses(kYRA), twine);
    // a 3G-only unit: no Colour tab, then overlays, audio meters, graticules and text overlays
    const std::vector<int> pq = {48, 44, 47, 49,  50,  51,  68,  43, 34, 32, 42, 39, 45, 128, 129, 130, 131, 35,
                                 36, 37, 58, 59,  60,  61,  56,  57, 53, 54, 52, 96, 97, 98,  100, 101, 102, 100,
                                 99, 80, 85, 81,  82,  83,  84,  86, 87, 88, 89, 90, 91, 64,  65,  66,  67,  69,
                                 70, 71};
    EXPECT_EQ(Addresses(kRHD), pq);
}

}  // namespace
}  // namespace vantrel::yra
