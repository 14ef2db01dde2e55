// Multiviewer layouts: rasters and pixel aspects, the active picture rectangle, the factory-default
// generator and the editor's overlap checks. Expected values are worked out by hand from the layout
// rules (single-precision ones with every step rounded to float).
#include "panels/multiviewer/sya_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

// ---------------------------------------------------------------------------------------------------
// Rasters and aspects

TEST(SyaLayoutRaster, ModesGiveRasterOutputAspectAndPixelAspect) {
    struct Case {
        uint32_t mode;
        bool sd43;
        uint32_t W, H;
        float A, P;
    };
    const Case cases[] = {
        {0, true, 720, 480, 1.3333334f, 0.8888889f}, {0, false, 720, 480, 1.7777778f, 1.1851852f},
        {1, true, 720, 576, 1.3333334f, 1.0666667f}, {1, false, 720, 576, 1.7777778f, 1.4222223f},
        {2, true, 1280, 720, 1.7777778f, 1.0f},      {2, false, 1280, 720, 1.7777778f, 1.0f},
        {3, true, 1920, 1080, 1.7777778f, 1.0f},     {3, false, 1920, 1080, 1.7777778f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.sd43 ? " 4:3" : " 16:9"));
        EXPECT_EQ(SYA_Raster(c.mode).W, c.W);
        EXPECT_EQ(SYA_Raster(c.mode).H, c.H);
        EXPECT_EQ(SYA_OutputAspect(c.mode, c.sd43), c.A);
        EXPECT_EQ(SYA_PixelAspect(c.mode, c.sd43), c.P);
    }
    EXPECT_EQ(SYA_Raster(4).W, 0u);
    EXPECT_EQ(SYA_Raster(4).H, 0u);
    EXPECT_EQ(SYA_PixelAspect(4, true), 0.0f);  // no raster, no pixel aspect (and no NaN)
}

// ---------------------------------------------------------------------------------------------------
// Active picture rectangle

TEST(SyaLayoutActiveRect, FitsPictureIntoWindowInSinglePrecision) {
    struct Case {
        const char* name;
        uint32_t width, height;
        uint8_t aspect;
        float P;
        uint32_t b_w, b_h;
        SyaActiveRect want;
    };
    const Case cases[] = {
        {"16:9 in a full HD window fits exactly", 1920, 1080, 0, 1.0f, 0, 0, {0, 0, 1920, 1080, 0}},
        {"16:9 in 720x480 at 16:9 pixels fits exactly", 720, 480, 0, 1.1851852f, 0, 0, {0, 0, 720, 480, 0}},
        {"4:3 in a 16:9 window is pillarboxed", 960, 540, 2, 1.0f, 0, 0, {120, 0, 720, 540, 1}},
        // 472 * 4/3 = 629.33 needed against 712 * 8/9 = 632.89 offered: a pillarbox by a hair, the
        // left edge and width only as exact as single precision allows.
        {"4:3 in a bordered 4:3 window", 720, 480, 2, 0.8888889f, 4, 4, {5.9999924f, 4, 708.00006f, 472, 1}},
        {"16:9 in a 4:3 SD window is letterboxed", 720, 480, 0, 0.8888889f, 0, 0, {0, 60, 720, 360, 2}},
        {"16:9 in 720x576 at 4:3", 720, 576, 0, 1.0666667f, 0, 0, {0, 71.999985f, 720, 432.00003f, 2}},
        {"borders shrink the picture", 500, 300, 0, 1.0f, 10, 6, {10, 15, 480, 270, 2}},
        // Rounded at every step the left edge lands on whole pixels; carried in wider precision it
        // would end a hair short (7.9999995, 35.999996).
        {"small pillarbox, left edge 8", 74, 37, 0, 0.8888889f, 4, 4, {8, 4, 58, 29, 1}},
        {"small pillarbox, left edge 36", 130, 37, 0, 0.8888889f, 4, 4, {36, 4, 58, 29, 1}},
        {"letterbox with a half-line top", 640, 540, 0, 1.0f, 4, 4, {4, 92.25f, 632, 355.5f, 2}},
        {"fill takes the inner window", 640, 360, 1, 1.0f, 4, 2, {4, 2, 632, 356, 3}},
        {"unknown aspect code fills", 640, 360, 7, 1.0f, 3, 5, {3, 5, 634, 350, 3}},
        {"no pixel aspect fills instead of dividing by zero", 640, 360, 0, 0.0f, 0, 0, {0, 0, 640, 360, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SyaActiveRect r = SYA_ActiveRect(c.width, c.height, c.aspect, c.P, c.b_w, c.b_h);
        EXPECT_EQ(r.left, c.want.left);
        EXPECT_EQ(r.top, c.want.top);
        EXPECT_EQ(r.width, c.want.width);
        EXPECT_EQ(r.height, c.want.height);
        EXPECT_EQ(r.result, c.want.result);
    }
}

// ---------------------------------------------------------------------------------------------------
// Factory defaults: single layouts worked out by hand

struct Rect {
    uint32_t x, y, w, h;
    bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "(" << r.x << ", " << r.y << ", " << r.w << " x " << r.h << ")";
}

Rect WindowOf(const SYA_LAYOUT_TYPE& r) {
    return {r.q_x, r.q_y, r.q_w, r.q_h};
}

SyaLayout Default(uint32_t mode, uint32_t windows, uint32_t layout, bool sd43 = true, uint32_t gap = 2) {
    SyaLayout records{};
    SYA_DefaultLayout(mode, windows, layout, records, windows, sd43, gap);
    return records;
}

TEST(SyaLayoutDefault, Layout1FourWindowsMode3) {
    const SyaLayout records = Default(3, 4, 0);
    const Rect corners[] = {{0, 0, 960, 540}, {960, 0, 960, 540}, {0, 540, 960, 540}, {960, 540, 960, 540}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("window " + std::to_string(k + 1));
        const uint32_t x = corners[k].x, y = corners[k].y;
        SYA_LAYOUT_TYPE want;
        want.q_x = x, want.q_y = y, want.q_w = 960, want.q_h = 540;
        want.hd_in_aspect = 0, want.sd_in_aspect = 2, want.b_w = 0, want.b_h = 0;
        // UMD size 2 (960 > 768, 540 div 10 > 32): centred (960 - 512) / 2, base y + 513 less 32.
        want.umd_x = x + 224, want.umd_y = y + 481, want.umd_s = 2;
        want.fs_x = x + 48, want.fs_y = y + 27, want.fs_s = 2;
        want.tally_x = x + 48, want.tally_y = y + 481, want.tally_s = 31;
        // Bars (96 - 38) div 8 = 7 wide, meter 94; picture 540 high, 0.8 of it 432: meters 400 high.
        want.am_x1 = x + 48, want.am_x2 = x + 911, want.am_y1 = y + 70;
        want.am_thickness = 6, want.am_length = 7;
        EXPECT_EQ(records[k], want);
    }
}

TEST(SyaLayoutDefault, Layout8TwoWindowsMode2WithMarginAndGap) {
    const SyaLayout records = Default(2, 2, 7, true, 2);
    // Margin (64, 36), area 1152 x 648, cells (1152 - 2) / 2 = 575 wide.
    EXPECT_EQ(WindowOf(records[0]), (Rect{64, 36, 575, 648}));
    EXPECT_EQ(WindowOf(records[1]), (Rect{641, 36, 575, 648}));
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE("window " + std::to_string(k + 1));
        const SYA_LAYOUT_TYPE& r = records[k];
        const uint32_t x = r.q_x;
        EXPECT_EQ(r.b_w, 4u);
        EXPECT_EQ(r.b_h, 4u);
        // 575 > 384 and 64 > 16: UMD size 1, base 36 + 615 = 651.
        EXPECT_EQ(r.umd_s, 1);
        EXPECT_EQ(r.umd_x, x + 159);
        EXPECT_EQ(r.umd_y, 635u);
        EXPECT_EQ(r.fs_x, x + 28);
        EXPECT_EQ(r.fs_y, 68u);
        EXPECT_EQ(r.tally_s, 15);
        EXPECT_EQ(r.am_x1, x + 28);
        EXPECT_EQ(r.am_x2, x + 545);
        EXPECT_EQ(r.am_thickness, 3);
        // Picture 567 / (16/9) = 318.9375 lines, 0.8 of it 255: meters 250 high, centred in 648.
        EXPECT_EQ(r.am_length, 4);
        EXPECT_EQ(r.am_y1, 36u + 199u);
    }
}

TEST(SyaLayoutDefault, Layout31ThreeWindowsMode0StacksFullWidthStripsThatFill) {
    const SyaLayout records = Default(0, 3, 30);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(WindowOf(records[k]), (Rect{0, 160u * k, 720, 160}));
        EXPECT_EQ(records[k].hd_in_aspect, 1);
        EXPECT_EQ(records[k].sd_in_aspect, 1);
    }
}

TEST(SyaLayoutDefault, MeterHeightFollowsPictureHeight) {
    // Four stacked strips in mode 0 are 120 lines high and fill: 0.8 * 120 = 96, one 50-line meter,
    // centred 35 lines down.
    const SyaLayout strips = Default(0, 4, 30);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(strips[k].am_length, 0);
        EXPECT_EQ(strips[k].am_y1, 120u * k + 35);
    }
    // Sixteen strips are 30 lines high, lower than the shortest meter: the meter starts at the window's
    // top line instead of a wrapped position, except that the last one is raised to end on line 479.
    const SyaLayout thin = Default(0, 16, 30);
    for (int k = 0; k < 16; ++k) {
        SCOPED_TRACE("window " + std::to_string(k + 1));
        EXPECT_EQ(WindowOf(thin[k]), (Rect{0, 30u * k, 720, 30}));
        EXPECT_EQ(thin[k].am_length, 0);
        EXPECT_EQ(thin[k].am_y1, k < 15 ? 30u * k : 430u);
    }
}

// Expected windows of a uniform grid of equal whole-pixel cells, in reading order.
std::vector<Rect> Grid(uint32_t cols, uint32_t rows, uint32_t cw, uint32_t ch, uint32_t y0 = 0) {
    std::vector<Rect> out;
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < cols; ++c) out.push_back({c * cw, y0 + r * ch, cw, ch});
    return out;
}

std::vector<Rect> Join(std::vector<Rect> a, const std::vector<Rect>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(SyaLayoutDefault, ArrangementsOfEveryWindowCountOnFullHd) {
    // Layout 1 in mode 3: no margin, no gap, and every cell a whole number of pixels.
    const std::vector<Rect> want[kSyaMaxWindows + 1] = {
        {},
        {{0, 0, 1920, 1080}},
        Grid(2, 1, 960, 1080),
        {{0, 0, 1280, 1080}, {1280, 0, 640, 540}, {1280, 540, 640, 540}},
        Grid(2, 2, 960, 540),
        {{480, 0, 960, 1080},
         {0, 0, 480, 540},
         {1440, 0, 480, 540},
         {0, 540, 480, 540},
         {1440, 540, 480, 540}},
        Join(Grid(2, 1, 960, 720), Grid(4, 1, 480, 360, 720)),
        Join(Grid(3, 1, 640, 540), Grid(4, 1, 480, 540, 540)),
        Grid(4, 2, 480, 540),
        Grid(3, 3, 640, 360),
        Join(Grid(2, 1, 960, 540), Grid(4, 2, 480, 270, 540)),
        Join(Grid(3, 1, 640, 360), Grid(4, 2, 480, 360, 360)),
        Grid(4, 3, 480, 360),
        Join({{480, 0, 960, 540},
              {0, 0, 480, 270},
              {1440, 0, 480, 270},
              {0, 270, 480, 270},
              {1440, 270, 480, 270}},
             Grid(4, 2, 480, 270, 540)),
        Join({{0, 0, 960, 540},
              {960, 0, 960, 540},
              {0, 540, 640, 360},
              {1280, 540, 640, 360},
              {640, 540, 320, 180},
              {960, 540, 320, 180},
              {640, 720, 320, 180},
              {960, 720, 320, 180}},
             Grid(6, 1, 320, 180, 900)),
        {{0, 0, 640, 360},
         {640, 0, 640, 360},
         {1280, 0, 640, 360},
         {0, 360, 640, 360},
         {640, 360, 640, 360},
         {1280, 360, 640, 360},
         {640, 720, 640, 360},
         {0, 720, 320, 180},
         {320, 720, 320, 180},
         {1280, 720, 320, 180},
         {1600, 720, 320, 180},
         {0, 900, 320, 180},
         {320, 900, 320, 180},
         {1280, 900, 320, 180},
         {1600, 900, 320, 180}},
        Grid(4, 4, 480, 270),
    };
    for (uint32_t w = 1; w <= kSyaMaxWindows; ++w) {
        SCOPED_TRACE(std::to_string(w) + " windows");
        ASSERT_EQ(want[w].size(), w);
        const SyaLayout records = Default(3, w, 0);
        for (uint32_t k = 0; k < w; ++k) EXPECT_EQ(WindowOf(records[k]), want[w][k]) << "window " << k + 1;
    }
}

TEST(SyaLayoutDefault, GapsAndFractionalCellsTruncate) {
    // Layout 5, three windows, gap 2 on full HD: cw = (1920 - 4) / 3 = 638.6667. Window 1 is 2cw wide;
    // the right column starts at 2cw + Z = 1279.33 and is cw wide; rows are (1080 - 2) / 2 = 539 high.
    const SyaLayout three = Default(3, 3, 4, true, 2);
    EXPECT_EQ(WindowOf(three[0]), (Rect{0, 0, 1277, 1080}));
    EXPECT_EQ(WindowOf(three[1]), (Rect{1279, 0, 638, 539}));
    EXPECT_EQ(WindowOf(three[2]), (Rect{1279, 541, 638, 539}));

    // Layout 7 (margin, gap), sixteen windows in mode 1, gap 22: rows (518.4 - 66) / 4 = 113.1 high
    // from 28.8, so the third row starts at 28.8 + 226.2 + 44 = 299. In single precision it is exactly
    // 299; carried in wider precision the sum falls just short and truncates to 298.
    const SyaLayout sixteen = Default(1, 16, 6, true, 22);
    EXPECT_EQ(WindowOf(sixteen[8]), (Rect{36, 299, 145, 113}));

    // Layout 3 (margin, no gap), one window in mode 1: area from (36, 28.8), 648 x 518.4.
    const SyaLayout one = Default(1, 1, 2);
    EXPECT_EQ(WindowOf(one[0]), (Rect{36, 28, 648, 518}));

    // The gap applies to layouts 5 to 8 only: layout 2 (borders, no gap) tiles without one.
    const SyaLayout no_gap = Default(2, 2, 1, true, 10);
    EXPECT_EQ(WindowOf(no_gap[1]), (Rect{640, 0, 640, 720}));
    const SyaLayout gap = Default(2, 2, 5, true, 10);
    EXPECT_EQ(WindowOf(gap[1]), (Rect{645, 0, 635, 720}));
}

TEST(SyaLayoutDefault, NarrowSideBySideStripsStaggerTheirTexts) {
    // Layout 32, sixteen windows in mode 0: strips 45 pixels wide, each UMD label (128 wide) at the
    // window's left edge, and within 720 - 128 = 592; labels lifted until they clear earlier ones.
    const SyaLayout r = Default(0, 16, 31);
    const uint32_t umd_y[16] = {448, 440, 432, 448, 440, 432, 448, 440,
                                432, 448, 440, 432, 448, 440, 424, 416};
    // Status lines (112 wide, within 720 - 112 = 608) are lowered until they clear earlier ones.
    const uint32_t fs_y[16] = {24, 32, 40, 24, 32, 40, 24, 32, 40, 24, 32, 40, 24, 32, 40, 48};
    for (uint32_t k = 0; k < 16; ++k) {
        SCOPED_TRACE("window " + std::to_string(k + 1));
        const uint32_t x = 45 * k;
        EXPECT_EQ(WindowOf(r[k]), (Rect{x, 0, 45, 480}));
        EXPECT_EQ(r[k].umd_s, 0);
        EXPECT_EQ(r[k].umd_x, x > 592 ? 592 : x);
        EXPECT_EQ(r[k].umd_y, umd_y[k]);
        EXPECT_EQ(r[k].tally_y, 448u) << "the tally keeps the label's first position";
        EXPECT_EQ(r[k].fs_x, x > 608 ? 608 : x);
        EXPECT_EQ(r[k].fs_y, fs_y[k]);
        // One-pixel bars, meters 46 wide side by side from the left edge, pulled back within 720.
        const uint32_t e = std::min(x + 91, 719u);
        EXPECT_EQ(r[k].am_thickness, 0);
        EXPECT_EQ(r[k].am_x1, e - 91);
        EXPECT_EQ(r[k].am_x2, e);
        // Fill: 0.8 * 480 = 384, meters 350 high.
        EXPECT_EQ(r[k].am_length, 6);
        EXPECT_EQ(r[k].am_y1, 65u);
    }
}

TEST(SyaLayoutDefault, RecordsBeyondTheWindowsKeepGeometryAndGetOverlays) {
    SyaLayout records{};
    records[1].q_x = 960, records[1].q_y = 540, records[1].q_w = 960, records[1].q_h = 540;
    records[2].q_x = 7, records[2].umd_x = 1234;  // beyond count: untouched
    SYA_DefaultLayout(3, 1, 1, records, 2, true, 2);

    EXPECT_EQ(WindowOf(records[0]), (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(WindowOf(records[1]), (Rect{960, 540, 960, 540}));
    EXPECT_EQ(records[1].b_w, 4u);
    EXPECT_EQ(records[1].sd_in_aspect, 2);
    // Window 1's label spans 704..1215 x 994..1025; record 2's would start at (1184, 1021) and is lifted
    // until its bottom line is above 994.
    EXPECT_EQ(records[0].umd_x, 704u);
    EXPECT_EQ(records[0].umd_y, 994u);
    EXPECT_EQ(records[1].umd_x, 1184u);
    EXPECT_EQ(records[1].umd_y, 962u);
    EXPECT_EQ(records[1].tally_y, 1021u);
    // Picture of 952 x 532 (borders 4) pillarboxed at full height; 0.8 * 532 = 425: meters 400 high.
    EXPECT_EQ(records[1].am_length, 7);
    EXPECT_EQ(records[1].am_y1, 610u);

    EXPECT_EQ(records[2].q_x, 7u);
    EXPECT_EQ(records[2].umd_x, 1234u);
    EXPECT_EQ(records[2].b_w, 0u);
}

TEST(SyaLayoutDefault, UndefinedRequestsLeaveRecordsAlone) {
    SyaLayout sentinel{};
    for (auto& r : sentinel) r.q_x = 99, r.umd_y = 77;
    struct Case {
        uint32_t mode, windows, layout;
    };
    for (const Case& c : {Case{4, 4, 0}, Case{0, 0, 0}, Case{0, 17, 0}, Case{0, 4, 32}}) {
        SyaLayout records = sentinel;
        SYA_DefaultLayout(c.mode, c.windows, c.layout, records, 16, true, 2);
        EXPECT_EQ(records, sentinel) << "mode " << c.mode << " windows " << c.windows << " layout "
                                     << c.layout;
    }
    // A count larger than the records handed in fills what is there and nothing past it.
    std::array<SYA_LAYOUT_TYPE, 3> short_span{};
    SYA_DefaultLayout(3, 4, 0, short_span, 16, true, 2);
    EXPECT_EQ(WindowOf(short_span[2]), (Rect{0, 540, 960, 540}));
    EXPECT_EQ(short_span[2].umd_y, 1021u);
}

// ---------------------------------------------------------------------------------------------------
// Factory defaults: properties of every layout

bool Intersect(Rect a, Rect b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

Rect UmdRect(const SYA_LAYOUT_TYPE& r) {
    return {r.umd_x, r.umd_y, 128u << r.umd_s, 8u << r.umd_s};
}
Rect StatusRect(const SYA_LAYOUT_TYPE& r) {
    return {r.fs_x, r.fs_y, 112u << r.fs_s, 8u << r.fs_s};
}

TEST(SyaLayoutDefault, EveryDefaultLayoutIsSound) {
    for (uint32_t mode = 0; mode < kSyaModes; ++mode) {
        const SyaRaster raster = SYA_Raster(mode);
        for (uint32_t l = 0; l < kSyaLayoutsPerMode; ++l) {
            const bool margin = l == 2 || l == 3 || l == 6 || l == 7;
            const uint32_t left = margin ? raster.W / 20 : 0, top = margin ? raster.H / 20 : 0;
            const uint32_t right = raster.W - left, bottom = raster.H - top;
            for (uint32_t w = 1; w <= kSyaMaxWindows; ++w) {
                for (const uint32_t gap : {0u, 2u, 32u}) {
                    for (const bool sd43 : {true, false}) {
                        SCOPED_TRACE("mode " + std::to_string(mode) + " layout " + std::to_string(l + 1) +
                                     " " + std::to_string(w) + " windows gap " + std::to_string(gap) +
                                     (sd43 ? " 4:3" : " 16:9"));
                        SyaLayout r{};
                        SYA_DefaultLayout(mode, w, l, r, w, sd43, gap);
                        for (uint32_t k = 0; k < w; ++k) {
                            const Rect win = WindowOf(r[k]);
                            ASSERT_GE(win.x, left);
                            ASSERT_GE(win.y, top);
                            ASSERT_LE(win.x + win.w, right);
                            ASSERT_LE(win.y + win.h, bottom);
                            // Only the strips of layouts 31 and 32 may run below 32 pixels (16 strips of
                            // 480 lines are 30 high).
                            if (l != 30 || raster.H / w >= 32) {
                                ASSERT_GE(win.h, 32u);
                            }
                            if (l != 31 || raster.W / w >= 32) {
                                ASSERT_GE(win.w, 32u);
                            }
                            ASSERT_EQ(r[k].hd_in_aspect, l <= 13 ? 0 : 1);
                            ASSERT_EQ(r[k].sd_in_aspect, l <= 13 ? 2 : 1);
                            ASSERT_EQ(r[k].b_w, l % 2 == 1 && l <= 7 ? 4u : 0u);
                            ASSERT_EQ(r[k].b_h, r[k].b_w);
                            // Overlays stay on the raster.
                            const Rect umd = UmdRect(r[k]), fs = StatusRect(r[k]);
                            ASSERT_LE(umd.x + umd.w, raster.W);
                            ASSERT_LE(umd.y + umd.h, raster.H);
                            ASSERT_LE(fs.x + fs.w, raster.W);
                            ASSERT_LE(fs.y + fs.h, raster.H);
                            ASSERT_LE(r[k].tally_x + 4u * (r[k].tally_s + 1u), raster.W);
                            const uint32_t m = 8u * (r[k].am_thickness + 1u) + 38u;
                            ASSERT_LE(r[k].am_x1 + 2 * m - 1, r[k].am_x2) << "meters overlap";
                            ASSERT_LT(r[k].am_x2, raster.W);
                            ASSERT_LE(r[k].am_y1 + 50u * (r[k].am_length + 1u), raster.H);
                            for (uint32_t j = 0; j < k; ++j) {
                                ASSERT_FALSE(Intersect(win, WindowOf(r[j])))
                                    << "windows " << j + 1 << ", " << k + 1;
                                ASSERT_FALSE(Intersect(umd, UmdRect(r[j])))
                                    << "UMDs " << j + 1 << ", " << k + 1;
                                ASSERT_FALSE(Intersect(fs, StatusRect(r[j])))
                                    << "status " << j + 1 << ", " << k + 1;
                                ASSERT_FALSE(Intersect(umd, StatusRect(r[j])))
                                    << "UMD " << k + 1 << ", status " << j + 1;
                                ASSERT_FALSE(Intersect(fs, UmdRect(r[j])))
                                    << "status " << k + 1 << ", UMD " << j + 1;
                            }
                        }
                        // The editor's own checks agree: nothing to flag in a factory layout.
                        std::array<bool, 16> wf{};
                        std::array<bool, 32> tf{};
                        ASSERT_FALSE(SYA_FindOverlaps(wf, w, r));
                        // Texts of different windows never collide; a window's own label and status
                        // line may meet only in windows too low to separate them.
                        SYA_FindTextOverlaps(tf, w, r);
                        for (uint32_t k = 0; k < w; ++k)
                            if (tf[2 * k]) {
                                ASSERT_TRUE(Intersect(UmdRect(r[k]), StatusRect(r[k])));
                            }
                    }
                }
            }
        }
    }
}

TEST(SyaLayoutDefault, TrailingRecordsDoNotDisturbTheLayout) {
    // Overlays of a record are checked against earlier records only, so whatever the records past the
    // window count hold, the first `windows` come out the same.
    for (uint32_t w : {1u, 4u, 9u, 15u}) {
        SyaLayout clean{};
        SYA_DefaultLayout(2, w, 6, clean, w, true, 2);
        SyaLayout stale{};
        for (auto& r : stale) r.q_x = 100, r.q_y = 100, r.q_w = 900, r.q_h = 500;
        SYA_DefaultLayout(2, w, 6, stale, kSyaMaxWindows, true, 2);
        for (uint32_t k = 0; k < w; ++k) EXPECT_EQ(stale[k], clean[k]) << w << " windows, window " << k + 1;
    }
}

// ---------------------------------------------------------------------------------------------------
// Overlap checks

SYA_LAYOUT_TYPE Window(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    SYA_LAYOUT_TYPE r;
    r.q_x = x, r.q_y = y, r.q_w = w, r.q_h = h;
    return r;
}

TEST(SyaLayoutOverlaps, WindowsTwoToNAreCheckedPairwise) {
    struct Case {
        const char* name;
        std::vector<SYA_LAYOUT_TYPE> windows;
        std::vector<int> flagged;  // 1-based window numbers
    };
    const Case cases[] = {
        {"window 1 covering window 2 is exempt", {Window(0, 0, 1920, 1080), Window(100, 100, 400, 300)}, {}},
        {"windows 2 and 3 sharing one column",
         {Window(0, 0, 32, 32), Window(0, 100, 100, 100), Window(99, 100, 100, 100)},
         {2, 3}},
        {"windows 2 and 3 touching without sharing a pixel",
         {Window(0, 0, 32, 32), Window(0, 100, 100, 100), Window(100, 100, 100, 100)},
         {}},
        {"windows sharing only a corner pixel",
         {Window(0, 0, 32, 32), Window(0, 100, 100, 100), Window(99, 199, 50, 50)},
         {2, 3}},
        {"window 3 inside window 2",
         {Window(0, 0, 32, 32), Window(100, 100, 500, 500), Window(200, 200, 50, 50)},
         {2, 3}},
        {"windows crossing like a plus sign, no corner inside the other",
         {Window(0, 0, 32, 32), Window(100, 200, 400, 50), Window(250, 100, 50, 300)},
         {2, 3}},
        {"only the overlapping pair is flagged",
         {Window(0, 0, 32, 32), Window(0, 100, 100, 100), Window(500, 500, 100, 100),
          Window(50, 150, 100, 100)},
         {2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<bool, 16> flags;
        flags.fill(true);  // stale flags are cleared
        const bool any = SYA_FindOverlaps(flags, static_cast<uint32_t>(c.windows.size()), c.windows);
        std::array<bool, 16> want{};
        for (int k : c.flagged) want[k - 2] = true;
        EXPECT_EQ(flags, want);
        EXPECT_EQ(any, !c.flagged.empty());
    }
}

TEST(SyaLayoutOverlaps, OnlyTheFirstNWindowsTakePart) {
    const std::vector<SYA_LAYOUT_TYPE> records = {Window(0, 0, 32, 32), Window(0, 100, 100, 100),
                                                  Window(300, 100, 100, 100), Window(0, 100, 100, 100)};
    std::array<bool, 16> flags{};
    EXPECT_FALSE(SYA_FindOverlaps(flags, 3, records));
    EXPECT_TRUE(SYA_FindOverlaps(flags, 4, records));
    // A window count past the records handed in compares what is there.
    EXPECT_TRUE(SYA_FindOverlaps(flags, 16, records));
    EXPECT_TRUE(flags[0] && flags[2] && !flags[1]);
}

SYA_LAYOUT_TYPE Texts(uint32_t umd_x, uint32_t umd_y, uint8_t umd_s, uint32_t fs_x, uint32_t fs_y,
                      uint8_t fs_s) {
    SYA_LAYOUT_TYPE r;
    r.umd_x = umd_x, r.umd_y = umd_y, r.umd_s = umd_s, r.fs_x = fs_x, r.fs_y = fs_y, r.fs_s = fs_s;
    return r;
}

TEST(SyaLayoutOverlaps, TextBoxesOfAllWindowsAreCheckedPairwise) {
    struct Case {
        const char* name;
        std::vector<SYA_LAYOUT_TYPE> windows;
        std::vector<int> flagged;  // box indices: 2(k-1) the UMD, 2(k-1)+1 the status of window k
    };
    const Case cases[] = {
        {"apart", {Texts(0, 0, 0, 0, 100, 0), Texts(500, 0, 0, 500, 100, 0)}, {}},
        // UMD 1 spans 0..127 x 0..7; status 2 at (127, 7) shares its last pixel. Window 1 takes part.
        {"UMD of window 1 and status of window 2 share a corner pixel",
         {Texts(0, 0, 0, 0, 100, 0), Texts(500, 0, 0, 127, 7, 0)},
         {0, 3}},
        {"status box is 112 wide: a box at 112 clears it",
         {Texts(0, 100, 0, 0, 0, 0), Texts(112, 0, 0, 500, 100, 0)},
         {}},
        {"size code doubles the box", {Texts(0, 100, 0, 0, 0, 1), Texts(112, 0, 0, 500, 100, 0)}, {1, 2}},
        {"a window's own label and status line", {Texts(10, 10, 2, 20, 20, 0)}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<bool, 32> flags;
        flags.fill(true);
        const bool any = SYA_FindTextOverlaps(flags, static_cast<uint32_t>(c.windows.size()), c.windows);
        std::array<bool, 32> want{};
        for (int b : c.flagged) want[b] = true;
        EXPECT_EQ(flags, want);
        EXPECT_EQ(any, !c.flagged.empty());
    }
}

}  // namespace
}  // namespace vantrel
