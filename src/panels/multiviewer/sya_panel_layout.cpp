#include "panels/multiviewer/sya_panel_layout.h"

#include <deque>
#include <string>
#include <vector>

#include "panels/multiviewer/sya_format.h"
#include "panels/multiviewer/sya_items.h"

namespace vantrel::sya {

constinit const std::array<std::string_view, 4> kLayoutModeItems = {"720x480", "720x576", "1280x720",
                                                                    "1920x1080"};

namespace {

using K = Kind;

// The tabs and rows, built once: captions and names that carry a number are kept in `text`.
struct Tabs {
    std::deque<std::string> text;
    std::array<std::vector<RowDef>, kTabCount> rows;
    std::array<TabDef, kTabCount> tabs;

    std::string_view Keep(std::string s) {
        text.push_back(std::move(s));
        return text.back();
    }
    std::string_view Indexed(std::string_view base, int i) {
        return Keep(std::string(base) + "[" + std::to_string(i) + "]");
    }
    // A row whose control shows for the models ShownOf names (and, for window n, the models with at
    // least n windows; a set no model is in stays a set no model is in).
    RowDef& Add(int tab, RowDef row, int window = 0) {
        const Shown s = ShownOf(row.control);
        row.when_any = s.when_any;
        row.when_none = s.when_none;
        if (window > 0) {
            const uint32_t models = (s.when_any ? s.when_any : kAllModels) & ModelsWithWindows(window);
            row.when_any = models ? models : kNever;
        }
        rows[tab].push_back(row);
        return rows[tab].back();
    }

    Tabs() {
        // Control tab: the four output types, the four output sources, the loops, the test pattern
        // generator and the 3G-SDI level.
        for (int k = 1; k <= 4; ++k)
            Add(kControlTab, {.caption = Keep(HdmiOutputTypeCaption(k)),
                              .kind = K::ComboBox,
                              .control = Indexed("Control_HO_Type_ComboBox", k - 1),
                              .items = kHdmiOutputTypeItems});
        for (int k = 1; k <= 4; ++k)
            Add(kControlTab, {.caption = Keep(HdmiOutputSourceCaption(k)),
                              .kind = K::RadioButtons,
                              .control = Indexed("Control_HO_Source_RadioButtons", k - 1),
                              .items = kHdmiOutputSourceItems,
                              .group = Keep(HdmiOutputSourceGroup(k))});
        Add(kControlTab, {.caption = kLoop2Caption,
                          .kind = K::RadioButtons,
                          .control = "Control_LP2_EN_RadioButtons",
                          .items = kNoYesItems,
                          .group = kLoop2Group});
        Add(kControlTab, {.caption = kLoop4Caption,
                          .kind = K::RadioButtons,
                          .control = "Control_LP4_EN_RadioButtons",
                          .items = kNoYesItems,
                          .group = kLoop4Group});
        Add(kControlTab,
            {.caption = "Test Pattern Enable", .kind = K::CheckBox, .control = "Control_TPG_EN_CheckBox"});
        Add(kControlTab, {.caption = "Test Pattern",
                          .kind = K::ComboBox,
                          .control = "Control_TPG_Pattern_ComboBox",
                          .items = kTestPatternItems});
        Add(kControlTab, {.caption = "Test Audio",
                          .kind = K::ComboBox,
                          .control = "Control_Test_Audio_ComboBox",
                          .items = kTestAudioItems});
        Add(kControlTab, {.caption = "3G-SDI Output Format",
                          .kind = K::RadioButtons,
                          .control = "Control_OUT_3G_B_RadioButtons",
                          .items = kLevel3GItems,
                          .group = kLevel3GGroup});

        // Multi-View tab; the lists that depend on the model are filled by Panel_On.
        auto combo = [this](int tab, std::string_view caption, std::string_view control) {
            Add(tab, {.caption = caption, .kind = K::ComboBox, .control = control, .items = ItemsOf(control)});
        };
        combo(kMultiViewTab, "Output Select", "MultiView_OutputSelectComboBox");
        combo(kMultiViewTab, "Multi-Viewer Output Format", "MultiView_OutFormatComboBox");
        combo(kMultiViewTab, "Multi-Viewer Number of Windows", "MultiView_NumWindowsComboBox");
        combo(kMultiViewTab, "Multi-Viewer Layout", "MultiView_LayoutComboBox");
        combo(kMultiViewTab, "Multi-Viewer Audio Source", "MultiView_AudioSourceComboBox");
        combo(kMultiViewTab, "Multi-Viewer Reference", "MultiView_ReferenceComboBox");
        Add(kMultiViewTab,
            {.caption = "Full Screen is Scaled", .kind = K::CheckBox, .control = "MultiView_FSScaledCheckBox"});
        combo(kMultiViewTab, "On Screen Input Format Enable", "MultiView_OSINFormatEnableComboBox");
        combo(kMultiViewTab, "On Screen Audio Source ID", "MultiView_OSAudioSourceIDEnableComboBox");
        combo(kMultiViewTab, "Apply Tally to", "MultiView_ApplyTallyToComboBox");
        combo(kMultiViewTab, "Tally Transparency", "MultiView_TallyTransparencyComboBox");

        // Routing: one source list per window.
        for (int n = 1; n <= 16; ++n)
            Add(kRoutingTab,
                {.caption = Keep(RoutingCaption(n)),
                 .kind = K::ComboBox,
                 .control = Indexed("Routing_WindowSourceComboBox", n - 1)},
                n);

        // Colours.
        combo(kColoursTab, "Background Colour", "Colours_BackgroundComboBox");
        combo(kColoursTab, "Border Colour", "Colours_BorderColourComboBox");
        combo(kColoursTab, "UMD Foreground Colour", "Colours_UMDForegroundComboBox");
        combo(kColoursTab, "UMD Background Colour", "Colours_UMDBackgroundComboBox");
        combo(kColoursTab, "Format Status Foreground Colour", "Colours_OSFormatForegroundComboBox");
        combo(kColoursTab, "Format Status Background Colour", "Colours_OSFormatBackgroundComboBox");
        combo(kColoursTab, "Outside Safe Action Colour", "Colours_Outside_SA_Colour_ComboBox");
        combo(kColoursTab, "Safe Action Colour", "Colours_SA_Colour_ComboBox");
        combo(kColoursTab, "Safe Title Colour", "Colours_ST_Colour_ComboBox");
        combo(kColoursTab, "Centre Cross Colour", "Colours_CC_Colour_ComboBox");

        // Setup.
        combo(kSetupTab, "LCD Off Time", "Setup_LCDOffTimeComboBox");
        combo(kSetupTab, "Return to Status Time", "Setup_ReturnToStatusTimeComboBox");
        Add(kSetupTab, {.caption = "Auto Save", .kind = K::CheckBox, .control = "Setup_AutoSaveCheckBox"});
        combo(kSetupTab, "Demo Cycle Type", "Setup_DemoCycleTypeComboBox");
        Add(kSetupTab, {.caption = "Demo Cycle Time (seconds)",
                        .kind = K::SpinBox,
                        .control = "Setup_DemoCycleTimeSpinBox",
                        .min = 1,
                        .max = 256});

        static constexpr std::string_view kLabels[kTabCount] = {
            "Status_Labels",  "Control_Labels", "MultiView_Labels",   "Layouts_Labels",
            "Routing_Labels", "UMDs_Labels",    "AudioMeters_Labels", "Graticules_Labels",
            "Flip_Labels",    "Colours_Labels", "GPI_Labels",         "Setup_Labels"};
        for (int t = 0; t < kTabCount; ++t) {
            const TabInfo& info = kTabs[t];
            tabs[t] = {info.name, info.caption, kLabels[t], rows[t], info.shown.when_any, info.shown.when_none};
        }
    }
};

}  // namespace

std::span<const TabDef> PanelTabs() {
    static const Tabs tabs;
    return tabs.tabs;
}

}  // namespace vantrel::sya
