// The layout editor's arithmetic: the fit routines that keep an edit inside the raster, the ranges of a
// window's bars and the preview's elements, worked out by hand.
#include "panels/multiviewer/sya_layout_edit.h"

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <array>
#include <functional>
#include <string>

namespace vantrel {
namespace {

SYA_LAYOUT_TYPE Window(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t bw = 0, uint32_t bh = 0) {
    SYA_LAYOUT_TYPE r{};
    r.q_x = x, r.q_y = y, r.q_w = w, r.q_h = h, r.b_w = bw, r.b_h = bh;
    return r;
}

// --- SYA_FitWindows ---

TEST(SyaFitWindows, PullsEditsBackInsideTheRaster) {
    struct Case {
        const char* what;
        uint32_t mode;
        SYA_LAYOUT_TYPE before, edited, expected;
    };
    const Case cases[] = {
        {"widening at the right edge shortens back", 3, Window(960, 0, 960, 540), Window(960, 0, 1000, 540),
         Window(960, 0, 960, 540)},
        {"moving right past the edge moves back", 3, Window(960, 0, 960, 540), Window(1000, 0, 960, 540),
         Window(960, 0, 960, 540)},
        {"moving down past the edge moves back", 2, Window(0, 600, 100, 120), Window(0, 650, 100, 120),
         Window(0, 600, 100, 120)},
        {"taller past the bottom edge is shortened", 0, Window(0, 400, 100, 60), Window(0, 400, 100, 90),
         Window(0, 400, 100, 80)},
        {"height below border + 32 grows, border shrinks", 3, Window(0, 0, 100, 100, 0, 10),
         Window(0, 0, 100, 40, 0, 10), Window(0, 0, 100, 42, 0, 5)},
        {"width below border + 32 grows and moves back inside", 0, Window(680, 0, 40, 40, 8, 0),
         Window(680, 0, 40, 40, 16, 0), Window(672, 0, 48, 40, 8, 0)},
        {"border wider than (w - 32) / 2 is lowered", 2, Window(0, 0, 100, 100),
         Window(0, 0, 100, 100, 40, 40), Window(0, 0, 100, 100, 34, 34)},
        {"an edit inside the raster stays", 1, Window(10, 10, 100, 100), Window(20, 30, 200, 150, 4, 4),
         Window(20, 30, 200, 150, 4, 4)},
        {"exactly at the edge stays", 1, Window(0, 0, 100, 100), Window(620, 476, 100, 100),
         Window(620, 476, 100, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<SYA_LAYOUT_TYPE, 1> fresh{c.edited};
        const std::array<SYA_LAYOUT_TYPE, 1> current{c.before};
        EXPECT_TRUE(SYA_FitWindows(c.mode, 1, fresh, current));
        EXPECT_EQ(fresh[0], c.expected);
    }
}

TEST(SyaFitWindows, OnlyTheFirstWindowsAreFitted) {
    std::array<SYA_LAYOUT_TYPE, 2> fresh{Window(700, 0, 100, 100), Window(700, 0, 100, 100)};
    const std::array<SYA_LAYOUT_TYPE, 2> current{Window(600, 0, 100, 100), Window(600, 0, 100, 100)};
    SYA_FitWindows(0, 1, fresh, current);
    EXPECT_EQ(fresh[0].q_x, 620u);
    EXPECT_EQ(fresh[1].q_x, 700u) << "window 2 is beyond the window count";
}

// --- text, tallies, meters ---

struct OverlayCase {
    const char* what;
    uint32_t mode;
    std::function<void(SYA_LAYOUT_TYPE&)> edit, expect;
};

void RunOverlayCases(std::span<const OverlayCase> cases,
                     bool (*fit)(uint32_t, uint32_t, std::span<SYA_LAYOUT_TYPE>,
                                 std::span<const SYA_LAYOUT_TYPE>)) {
    for (const OverlayCase& c : cases) {
        SCOPED_TRACE(c.what);
        const SYA_LAYOUT_TYPE base = Window(0, 0, 200, 200);
        std::array<SYA_LAYOUT_TYPE, 1> fresh{base};
        c.edit(fresh[0]);
        SYA_LAYOUT_TYPE expected = fresh[0];
        c.expect(expected);
        const std::array<SYA_LAYOUT_TYPE, 1> current{base};
        EXPECT_TRUE(fit(c.mode, 1, fresh, current));
        EXPECT_EQ(fresh[0], expected);
    }
}

TEST(SyaFitText, BoxesMovedBackInside) {
    const OverlayCase cases[] = {
        {"UMD size 32 at the right edge", 3, [](auto& r) { r.umd_s = 2, r.umd_x = 1500, r.umd_y = 1060; },
         [](auto& r) { r.umd_x = 1920 - 512, r.umd_y = 1080 - 32; }},
        {"UMD inside stays", 0, [](auto& r) { r.umd_s = 0, r.umd_x = 592, r.umd_y = 472; }, [](auto&) {}},
        {"status clamped as 128 wide", 0, [](auto& r) { r.fs_s = 0, r.fs_x = 600, r.fs_y = 475; },
         [](auto& r) { r.fs_x = 592, r.fs_y = 472; }},
        {"status size 16 in mode 2", 2, [](auto& r) { r.fs_s = 1, r.fs_x = 1100, r.fs_y = 710; },
         [](auto& r) { r.fs_x = 1280 - 256, r.fs_y = 720 - 16; }},
    };
    RunOverlayCases(cases, SYA_FitText);
}

TEST(SyaFitTallies, TallyBoxMovedBackInside) {
    const OverlayCase cases[] = {
        {"size 64 box is 256 wide", 0, [](auto& r) { r.tally_s = 63, r.tally_x = 500, r.tally_y = 450; },
         [](auto& r) { r.tally_x = 720 - 256, r.tally_y = 480 - 64; }},
        {"size 1 at the last pixel stays", 3,
         [](auto& r) { r.tally_s = 0, r.tally_x = 1916, r.tally_y = 1079; }, [](auto&) {}},
        {"size 1 one past", 3, [](auto& r) { r.tally_s = 0, r.tally_x = 1917, r.tally_y = 1080; },
         [](auto& r) { r.tally_x = 1916, r.tally_y = 1079; }},
    };
    RunOverlayCases(cases, SYA_FitTallies);
}

TEST(SyaFitMeters, HeightLimitedAndMetersKeptApartAndInside) {
    // Bar width 1: each meter 46 wide, the pair 92.
    const OverlayCase cases[] = {
        {"height code limited per mode 0", 0, [](auto& r) { r.am_length = 15, r.am_x2 = 300; },
         [](auto& r) { r.am_length = 8; }},
        {"height code limited per mode 1", 1, [](auto& r) { r.am_length = 12, r.am_x2 = 300; },
         [](auto& r) { r.am_length = 10; }},
        {"height code limited per mode 2", 2, [](auto& r) { r.am_length = 14, r.am_x2 = 300; },
         [](auto& r) { r.am_length = 13; }},
        {"mode 3 keeps 15", 3, [](auto& r) { r.am_length = 15, r.am_x2 = 300; }, [](auto&) {}},
        {"overlapping meters: right one pushed off", 3, [](auto& r) { r.am_x1 = 100, r.am_x2 = 150; },
         [](auto& r) { r.am_x2 = 100 + 92 - 1; }},
        {"right meter left of the left one counts as overlapping", 3,
         [](auto& r) { r.am_x1 = 100, r.am_x2 = 20; }, [](auto& r) { r.am_x2 = 191; }},
        {"pushed past the edge: both back inside", 0, [](auto& r) { r.am_x1 = 700, r.am_x2 = 710; },
         [](auto& r) { r.am_x2 = 719, r.am_x1 = 720 - 92; }},
        {"exactly touching pair stays", 0, [](auto& r) { r.am_x1 = 100, r.am_x2 = 191; }, [](auto&) {}},
        {"meter below the bottom moved up", 0, [](auto& r) { r.am_x2 = 400, r.am_length = 3, r.am_y1 = 400; },
         [](auto& r) { r.am_y1 = 480 - 200; }},
    };
    RunOverlayCases(cases, SYA_FitMeters);
}

// --- ranges ---

TEST(SyaEditRanges, MaximaFollowTheRecord) {
    SYA_LAYOUT_TYPE r = Window(100, 50, 400, 300);
    r.umd_s = 1, r.fs_s = 2, r.tally_s = 9, r.am_thickness = 3, r.am_length = 4, r.am_x1 = 110, r.am_x2 = 480;
    const SyaEditRanges e = SYA_EditRanges(2, r);
    const std::pair<const char*, std::pair<SyaRange, SyaRange>> cases[] = {
        {"x", {e.x, {0, 880}}},
        {"y", {e.y, {0, 420}}},
        {"w", {e.w, {32, 1180}}},
        {"h", {e.h, {32, 670}}},
        {"bw", {e.bw, {0, 184}}},
        {"bh", {e.bh, {0, 134}}},
        {"umd x", {e.umd_x, {0, 1024}}},
        {"umd y", {e.umd_y, {0, 704}}},
        {"fs x", {e.fs_x, {0, 832}}},
        {"fs y", {e.fs_y, {0, 688}}},
        {"tally x", {e.tally_x, {0, 1270}}},
        {"tally y", {e.tally_y, {0, 710}}},
        {"left x", {e.am_x1, {0, 480 - 140 + 1}}},
        {"right x", {e.am_x2, {110 + 140 - 1, 1279}}},
        {"meter y", {e.am_y, {0, 470}}},
    };
    for (const auto& [what, ranges] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(ranges.first.min, ranges.second.min);
        EXPECT_EQ(ranges.first.max, ranges.second.max);
    }
}

TEST(SyaEditRanges, ARecordOutsideTheRasterNeverGivesAnEmptyRange) {
    SYA_LAYOUT_TYPE r = Window(2000, 2000, 2047, 2047);
    r.am_x1 = 2000, r.am_x2 = 10;
    const SyaEditRanges e = SYA_EditRanges(0, r);
    for (const SyaRange& g : {e.x, e.y, e.w, e.h, e.bw, e.bh, e.am_x1, e.am_x2, e.am_y})
        EXPECT_LE(g.min, g.max);
    EXPECT_EQ(e.w.min, 32);
    EXPECT_EQ(e.w.max, 32);
}

// --- preview ---

TEST(SyaPreview, WidthFollowsModeAndDefaultSdOutputAspect) {
    EXPECT_EQ(SYA_PreviewWidth(0, false), 216);
    EXPECT_EQ(SYA_PreviewWidth(1, false), 216);
    EXPECT_EQ(SYA_PreviewWidth(0, true), 288);  // "16:9" widens the preview in mode 0
    EXPECT_EQ(SYA_PreviewWidth(2, false), 288);
    EXPECT_EQ(SYA_PreviewWidth(3, false), 288);
}

std::vector<SyaPreviewElement> Of(const std::vector<SyaPreviewElement>& all, SyaPreviewElement::What what) {
    std::vector<SyaPreviewElement> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out),
                 [&](const auto& e) { return e.what == what; });
    return out;
}

TEST(SyaPreview, WindowsScaledWithColoursAndAspectTexts) {
    // Mode 3, two 960 x 540 windows side by side; window 2 borderless 16:9 (exact), window 1 FILL.
    std::array<SYA_LAYOUT_TYPE, 2> r{Window(0, 0, 960, 540), Window(960, 0, 960, 540)};
    r[0].hd_in_aspect = 1;
    const std::array<bool, 15> overlap{};
    const std::array<bool, 32> text{};
    SyaPreviewOptions o;  // 288 x 162: 0.15 per pixel both ways
    const auto all = SYA_PreviewElements(3, 2, r, overlap, text, o);
    const auto windows = Of(all, SyaPreviewElement::What::Window);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_FLOAT_EQ(windows[1].x0, 144.0f);
    EXPECT_FLOAT_EQ(windows[1].x1, 1919 * 0.15f);
    EXPECT_FLOAT_EQ(windows[1].y1, 539 * 0.15f);
    EXPECT_EQ(windows[0].colour, 0xFFFF1493u);  // deep pink
    EXPECT_EQ(windows[1].colour, 0xFF4169E1u);  // royal blue
    const auto numbers = Of(all, SyaPreviewElement::What::Number);
    ASSERT_EQ(numbers.size(), 2u);
    EXPECT_EQ(numbers[0].text, "1 FL");
    EXPECT_EQ(numbers[1].text, "2");
    EXPECT_EQ(numbers[0].colour, 0xFFFF00FFu);  // magenta
    EXPECT_EQ(numbers[1].colour, 0xFF80A0FFu);  // light blue: pure blue is unreadable on the preview
    EXPECT_TRUE(Of(all, SyaPreviewElement::What::Umd).empty()) << "boxes only on their sub-tabs";
}

TEST(SyaPreview, PillarAndLetterboxTextsAndSdAspect) {
    // Mode 2, a square window: 16:9 letterboxes, 4:3 letterboxes; a wide flat one pillarboxes.
    std::array<SYA_LAYOUT_TYPE, 2> r{Window(0, 0, 400, 400), Window(400, 0, 800, 200)};
    r[0].sd_in_aspect = 2, r[1].sd_in_aspect = 2;
    const std::array<bool, 15> overlap{};
    SyaPreviewOptions o;
    auto numbers = Of(SYA_PreviewElements(2, 2, r, overlap, {}, o), SyaPreviewElement::What::Number);
    ASSERT_EQ(numbers.size(), 2u);
    EXPECT_EQ(numbers[0].text, "1 LB");
    EXPECT_EQ(numbers[1].text, "2 PB");
    o.show_sd_aspect = true;
    numbers = Of(SYA_PreviewElements(2, 2, r, overlap, {}, o), SyaPreviewElement::What::Number);
    EXPECT_EQ(numbers[0].text, "1 LB");
    EXPECT_EQ(numbers[1].text, "2 PB");
    // 4:3 picture in the 400 x 400 window: 400 wide, 300 high, 50 from the top.
    EXPECT_NEAR(numbers[0].y0, 50 * (162.0 / 720), 1e-3);
}

TEST(SyaPreview, OverlapsInRedButWindowOneNever) {
    std::array<SYA_LAYOUT_TYPE, 3> r{Window(0, 0, 400, 400), Window(100, 100, 300, 300),
                                     Window(300, 300, 300, 300)};
    std::array<bool, 15> overlap{};
    overlap[0] = true;  // window 2
    overlap[1] = true;  // window 3
    std::array<bool, 32> text{};
    text[2] = true;  // UMD box of window 2
    SyaPreviewOptions o;
    o.sub_tab = SyaSubTab::Status;
    const auto all = SYA_PreviewElements(2, 3, r, overlap, text, o);
    const auto windows = Of(all, SyaPreviewElement::What::Window);
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[0].colour, 0xFFFF1493u);
    EXPECT_EQ(windows[1].colour, 0xFFFF0000u);
    EXPECT_EQ(windows[2].colour, 0xFFFF0000u);
    const auto umds = Of(all, SyaPreviewElement::What::Umd);
    const auto status = Of(all, SyaPreviewElement::What::Status);
    ASSERT_EQ(umds.size(), 3u);
    ASSERT_EQ(status.size(), 3u);
    // On the "Status" sub-tab the status box is strong, the UMD box pale.
    EXPECT_EQ(umds[0].colour, 0xFFFFB6C1u);  // light pink
    EXPECT_EQ(umds[1].colour, 0xFFFF0000u);
    EXPECT_EQ(umds[2].colour, 0xFFADD8E6u);  // light blue
    EXPECT_EQ(status[0].colour, 0xFFFF1493u);
    EXPECT_EQ(status[2].colour, 0xFF4169E1u);
}

// Contrast ratio of two sRGB colours (relative luminance, ratio (L1 + 0.05) / (L2 + 0.05)).
double Luminance(uint32_t argb) {
    auto channel = [](uint32_t c8) {
        const double c = c8 / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel((argb >> 16) & 0xFF) + 0.7152 * channel((argb >> 8) & 0xFF) + 0.0722 * channel(argb & 0xFF);
}
double Contrast(uint32_t a, uint32_t b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every window number the preview writes is readable on the preview's ground (the window's dark grey,
// 23262Bh): at least 4.5:1 for window 1, the other windows and overlapping ones.
TEST(SyaPreview, WindowNumbersKeepAContrastOfFourAndAHalfToOne) {
    EXPECT_NEAR(Contrast(0xFF000000, 0xFFFFFFFF), 21.0, 1e-9);  // the formula's own ends
    EXPECT_LT(Contrast(0xFF0000FF, 0xFF23262B), 2.0);  // the blue that was drawn before
    std::array<SYA_LAYOUT_TYPE, 3> r{Window(0, 0, 400, 400), Window(500, 100, 300, 300),
                                     Window(700, 300, 300, 300)};
    std::array<bool, 15> overlap{};
    overlap[1] = true;  // window 3 (drawn red)
    const auto all = SYA_PreviewElements(2, 3, r, overlap, {}, SyaPreviewOptions{});
    const auto numbers = Of(all, SyaPreviewElement::What::Number);
    ASSERT_EQ(numbers.size(), 3u);
    EXPECT_EQ(sya_colour::kPreviewBackground, 0xFF23262Bu);
    for (const auto& n : numbers) {
        SCOPED_TRACE(n.text);
        EXPECT_GE(Contrast(n.colour, 0xFF23262B), 4.5) << std::hex << n.colour;
    }
    EXPECT_NE(numbers[0].colour, numbers[1].colour);
    EXPECT_NE(numbers[1].colour, numbers[2].colour) << "an overlapping window's number stands out";
}

TEST(SyaPreview, ShowOptionsAndSubTabsChooseTheElements) {
    SYA_LAYOUT_TYPE w = Window(0, 0, 640, 360);
    w.tally_s = 7, w.tally_x = 10, w.tally_y = 10, w.am_x1 = 20, w.am_x2 = 600, w.am_y1 = 10, w.am_length = 3;
    const std::array<SYA_LAYOUT_TYPE, 1> r{w};
    using What = SyaPreviewElement::What;
    struct Case {
        const char* what;
        bool border, aspect;
        SyaSubTab tab;
        std::vector<What> expected;
    };
    const Case cases[] = {
        {"border and aspect", true, true, SyaSubTab::Windows, {What::Window, What::Picture, What::Number}},
        {"border only", true, false, SyaSubTab::Aspects, {What::Window, What::Number}},
        {"aspect only", false, true, SyaSubTab::Windows, {What::Picture, What::Number}},
        {"neither", false, false, SyaSubTab::Windows, {}},
        {"tallies", false, false, SyaSubTab::Tallies, {What::Tally}},
        {"meters", false, false, SyaSubTab::Meters, {What::MeterLeft, What::MeterRight}},
        {"UMDs", false, false, SyaSubTab::UMDs, {What::Umd, What::Status}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SyaPreviewOptions o;
        o.show_border = c.border, o.show_aspect = c.aspect, o.sub_tab = c.tab;
        std::vector<What> got;
        for (const auto& e : SYA_PreviewElements(2, 1, r, {}, {}, o)) got.push_back(e.what);
        EXPECT_EQ(got, c.expected);
    }
    SyaPreviewOptions o;
    o.sub_tab = SyaSubTab::Meters;
    const auto meters = Of(SYA_PreviewElements(2, 1, r, {}, {}, o), What::MeterRight);
    ASSERT_EQ(meters.size(), 1u);
    EXPECT_FLOAT_EQ(meters[0].x0, (600 - 46 + 1) * (288.0f / 1280));
    EXPECT_FLOAT_EQ(meters[0].y1, (10 + 200 - 1) * (162.0f / 720));
}

TEST(SyaPreview, ElementsOutsideThePreviewAreLeftOut) {
    // A window reaching past the raster (as a damaged flash record may) and a status box beyond it.
    SYA_LAYOUT_TYPE w = Window(600, 0, 200, 100);
    w.fs_x = 10, w.fs_y = 10, w.umd_x = 700, w.umd_y = 10;
    const std::array<SYA_LAYOUT_TYPE, 1> r{w};
    SyaPreviewOptions o;
    o.width = 216;
    o.sub_tab = SyaSubTab::UMDs;
    const auto all = SYA_PreviewElements(0, 1, r, {}, {}, o);
    EXPECT_TRUE(Of(all, SyaPreviewElement::What::Window).empty());
    EXPECT_TRUE(Of(all, SyaPreviewElement::What::Umd).empty());
    EXPECT_EQ(Of(all, SyaPreviewElement::What::Status).size(), 1u);
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// The line that says why "Write" is off names the overlapping windows and text boxes.
TEST(SyaOverlapNote, NamesWhatOverlaps) {
    // Text boxes placed apart in each window's own corner: UMD at the top, status 40 lines below.
    auto apart = [](SYA_LAYOUT_TYPE r) {
        r.umd_x = r.q_x, r.umd_y = r.q_y, r.fs_x = r.q_x, r.fs_y = r.q_y + 40;
        return r;
    };
    std::array<SYA_LAYOUT_TYPE, 4> r{apart(Window(0, 0, 960, 540)), apart(Window(960, 0, 960, 540)),
                                     apart(Window(0, 540, 960, 540)), apart(Window(960, 540, 960, 540))};
    EXPECT_TRUE(SYA_Overlaps(4, r).empty());
    EXPECT_EQ(SYA_OverlapNote(SYA_Overlaps(4, r)), "");

    std::array<SYA_LAYOUT_TYPE, 4> moved = r;
    moved[2].q_x = 960, moved[2].q_y = 539;  // window 3 over window 2's last line and all of window 4
    EXPECT_EQ(SYA_OverlapNote(SYA_Overlaps(4, moved)), "Write is off: windows 2 and 3 overlap; windows 3 and 4 overlap.");

    moved = r;
    moved[0].umd_x = 960, moved[0].umd_y = 40;  // window 1's UMD on window 2's status line
    moved[3].fs_y = moved[3].umd_y;             // window 4's status on its own UMD
    EXPECT_EQ(SYA_OverlapNote(SYA_Overlaps(4, moved)),
              "Write is off: the UMD of window 1 overlaps the status of window 2; the UMD and the status of "
              "window 4 overlap.");

    // Window 1 overlapping others is allowed and not named; more than three pairs are counted.
    moved = r;
    for (auto& w : moved) w.q_x = 0, w.q_y = 0;
    const std::string note = SYA_OverlapNote(SYA_Overlaps(4, moved));
    EXPECT_EQ(note, "Write is off: windows 2 and 3 overlap; windows 2 and 4 overlap; windows 3 and 4 overlap.");
    moved[0].umd_y = moved[1].umd_y = moved[2].umd_y = moved[3].umd_y = 500;
    EXPECT_EQ(SYA_OverlapNote(SYA_Overlaps(4, moved)),
              "Write is off: windows 2 and 3 overlap; windows 2 and 4 overlap; windows 3 and 4 overlap (and 2 "
              "more).");  // the UMDs of windows 1 and 3, and of 2 and 4
}

}  // namespace
}  // namespace vantrel
