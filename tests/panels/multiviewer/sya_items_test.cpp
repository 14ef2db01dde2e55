// The multiviewer's models, what each shows, and the item lists where a count or the firmware's own
// spelling matters.
#include "panels/multiviewer/sya_items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/catalogue.h"

namespace vantrel::sya {
namespace {

struct UnitCase {
    const char* code;
    uint8_t windows, model, rev;
    uint32_t bit;
    const char* catalogue;
    SectorFlags sector;
};

constexpr SectorFlags k4K{true, false, false}, k64K{false, true, false}, k256K{false, false, true};

TEST(Models, EveryUnitCodeGivesItsModelCatalogueEntryAndSector) {
    const UnitCase cases[] = {
        {"JUC", 4, 0, 0, kJUC, "JUC", k64K},  {"JUD", 4, 2, 0, kJUD, "JUD", k4K},
        {"GEA", 4, 1, 0, kGEA, "GEA", k256K}, {"GEB", 4, 1, 1, kGEA, "GEA", k4K},
        {"SYA", 6, 0, 0, kSYA, "SYA", k64K},  {"SYB", 6, 0, 1, kSYA, "SYA", k4K},
        {"TBA", 12, 0, 0, kTBA, "TBA", k64K}, {"TBB", 12, 0, 1, kTBA, "TBA", k4K},
        {"HNA", 16, 0, 0, kHNA, "HNA", k64K}, {"HNB", 16, 0, 1, kHNA, "HNA", k4K},
        {"EWA", 16, 1, 0, kEWA, "EWA", k64K}, {"EWB", 16, 1, 1, kEWA, "EWA", k4K},
        {"UJA", 9, 0, 0, kUJA, "UJA", k4K},   {"UKA", 4, 4, 0, kUKA, "UKA", k4K},
    };
    for (const UnitCase& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ModelBitOf(c.windows, c.model), c.bit);
        const ModelDef* m = FindModel(c.bit);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->catalogue, c.catalogue);
        EXPECT_EQ(m->windows, c.windows);
        EXPECT_TRUE(FindDeviceCode(m->catalogue).has_value());
        EXPECT_EQ(SectorFlagsOf(c.bit, c.rev), c.sector);
    }
}

TEST(Models, ModelNumberMattersOnlyForFourAndSixteenWindows) {
    for (int model = 0; model < 256; ++model) {
        EXPECT_EQ(ModelBitOf(6, uint8_t(model)), kSYA);
        EXPECT_EQ(ModelBitOf(9, uint8_t(model)), kUJA);
        EXPECT_EQ(ModelBitOf(12, uint8_t(model)), kTBA);
    }
    // numbers that name no model
    const std::pair<int, int> none[] = {{4, 3}, {4, 5}, {16, 2}, {16, 255}, {0, 0}, {5, 0}, {255, 255}};
    for (auto [w, m] : none) EXPECT_EQ(ModelBitOf(uint8_t(w), uint8_t(m)), 0u) << w << "/" << m;
    EXPECT_EQ(FindModel(0), nullptr);
    EXPECT_EQ(FindModel(kSYA | kTBA), nullptr);
    EXPECT_EQ(SectorFlagsOf(0, 0), SectorFlags{});
    EXPECT_EQ(SectorFlagsOf(kSYA, 2), SectorFlags{});  // a revision the family does not have
}

// The controls of the Control tab in row order, and which of them a model shows.
TEST(Shown, ControlTabRowsPerModel) {
    const std::vector<std::string> rows = {
        "Control_HO_Type_ComboBox[0]",       "Control_HO_Type_ComboBox[1]",
        "Control_HO_Type_ComboBox[2]",       "Control_HO_Type_ComboBox[3]",
        "Control_HO_Source_RadioButtons[0]", "Control_HO_Source_RadioButtons[1]",
        "Control_HO_Source_RadioButtons[2]", "Control_HO_Source_RadioButtons[3]",
        "Control_LP2_EN_RadioButtons",       "Control_LP4_EN_RadioButtons",
        "Control_TPG_EN_CheckBox",           "Control_TPG_Pattern_ComboBox",
        "Control_Test_Audio_ComboBox",       "Control_OUT_3G_B_RadioButtons"};
    struct Case {
        uint32_t model;
        std::vector<int> shown;
    } cases[] = {
        {kJUC, {0, 10, 11, 12, 13}},
        {kGEA, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {kEWA, {0}},
        {kUJA, {13}},
        {kUKA, {13}},
        {kSYA, {0, 13}},
        {kJUD, {0, 13}},
    };
    for (const Case& c : cases) {
        std::vector<int> shown;
        for (size_t i = 0; i < rows.size(); ++i)
            if (ShownOf(rows[i]).For(c.model)) shown.push_back(int(i));
        EXPECT_EQ(shown, c.shown) << FindModel(c.model)->flag;
    }
}

TEST(Shown, TabsAndRowsOfTheModelsThatLackThem) {
    auto tab = [](std::string_view name, uint32_t model) {
        for (const TabInfo& t : kTabs)
            if (t.name == name) return t.shown.For(model);
        ADD_FAILURE() << "no tab " << name;
        return false;
    };
    // the 16-window LITE model: no meters, graticules, tallies or TSL addresses
    EXPECT_FALSE(tab("AudioMeters_TabItem", kEWA));
    EXPECT_FALSE(tab("Graticules_TabItem", kEWA));
    EXPECT_FALSE(ShownOf("MultiView_ApplyTallyToComboBox").For(kEWA));
    EXPECT_FALSE(ShownOf("MultiView_TallyTransparencyComboBox").For(kEWA));
    EXPECT_FALSE(ShownOf("UMDs_TSL_Address_SpinBox[0]").For(kEWA));
    EXPECT_TRUE(ShownOf("UMDs_TSL_Address_SpinBox[15]").For(kHNA));
    // the 6-window model: one GPI configuration, so neither the list nor its caption
    EXPECT_TRUE(tab("GPI_TabItem", kSYA));
    EXPECT_FALSE(ShownOf("GPI_ConfigComboBox").For(kSYA));
    EXPECT_FALSE(ShownOf("GPI_Labels").For(kSYA));
    EXPECT_TRUE(ShownOf("GPI_ConfigComboBox").For(kHNA));
    // the 37-pin connector drawing on the models with that connector, the 8-pin block on the others
    EXPECT_FALSE(ShownOf("GPI_Image1").For(kJUD));
    EXPECT_FALSE(ShownOf("GPI_Image1").For(kJUC));
    EXPECT_TRUE(ShownOf("GPI_Image1").For(kTBA));
    EXPECT_TRUE(ShownOf("GPI_Image1").For(kSYA));
    EXPECT_TRUE(ShownOf("GPI_TerminalBlockImage").For(kJUC));
    EXPECT_TRUE(ShownOf("GPI_TerminalBlockImage").For(kJUD));
    EXPECT_FALSE(ShownOf("GPI_TerminalBlockImage").For(kHNA));
    // the RV-FOLD 3's Setup tab starts with "Auto Save"
    EXPECT_FALSE(ShownOf("Setup_LCDOffTimeComboBox").For(kJUC));
    EXPECT_FALSE(ShownOf("Setup_ReturnToStatusTimeComboBox").For(kUKA));
    EXPECT_TRUE(ShownOf("Setup_LCDOffTimeComboBox").For(kJUD));
    // the VGRD-4W hides "Full Screen is Scaled"
    EXPECT_FALSE(ShownOf("MultiView_FSScaledCheckBox").For(kGEA));
    EXPECT_TRUE(ShownOf("MultiView_FSScaledCheckBox").For(kEWA));
    // built, never shown
    for (uint32_t model = 1; model <= kAllModels; model <<= 1) {
        EXPECT_FALSE(ShownOf("UMDs_TSL_TX_Button[0]").For(model));
        EXPECT_FALSE(ShownOf("UMDs_TSL_RXTX_CheckBox").For(model));
    }
    // meter pair buttons 3 and 4 only where a side carries up to four pairs
    EXPECT_FALSE(MeterPairButtonShown(3).For(kHNA));
    EXPECT_TRUE(MeterPairButtonShown(4).For(kUJA));
    EXPECT_TRUE(MeterPairButtonShown(2).For(kJUC));
    EXPECT_FALSE(ShownOf("AudioMeters_Right_Button[4]").For(kGEA));
}

TEST(Shown, WindowRows) {
    EXPECT_TRUE(WindowRowShown(6, 6));
    EXPECT_FALSE(WindowRowShown(7, 6));
    EXPECT_FALSE(WindowRowShown(0, 16));
    EXPECT_TRUE(WindowRowShown(16, 16));
}

TEST(ItemLists, TheFirmwaresOwnSpellings) {
    EXPECT_EQ(HdmiOutputSourceGroup(2), "SYA_Control_HO2_Sbource_Group");
    EXPECT_EQ(kLoop2Caption, "Loop 1 to 2 Ouput Enable");
    EXPECT_EQ(kLoop4Caption, "Loop 3 to 4 Ouput Enable");
    EXPECT_EQ(kFlipColumnCaptions[1], "Veritcal Flip");
    EXPECT_EQ(MeterPairGroup(12, Side::Right), "SYA_AM_W12_Right_En_RadioButtonGroup");
    EXPECT_EQ(MeterPairGroup(1, Side::Left), "SYA_AM_W1_Left_En_RadioButtonGroup");
    EXPECT_EQ(kTestAudioItems[3], "Left = 1kHz Tone, Right =  1kHz Broken Tone");
    // the multiviewer's bar scales have no "PPM"; its on-screen format shows for 5 seconds
    EXPECT_EQ(kBarScaleItems[3], "BBC (IEC 2a)");
    EXPECT_EQ(kOnScreenItems[1], "Show only for 5 seconds after lock");
    EXPECT_EQ(ItemsOf("AudioMeters_BarBalasticsCombinationComboBox").size(), 3u);
    EXPECT_EQ(kGraticuleAllPresetCaptions[1], "All\n16:9 LB on 4:3");
    EXPECT_EQ(kReferenceItems[0], "Free-run");
}

TEST(ItemLists, OutputFormatsShortListIsTheLongOneWithoutPsf) {
    ASSERT_EQ(kOutFormatLongItems.size(), 26u);
    ASSERT_EQ(kOutFormatShortItems.size(), 21u);
    const std::vector<std::string_view> long_list = {
        "SD 720x480i59.94",     "SD 720x576i50",       "HD 1920x1080i60",   "HD 1920x1080i59.94",
        "HD 1920x1080i50",      "HD 1920x1080psf30",   "HD 1920x1080psf29.97", "HD 1920x1080psf25",
        "HD 1920x1080psf24",    "HD 1920x1080psf23.98", "HD 1920x1080p30",   "HD 1920x1080p29.97",
        "HD 1920x1080p25",      "HD 1920x1080p24",     "HD 1920x1080p23.98", "HD 1280x720p60",
        "HD 1280x720p59.94",    "HD 1280x720p50",      "HD 1280x720p30",    "HD 1280x720p29.97",
        "HD 1280x720p25",       "HD 1280x720p24",      "HD 1280x720p23.98", "3G 1920x1080p60",
        "3G 1920x1080p59.94",   "3G 1920x1080p50"};
    const std::vector<std::string_view> short_list = {
        "SD 720x480i59.94",  "SD 720x576i50",      "HD 1920x1080i60",    "HD 1920x1080i59.94",
        "HD 1920x1080i50",   "HD 1920x1080p30",    "HD 1920x1080p29.97", "HD 1920x1080p25",
        "HD 1920x1080p24",   "HD 1920x1080p23.98", "HD 1280x720p60",     "HD 1280x720p59.94",
        "HD 1280x720p50",    "HD 1280x720p30",     "HD 1280x720p29.97",  "HD 1280x720p25",
        "HD 1280x720p24",    "HD 1280x720p23.98",  "3G 1920x1080p60",    "3G 1920x1080p59.94",
        "3G 1920x1080p50"};
    EXPECT_EQ(std::vector<std::string_view>(kOutFormatLongItems.begin(), kOutFormatLongItems.end()), long_list);
    EXPECT_EQ(std::vector<std::string_view>(kOutFormatShortItems.begin(), kOutFormatShortItems.end()),
              short_list);
    EXPECT_EQ(kOutFormatShortItems[16], "HD 1280x720p24");
    EXPECT_EQ(OutFormatItems(kGEA).size(), 21u);
    EXPECT_EQ(OutFormatItems(kEWA).size(), 21u);
    EXPECT_EQ(OutFormatItems(kUKA).size(), 26u);
    EXPECT_GE(kOutFormatShortPreselect, int(kOutFormatShortItems.size()));
    EXPECT_EQ(kOutFormatLongItems[kOutFormatLongPreselect], "HD 1280x720p50");
}

TEST(ItemLists, LayoutNamesAreNumberedFromOne) {
    for (size_t i = 0; i < kLayoutNames.size(); ++i) {
        const std::string number = std::to_string(i + 1) + " - ";
        EXPECT_EQ(kLayoutNames[i].substr(0, number.size()), number) << kLayoutNames[i];
        if (i >= 8 && i < 30) {
            EXPECT_EQ(kLayoutNames[i].substr(number.size()), "Custom");
        }
    }
    EXPECT_EQ(kLayoutNames[31], "32 - Left to Right");
}

TEST(ItemLists, ListsThatFollowTheModel) {
    const std::vector<std::string> six = OutputSelectItems(6);
    ASSERT_EQ(six.size(), 7u);
    EXPECT_EQ(six.front(), "MultiViewer");
    EXPECT_EQ(six.back(), "Window 6");
    EXPECT_EQ(NumberItems(12).back(), "12");
    EXPECT_EQ(WindowItems(16).size(), 16u);
    EXPECT_TRUE(NumberItems(0).empty());
    // the pair models have no "Outside Safe Action"; UKA is offered what its one bit carries
    const std::pair<uint32_t, std::vector<std::string_view>> tally[] = {
        {kJUC, {"Border", "Tally Boxes"}},
        {kJUD, {"Border", "Tally Boxes"}},
        {kUKA, {"Border", "Outside Safe Action"}},
        {kSYA, {"Border", "Outside Safe Action", "Tally Boxes"}},
    };
    for (const auto& [model, items] : tally) {
        const ItemList got = ApplyTallyItems(model);
        EXPECT_EQ(std::vector<std::string_view>(got.begin(), got.end()), items) << FindModel(model)->flag;
    }
    EXPECT_EQ(HdmiOutputTypeCaption(3), "HDMI Output 3 Type");
    EXPECT_EQ(RoutingCaption(16), "Window 16 Source");
    EXPECT_EQ(UmdInitialText(5), "Input 5");
    // an array member has its array's list; a control without a fixed list has none
    EXPECT_EQ(ItemsOf("Control_HO_Type_ComboBox[3]").size(), 7u);
    EXPECT_TRUE(ItemsOf("MultiView_OutFormatComboBox").empty());
}

TEST(Tabs, OrderCaptionsAndHints) {
    const char* captions[] = {"Status", "Control", "M.V.", "Layouts", "Routing", "UMDs",
                              "A.M.",   "Grat.",   "Flip", "Colours", "GPI",     "Setup"};
    for (size_t i = 0; i < kTabs.size(); ++i) EXPECT_EQ(kTabs[i].caption, captions[i]);
    EXPECT_EQ(kTabs[2].hint, "Multi-View");
    EXPECT_EQ(kTabs[6].hint, "Audio Meters");
    EXPECT_EQ(kTabs[7].hint, "Graticules");
}

}  // namespace
}  // namespace vantrel::sya
