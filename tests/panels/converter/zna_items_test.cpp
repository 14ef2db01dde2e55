// The converter panel's item lists and layout description: the texts the firmware uses, as the user
// sees them, and the shape of each tab.
#include "panels/converter/zna_items.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "panels/converter/zna_layout.h"

namespace vantrel::zna {
namespace {

TEST(ItemLists, OverlayColoursFollowTheirCodes) {
    // item i (1..24) is code i + 7: bits 0-2 the colour, bits 3-4 the transparency 1, 2, 3
    const char* transparency[] = {"50%", "25%", "0%"};
    EXPECT_EQ(kOverlayColourItems[0], "None");
    for (int i = 1; i < 25; ++i) {
        const int code = i + 7;
        const std::string expected =
            std::string(kPlainColourItems[code & 7]) + " (Transparent " + transparency[(code >> 3) - 1] + ")";
        EXPECT_EQ(kOverlayColourItems[i], expected) << i;
    }
}

TEST(ItemLists, AudioPairsFollowTheirCodes) {
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(kAudioPairItems[k],
                  "Group " + std::to_string(k / 2 + 1) + ", Pair " + std::to_string(k % 2 + 1));
    EXPECT_EQ(kAudioPairItems[8], "Off");
}

TEST(ItemLists, NumberedListsCountFromOne) {
    const ItemList lists[] = {kSdToSdAspectItems, kSdToHdAspectItems, kHdToHdAspectItems, kTestPatternItems};
    for (ItemList list : lists)
        for (size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(list[i].substr(0, list[i].find(' ')), std::to_string(i + 1) + ".") << list[i];
}

TEST(ItemLists, TheFirmwaresOwnSpellings) {
    EXPECT_EQ(kMeterStyleItems[1], "Horizonal Bars");
    EXPECT_EQ(kBarScaleItems[3], "BBC PPM (IEC 2a)");
    EXPECT_EQ(kTestAudioItems[3], "Left = 1kHz Tone, Right =  1kHz Broken Tone");
    EXPECT_EQ(kTestAudioItems[2], "1kHz Tone / 500Hz Tone / 1kHz Broken Tone / 500Hz Broken Tone");
    EXPECT_EQ(kTestPatternItems[6], "7. Path Equalizer & PLL");
    EXPECT_EQ(kTestPatternItems[53], "54. Zone Plate UV Moving Out Circular");
    EXPECT_EQ(kOutputFormatItems[25], "3G 1920x1080p60");
    EXPECT_EQ(kSdToSdAspectItems[30], "31. IN=4:3 with 14:9 LB,OUT=16:9 with 14:9 ZM");
    EXPECT_EQ(kHdmiOutputTypeItems[0], "DVI RGB 4:4:4, No audio passed");
    EXPECT_EQ(kTimeItems[7], "NEVER");
    EXPECT_EQ(kGraticuleTypeCaptions[1], "16:9 LB a 4:3");
}

TEST(ItemLists, HdToSdAspectIsTheHeadOfTheSdToSdList) {
    const ItemList h2s = FindRow("Scaling_DUC_H2S_AspectComboBox")->items;
    ASSERT_EQ(h2s.size(), 11u);
    for (size_t i = 0; i < 11; ++i) EXPECT_EQ(h2s[i], kSdToSdAspectItems[i]);
    // and the HD-to-HD list is the head of the SD-to-HD list
    for (size_t i = 0; i < kHdToHdAspectItems.size(); ++i)
        EXPECT_EQ(kHdToHdAspectItems[i], kSdToHdAspectItems[i]);
}

TEST(Layout, TabsInOrderWithTheirRowCounts) {
    struct Case {
        const char* name;
        const char* caption;
        size_t labels;
    } cases[] = {
        {"Status_TabItem", "Status", 4},
        {"Control_TabItem", "Control", 10},
        {"Scaling_TabItem", "Scaling", 15},
        {"Audio_TabItem", "Audio", 12},
        {"AudioMeters_TabItem", "Audio Meters", 16},
        {"Graticules_TabItem", "Graticules", 16},
        {"Text_TabItem", "Text Overlays", 8},
        {"Setup_TabItem", "Setup", 3},
    };
    ASSERT_EQ(std::size(cases), kTabs.size());
    for (size_t t = 0; t < kTabs.size(); ++t) {
        EXPECT_EQ(kTabs[t].name, cases[t].name);
        EXPECT_EQ(kTabs[t].caption, cases[t].caption);
        EXPECT_EQ(kTabs[t].rows.size(), cases[t].labels) << cases[t].name;
    }
}

TEST(Layout, ControlNamesAreUniqueAndNamedForTheirTab) {
    std::set<std::string_view> names;
    for (const TabDef& tab : kTabs) {
        const std::string_view prefix = tab.name.substr(0, tab.name.find("_TabItem"));
        for (const RowDef& row : tab.rows) {
            std::vector<std::string_view> controls;
            if (!row.control.empty()) controls.push_back(row.control);
            for (std::string_view b : row.button_names) controls.push_back(b);
            EXPECT_EQ(row.kind == Kind::Note, controls.empty()) << row.caption;
            for (std::string_view c : controls) {
                EXPECT_TRUE(names.insert(c).second) << c;
                EXPECT_EQ(c.substr(0, prefix.size() + 1), std::string(prefix) + "_") << c;
            }
            if (row.kind == Kind::RadioButtons) {
                EXPECT_FALSE(row.group.empty()) << row.control;
            }
            if (row.kind == Kind::ComboBox || row.kind == Kind::RadioButtons) {
                EXPECT_FALSE(row.items.empty()) << row.control;
            }
            if (row.kind == Kind::Buttons) {
                EXPECT_EQ(row.items.size(), row.button_names.size()) << row.caption;
            }
        }
    }
}

}  // namespace
}  // namespace vantrel::zna
