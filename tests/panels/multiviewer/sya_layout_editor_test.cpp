// The layout editor on a small host of its own, talking to a VGRD-6W on the in-process bench with its
// serial flash: reading a layout into the controls, edits pulled back inside the raster, Write storing
// exactly the packed records, Write refused while windows overlap, Default, Reset All and the preview.
#include "panels/multiviewer/sya_layout_editor.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <algorithm>
#include <string>
#include <tuple>

#include "layout_editor_fixture.h"
#include "panels/common/design_geometry.h"
#include "panels/multiviewer/sya_layout_rom.h"

namespace vantrel {
using sya_fixture::kNumWindows;
using sya_fixture::kSya;
namespace {

class LayoutEditorTest : public sya_fixture::LayoutEditorFixture {
  protected:
    LayoutEditorTest() : LayoutEditorFixture(4) {}
    // The records the factory defaults give the selection (with the given default options).
    SyaLayout Defaults(bool sd43 = true, uint32_t gap = 2) {
        SyaLayout d{};
        SYA_DefaultLayout(mode, windows, layout, d, kNumWindows, sd43, gap);
        return d;
    }
    void ExpectFirst(const SyaLayout& got, const SyaLayout& expected, uint32_t n) {
        for (uint32_t k = 0; k < n; ++k) EXPECT_EQ(got[k], expected[k]) << "window " << k + 1;
    }
};

TEST_F(LayoutEditorTest, ReadsTheSelectedLayoutFromTheFlashAndShowsIt) {
    EXPECT_TRUE(editor->PreviewElements().empty()) << "nothing is drawn before a layout was read";
    editor->Layouts_Change();
    EXPECT_TRUE(editor->LastRead().Is(3, 4, 0));
    ExpectFirst(editor->SYA_layout, Defaults(), 4);
    EXPECT_FALSE(session.Busy().UnitHeld());
    // Layout 1 with four windows in mode 3: 960 x 540 windows, UMDs of size 32 at x + 224, tally size 32.
    EXPECT_EQ(editor->Layouts_Windows_X_ComboTrackBar[1]->Value(), 960);
    EXPECT_EQ(editor->Layouts_Windows_W_ComboTrackBar[1]->Max(), 960);
    EXPECT_EQ(editor->Layouts_Windows_X_ComboTrackBar[1]->Max(), 960);
    EXPECT_EQ(editor->Layouts_UMDs_X_ComboTrackBar[1]->Value(), 960 + 224);
    EXPECT_EQ(editor->Layouts_UMDs_Size_ComboBox[1]->currentText(), "32");
    EXPECT_EQ(editor->Layouts_Tallies_Size_ComboTrackBar[3]->Value(), 32);
    EXPECT_EQ(editor->Layouts_Windows_BW_ComboTrackBar[0]->Max(), (960 - 32) / 2);
    for (int k = 0; k < kSyaMaxWindows; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(editor->Layouts_Windows_X_ComboTrackBar[k]->isHidden(), k >= 4);
        EXPECT_EQ(editor->Layouts_AudioMeters_H_ComboBox[k]->isHidden(), k >= 4);
    }
    EXPECT_FALSE(editor->PreviewElements().empty());
    layout = 1;  // the list moved on, nothing read yet: nothing drawn
    EXPECT_TRUE(editor->PreviewElements().empty());
    editor->RefreshLayout();  // the poll's refresh reads the new selection
    EXPECT_TRUE(editor->LastRead().Is(3, 4, 1));
    ExpectFirst(editor->SYA_layout, Defaults(), 4);
    // While someone else holds the link neither reads.
    session.Busy().Enter(Activity::Holding);
    layout = 2;
    editor->RefreshLayout();
    editor->ReadLayout(false);
    editor->Layouts_Change();
    EXPECT_TRUE(editor->LastRead().Is(3, 4, 1));
    session.Busy().Leave(Activity::Holding);
    editor->ReadLayout(false);
    EXPECT_TRUE(editor->LastRead().Is(3, 4, 2));
}

TEST_F(LayoutEditorTest, EditsArePulledBackInsideTheRaster) {
    editor->Layouts_Change();
    struct Case {
        const char* what;
        std::function<void()> edit;
        std::function<void(SYA_LAYOUT_TYPE&)> expect;  // on window 2 (index 1) of the defaults
    };
    const Case cases[] = {
        {"wider at the right edge: shortened back",
         [&] { Commit(editor->Layouts_Windows_W_ComboTrackBar[1], 1000); }, [](auto&) {}},
        {"taller than a 20-line border allows: border lowered",
         [&] {
             Commit(editor->Layouts_Windows_BH_ComboTrackBar[1], 20);
             Commit(editor->Layouts_Windows_H_ComboTrackBar[1], 40);
         },
         [](auto& r) { r.q_h = 52, r.b_h = 10; }},
        {"UMD of size 32 moved back inside",
         [&] {
             Commit(editor->Layouts_UMDs_X_ComboTrackBar[1], 1800);
             editor->Layouts_UMDs_Size_ComboBox[1]->setCurrentIndex(2);
         },
         [](auto& r) { r.umd_x = 1920 - 512; }},
        {"meters pushed apart", [&] { Commit(editor->Layouts_AudioMeters_X2_ComboTrackBar[1], 0); },
         [](auto& r) { r.am_x2 = r.am_x1 + 2 * (8 * (r.am_thickness + 1) + 38) - 1; }},
        {"tally moved back inside", [&] { Commit(editor->Layouts_Tallies_Size_ComboTrackBar[1], 64); },
         [](auto& r) { r.tally_s = 63, r.tally_y = std::min<uint32_t>(r.tally_y, 1080 - 64); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        editor->Layouts_Change();  // back to the unit's layout
        SyaLayout expected = Defaults();
        c.edit();
        c.expect(expected[1]);
        EXPECT_EQ(editor->SYA_layout[1], expected[1]);
        EXPECT_EQ(editor->Layouts_Windows_W_ComboTrackBar[1]->Value(), expected[1].q_w);
    }
}

TEST_F(LayoutEditorTest, WriteStoresExactlyThePackedRecords) {
    editor->Layouts_Change();
    Commit(editor->Layouts_Windows_BW_ComboTrackBar[0], 12);
    editor->Layouts_UMDs_Size_ComboBox[2]->setCurrentIndex(1);
    editor->Layouts_Aspects_SDInAspect_ComboBox[3]->setCurrentIndex(1);
    SyaLayout expected = Defaults();
    expected[0].b_w = 12, expected[2].umd_s = 1, expected[3].sd_in_aspect = 1;
    ExpectFirst(editor->SYA_layout, expected, 4);
    ASSERT_TRUE(editor->Layouts_WriteButton->isEnabled());

    const uint32_t address = kSyaLayoutBase + SYA_LayoutAddress(3, 4, 0);
    const std::vector<uint8_t> before = Area();

    editor->Layouts_WriteButton->click();
    // The records as the unit's FPGA reads them (general record layout, bit b of a record is bit b % 8 of
    // its byte b / 8): the edited fields, and window 1's scaler fields worked out by hand. Window 1 is
    // 960 x 540 at (0, 0) with a 12-pixel border: a 936 x 526.5 picture (16:9, letterboxed) from line
    // 6.75, so columns 12 to 947 and lines 6 to 532; the down-scale ratios are 936 / 1280 and 936 / 1920
    // with 17 fraction bits.
    const std::vector<uint8_t> records = FlashRange(address, 4 * 128);
    auto bits = [&](uint32_t window, uint32_t offset, uint32_t width) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < width; ++i) {
            const uint32_t b = (window - 1) * 1024 + offset + i;
            v |= uint32_t((records[b / 8] >> (b % 8)) & 1) << i;
        }
        return v;
    };
    const struct {
        const char* field;
        uint32_t window, offset, width, value;
    } fields[] = {
        {"q_x", 2, 0, 11, 960},           {"end x", 2, 11, 11, 1919},
        {"end y", 3, 33, 11, 1079},       {"b_w", 1, 474, 11, 12},
        {"umd_s", 3, 518, 2, 1},          {"sd_in_aspect", 4, 46, 2, 1},
        {"tally_s", 1, 566, 6, 31},       {"h_x_down_1280", 1, 48, 1, 1},
        {"h_x_dc_clip_width_1280", 1, 72, 11, 936},  {"h_x_dc_roi_1280", 1, 94, 17, 95846},
        {"h_x_dc_roi_1920", 1, 111, 17, 63897},      {"h_x_uc_poly_step_1920", 1, 145, 17, 65536},
        {"h_x_out_width", 1, 162, 11, 936},          {"h_y_out_height", 1, 209, 11, 527},
        {"h_xi_start", 1, 249, 11, 12},   {"h_xi_last", 1, 260, 11, 947},
        {"h_yi_start", 1, 271, 11, 6},    {"h_yi_last", 1, 282, 11, 532},
    };
    for (const auto& f : fields) EXPECT_EQ(bits(f.window, f.offset, f.width), f.value) << f.field << " of window " << f.window;
    const std::vector<uint8_t> after = Area();
    const uint32_t at = SYA_LayoutAddress(3, 4, 0);
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + at, before.begin()));
    EXPECT_TRUE(std::equal(after.begin() + at + 512, after.end(), before.begin() + at + 512));
    EXPECT_EQ(enables, (std::vector<bool>{false, true}));
    EXPECT_FALSE(session.Busy().UnitHeld());
    EXPECT_TRUE(host.dialogs.shown.empty());
}

TEST_F(LayoutEditorTest, WriteRefusedWhileWindowsOrTextsOverlapButWindowOneIsExempt) {
    editor->Layouts_Change();
    // Window 1 over window 2: allowed.
    Commit(editor->Layouts_Windows_X_ComboTrackBar[0], 100);
    EXPECT_FALSE(editor->SYA_overlap_detect);
    EXPECT_TRUE(editor->Layouts_WriteButton->isEnabled());
    // Window 3 over window 4: refused, both red in the preview.
    Commit(editor->Layouts_Windows_X_ComboTrackBar[2], 100);
    EXPECT_TRUE(editor->SYA_overlap_detect);
    EXPECT_FALSE(editor->Layouts_WriteButton->isEnabled());
    int red = 0;
    for (const auto& e : editor->PreviewElements())
        if (e.what == SyaPreviewElement::What::Window && e.colour == sya_colour::kRed) red |= 1 << e.window;
    EXPECT_EQ(red, 0b1100);
    const std::vector<uint8_t> before = Area();
    editor->Layouts_WriteButtonClick();
    EXPECT_EQ(Area(), before);
    EXPECT_TRUE(enables.empty());
    // Back apart, then two UMD boxes on each other: refused again.
    Commit(editor->Layouts_Windows_X_ComboTrackBar[2], 0);
    EXPECT_TRUE(editor->Layouts_WriteButton->isEnabled());
    Commit(editor->Layouts_UMDs_Y_ComboTrackBar[2], editor->SYA_layout[0].umd_y);
    Commit(editor->Layouts_UMDs_X_ComboTrackBar[2], editor->SYA_layout[0].umd_x);
    EXPECT_TRUE(editor->SYA_TEXT_overlap_detect);
    EXPECT_FALSE(editor->Layouts_WriteButton->isEnabled());
    editor->Layouts_WriteButtonClick();
    EXPECT_EQ(Area(), before);
}

// "Write" off: the line under the buttons names the windows and text boxes that overlap.
TEST_F(LayoutEditorTest, TheNoteSaysWhichWindowsOverlap) {
    editor->Layouts_Change();
    EXPECT_EQ(editor->Layouts_NoteLabel->text(), "");
    Commit(editor->Layouts_Windows_X_ComboTrackBar[2], 100);  // window 3 over window 4
    EXPECT_FALSE(editor->Layouts_WriteButton->isEnabled());
    EXPECT_EQ(editor->Layouts_NoteLabel->text(), "Write is off: windows 3 and 4 overlap.");
    Commit(editor->Layouts_Windows_X_ComboTrackBar[2], 0);
    EXPECT_EQ(editor->Layouts_NoteLabel->text(), "");
    Commit(editor->Layouts_UMDs_Y_ComboTrackBar[1], editor->SYA_layout[1].fs_y);
    Commit(editor->Layouts_UMDs_X_ComboTrackBar[1], editor->SYA_layout[1].fs_x);
    EXPECT_EQ(editor->Layouts_NoteLabel->text(), "Write is off: the UMD and the status of window 2 overlap.");
    EXPECT_FALSE(editor->Layouts_WriteButton->isEnabled());
    EXPECT_FALSE(editor->Layouts_NoteLabel->isHidden());
}

// Moving the lists away from unwritten edits asks first: No keeps the edits and sets the lists back,
// Yes reads the layout chosen. Without edits, or after Write, nothing is asked.
TEST_F(LayoutEditorTest, ChangingTheLayoutWithUnwrittenEditsAsksFirst) {
    editor->Layouts_Change();
    layout = 1;
    editor->Layouts_Change();
    EXPECT_TRUE(host.dialogs.shown.empty()) << "no edits: nothing to ask";
    EXPECT_TRUE(editor->LastRead().Is(3, 4, 1));

    Commit(editor->Layouts_Windows_BW_ComboTrackBar[0], 12);
    EXPECT_TRUE(editor->Edited());
    const std::string question =
        "The layout shown has changes that are not written to the unit. Discard them and show the layout chosen?";
    for (auto [m, w, l] : {std::tuple{2u, 4u, 1u}, std::tuple{3u, 3u, 1u}, std::tuple{3u, 4u, 7u}}) {
        SCOPED_TRACE(std::to_string(m) + "/" + std::to_string(w) + "/" + std::to_string(l));
        host.dialogs = ScriptedDialogService{};
        host.dialogs.answers = {DialogButton::No};
        mode = m, windows = w, layout = l;
        editor->Layouts_Change();
        ASSERT_EQ(host.dialogs.shown.size(), 1u);
        EXPECT_EQ(host.dialogs.shown[0].text.toStdString(), question);
        EXPECT_EQ(host.dialogs.shown[0].defaultButton, DialogButton::No);
        EXPECT_EQ(std::tuple(mode, windows, layout), std::tuple(3u, 4u, 1u)) << "the lists are set back";
        EXPECT_EQ(editor->SYA_layout[0].b_w, 12u) << "the edit is kept";
        EXPECT_TRUE(editor->Edited());
    }
    // Yes: the other layout is read, the edit is gone.
    host.dialogs = ScriptedDialogService{};
    host.dialogs.answers = {DialogButton::Yes};
    layout = 2;
    editor->Layouts_Change();
    EXPECT_EQ(host.dialogs.shown.size(), 1u);
    EXPECT_TRUE(editor->LastRead().Is(3, 4, 2));
    EXPECT_FALSE(editor->Edited());
    // Written edits are no longer unwritten.
    Commit(editor->Layouts_Windows_BW_ComboTrackBar[0], 8);
    editor->Layouts_WriteButton->click();
    EXPECT_FALSE(editor->Edited());
    host.dialogs = ScriptedDialogService{};
    layout = 3;
    editor->Layouts_Change();
    EXPECT_TRUE(host.dialogs.shown.empty());
    EXPECT_TRUE(editor->LastRead().Is(3, 4, 3));
}

// A unit whose layout area is erased: the editor shows no windows at 1919,1079 but says that no layouts
// are stored; "Default" then gives a layout to write.
TEST_F(LayoutEditorTest, AnErasedLayoutAreaSaysSoInsteadOfShowingWindows) {
    const std::vector<uint8_t> erased(SYA_LayoutAreaSize(kNumWindows), 0xFF);
    FlashOf(kSya).Write(kSyaLayoutBase, erased.data(), erased.size());
    editor->Layouts_Change();
    EXPECT_TRUE(editor->LastRead().Is(3, 4, 0));
    EXPECT_TRUE(editor->Blank());
    EXPECT_EQ(editor->Layouts_NoteLabel->text(), "no layouts stored: Default or Reset All writes the factory layouts");
    for (int k = 0; k < kSyaMaxWindows; ++k) EXPECT_TRUE(editor->Layouts_Windows_X_ComboTrackBar[k]->isHidden()) << k;
    EXPECT_TRUE(editor->PreviewElements().empty());
    EXPECT_FALSE(editor->Layouts_WriteButton->isEnabled());

    editor->Layouts_DefaultButton->click();
    EXPECT_FALSE(editor->Blank());
    EXPECT_EQ(editor->Layouts_NoteLabel->text(), "");
    EXPECT_FALSE(editor->Layouts_Windows_X_ComboTrackBar[1]->isHidden());
    EXPECT_EQ(editor->Layouts_Windows_X_ComboTrackBar[1]->Value(), 960);
    EXPECT_TRUE(editor->Layouts_WriteButton->isEnabled());
    editor->Layouts_WriteButton->click();
    editor->Layouts_Change();  // read back: stored now
    EXPECT_FALSE(editor->Blank());
    EXPECT_EQ(editor->SYA_layout[1].q_x, 960u);
}

TEST_F(LayoutEditorTest, DefaultComputesTheFactoryLayoutWithTheEditorsOptionsAndWritesNothing) {
    mode = 0, windows = 2, layout = 5;
    editor->Layouts_Change();
    editor->Layouts_DefaultSDOutAspectRadioButtons[1]->setChecked(true);  // 16:9
    editor->Layouts_DefaultGapSpinBox->setValue(6);
    EXPECT_FALSE(editor->DefaultSD43());
    const std::vector<uint8_t> before = Area();
    editor->Layouts_DefaultButton->click();
    ExpectFirst(editor->SYA_layout, Defaults(false, 6), kNumWindows);
    EXPECT_EQ(editor->Layouts_Windows_X_ComboTrackBar[1]->Value(), Defaults(false, 6)[1].q_x);
    EXPECT_EQ(Area(), before);
}

TEST_F(LayoutEditorTest, ResetAllAsksAndRewritesEveryFactoryDefault) {
    editor->Layouts_DefaultGapSpinBox->setValue(9);
    editor->Layouts_Change();
    Commit(editor->Layouts_Windows_BW_ComboTrackBar[0], 12);
    editor->Layouts_WriteButton->click();
    const std::vector<uint8_t> edited = Area();
    enables.clear();

    host.dialogs.answers.push_back(DialogButton::No);
    editor->Layouts_ResetAllButton->click();
    ASSERT_EQ(host.dialogs.shown.size(), 1u);
    EXPECT_EQ(host.dialogs.shown[0].text, "Are you sure you want to reset all layouts to factory defaults?");
    EXPECT_EQ(host.dialogs.shown[0].kind, DialogKind::Warning);
    EXPECT_EQ(host.dialogs.shown[0].defaultButton, DialogButton::No);
    EXPECT_EQ(Area(), edited);
    EXPECT_EQ(enables, (std::vector<bool>{false, true}));

    host.dialogs.answers.push_back(DialogButton::Yes);
    editor->Layouts_ResetAllButton->click();
    EXPECT_TRUE(Area() == SYA_BuildDefaultLayoutArea(kNumWindows, true, 9));
    ExpectFirst(editor->SYA_layout, Defaults(true, 9), 4);
    EXPECT_EQ(editor->Layouts_Windows_BW_ComboTrackBar[0]->Value(), 0);
    EXPECT_FALSE(session.Busy().UnitHeld());
    EXPECT_TRUE(session.Busy().Idle());
}

TEST_F(LayoutEditorTest, PreviewSizeModelArrangementAndDrawing) {
    mode = 0, windows = 2;
    editor->Layouts_Change();
    EXPECT_EQ(DesignRect(editor->Layouts_LayoutRectangle), QRectF(402 + 36, 0, 216, 162));
    editor->Layouts_DefaultSDOutAspectRadioButtons[1]->setChecked(true);  // 16:9 widens it
    EXPECT_EQ(DesignRect(editor->Layouts_LayoutRectangle), QRectF(402, 0, 288, 162));
    mode = 3;
    editor->Layouts_DefaultSDOutAspectRadioButtons[0]->setChecked(true);
    EXPECT_EQ(DesignRect(editor->Layouts_LayoutRectangle).width(), 288);

    model.lite = true;
    editor->ArrangeModel();
    EXPECT_FALSE(editor->LayoutsTabControl->isTabVisible(int(SyaSubTab::Tallies)));
    model.lite = false;
    editor->ArrangeModel();
    EXPECT_TRUE(editor->LayoutsTabControl->isTabVisible(int(SyaSubTab::Tallies)));

    // Window 2's outline in royal blue where the preview draws it (picture outlines off).
    windows = 4;
    editor->Layouts_Change();
    editor->Layouts_ShowAspectCheckBox->setChecked(false);
    page.show();
    const QImage image = editor->Layouts_LayoutRectangle->grab().toImage();
    ASSERT_EQ(image.width(), 288);
    auto any = [&](int x0, int x1, int y, uint32_t colour) {
        for (int x = x0; x <= x1; ++x)
            if (image.pixel(x, y) == colour) return true;
        return false;
    };
    EXPECT_TRUE(any(143, 145, 60, sya_colour::kRoyalBlue));
    EXPECT_TRUE(any(0, 1, 60, sya_colour::kDeepPink));
    EXPECT_FALSE(any(0, 287, 60, sya_colour::kRed));
}

}  // namespace
}  // namespace vantrel
