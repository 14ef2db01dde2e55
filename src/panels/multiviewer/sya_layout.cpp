// Multiviewer window layouts: output rasters, the active picture rectangle of a window, the
// factory-default layouts and the overlap checks of the layout editor.
//
// The device's own layout arithmetic is single precision, and a pixel more or less in a default layout
// changes what lands in its flash. Every floating-point step below is therefore rounded to float on its
// own (through R()), so that no intermediate is kept in a wider register or fused with the next step.
#include "panels/multiviewer/sya_layout.h"

#include <algorithm>
#include <cmath>

#include "panels/multiviewer/sya_float.h"

namespace vantrel {
namespace {

constexpr std::array<SyaRaster, kSyaModes> kRasters{{{720, 480}, {720, 576}, {1280, 720}, {1920, 1080}}};

constexpr float kAspectWide = 16.0f / 9.0f;  // 1.7777778f
constexpr float kAspectSd = 4.0f / 3.0f;     // 1.3333334f

using sya_float::R;
using sya_float::TruncCount;
using sya_float::TruncPixel;

// ---------------------------------------------------------------------------------------------------
// Rectangles and the overlap test

using Box = SyaBox;

// 2^s for an overlay size code. The editor offers codes 0..2; larger codes from a damaged flash record
// are capped so the shift stays defined.
int64_t SizeFactor(uint8_t s) {
    return int64_t{1} << std::min<int>(s, 16);
}

Box UmdBox(const SYA_LAYOUT_TYPE& r) {
    return {r.umd_x, r.umd_y, 128 * SizeFactor(r.umd_s), 8 * SizeFactor(r.umd_s)};
}
Box StatusBox(const SYA_LAYOUT_TYPE& r) {
    return {r.fs_x, r.fs_y, 112 * SizeFactor(r.fs_s), 8 * SizeFactor(r.fs_s)};
}

template <typename BoxOf>
bool OverlapsAnyBefore(std::span<const SYA_LAYOUT_TYPE> records, size_t k, BoxOf box_of) {
    const Box mine = box_of(records[k]);
    for (size_t j = 0; j < k; ++j)
        if (SYA_BoxesOverlap(mine, box_of(records[j]))) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------------
// Default arrangements
//
// Along each axis a window lies on a grid of tracks. A grid divides the area (less `gaps` gaps of Z
// pixels) into `div` equal cells and lays out its tracks, each `sizes[i]` cells long, with one gap
// between neighbouring tracks. A window covers tracks first..last of its column grid and of its row grid,
// including the gaps between them. Most arrangements use uniform grids (n tracks of one cell, n - 1
// gaps); a few have a double-size track.

struct Grid {
    uint8_t div;
    uint8_t gaps;
    std::array<uint8_t, 6> sizes;
};

enum GridId : uint8_t { G1, G2, G3, G4, G6, kThirds, kQuarters, kRowThirds, kRowQuarters };

constexpr std::array<Grid, 9> kGrids{{
    {1, 0, {1}},
    {2, 1, {1, 1}},
    {3, 2, {1, 1, 1}},
    {4, 3, {1, 1, 1, 1}},
    {6, 5, {1, 1, 1, 1, 1, 1}},
    {3, 2, {2, 1}},     // 3 windows: a column two cells wide beside one cell wide, cells of (A - 2Z) / 3
    {4, 2, {1, 2, 1}},  // 5 windows: a double column between two single ones, cells of (A - 2Z) / 4
    {3, 1, {2, 1}},     // 6 windows: a double row above a single row, cells of (A - Z) / 3
    {4, 2, {2, 1, 1}},  // 10 windows: a double row above two single rows, cells of (A - 2Z) / 4
}};

enum Fill : uint8_t { kOneWindow, kEachCell };

// A rectangle of tracks. kOneWindow: one window spanning all of it. kEachCell: one window per cell, in
// reading order.
struct Piece {
    GridId cols;
    uint8_t c0, c1;
    GridId rows;
    uint8_t r0, r1;
    Fill fill;
};

constexpr Piece kW1[] = {{G1, 0, 0, G1, 0, 0, kEachCell}};
constexpr Piece kW2[] = {{G2, 0, 1, G1, 0, 0, kEachCell}};
constexpr Piece kW3[] = {{kThirds, 0, 0, G1, 0, 0, kOneWindow}, {kThirds, 1, 1, G2, 0, 1, kEachCell}};
constexpr Piece kW4[] = {{G2, 0, 1, G2, 0, 1, kEachCell}};
constexpr Piece kW5[] = {{kQuarters, 1, 1, G1, 0, 0, kOneWindow},
                         {kQuarters, 0, 0, G2, 0, 0, kOneWindow},
                         {kQuarters, 2, 2, G2, 0, 0, kOneWindow},
                         {kQuarters, 0, 0, G2, 1, 1, kOneWindow},
                         {kQuarters, 2, 2, G2, 1, 1, kOneWindow}};
constexpr Piece kW6[] = {{G2, 0, 1, kRowThirds, 0, 0, kEachCell}, {G4, 0, 3, kRowThirds, 1, 1, kEachCell}};
constexpr Piece kW7[] = {{G3, 0, 2, G2, 0, 0, kEachCell}, {G4, 0, 3, G2, 1, 1, kEachCell}};
constexpr Piece kW8[] = {{G4, 0, 3, G2, 0, 1, kEachCell}};
constexpr Piece kW9[] = {{G3, 0, 2, G3, 0, 2, kEachCell}};
constexpr Piece kW10[] = {{G2, 0, 1, kRowQuarters, 0, 0, kEachCell},
                          {G4, 0, 3, kRowQuarters, 1, 2, kEachCell}};
constexpr Piece kW11[] = {{G3, 0, 2, G3, 0, 0, kEachCell}, {G4, 0, 3, G3, 1, 2, kEachCell}};
constexpr Piece kW12[] = {{G4, 0, 3, G3, 0, 2, kEachCell}};
constexpr Piece kW13[] = {{G4, 1, 2, G4, 0, 1, kOneWindow}, {G4, 0, 0, G4, 0, 0, kOneWindow},
                          {G4, 3, 3, G4, 0, 0, kOneWindow}, {G4, 0, 0, G4, 1, 1, kOneWindow},
                          {G4, 3, 3, G4, 1, 1, kOneWindow}, {G4, 0, 3, G4, 2, 3, kEachCell}};
constexpr Piece kW14[] = {{G6, 0, 2, G6, 0, 2, kOneWindow}, {G6, 3, 5, G6, 0, 2, kOneWindow},
                          {G6, 0, 1, G6, 3, 4, kOneWindow}, {G6, 4, 5, G6, 3, 4, kOneWindow},
                          {G6, 2, 3, G6, 3, 4, kEachCell},  {G6, 0, 5, G6, 5, 5, kEachCell}};
constexpr Piece kW15[] = {
    {G6, 0, 1, G6, 0, 1, kOneWindow}, {G6, 2, 3, G6, 0, 1, kOneWindow}, {G6, 4, 5, G6, 0, 1, kOneWindow},
    {G6, 0, 1, G6, 2, 3, kOneWindow}, {G6, 2, 3, G6, 2, 3, kOneWindow}, {G6, 4, 5, G6, 2, 3, kOneWindow},
    {G6, 2, 3, G6, 4, 5, kOneWindow}, {G6, 0, 1, G6, 4, 4, kEachCell},  {G6, 4, 5, G6, 4, 4, kEachCell},
    {G6, 0, 1, G6, 5, 5, kEachCell},  {G6, 4, 5, G6, 5, 5, kEachCell}};
constexpr Piece kW16[] = {{G4, 0, 3, G4, 0, 3, kEachCell}};

constexpr std::array<std::span<const Piece>, kSyaMaxWindows + 1> kArrangements{
    {{}, kW1, kW2, kW3, kW4, kW5, kW6, kW7, kW8, kW9, kW10, kW11, kW12, kW13, kW14, kW15, kW16}};

constexpr uint32_t WindowsOf(std::span<const Piece> pieces) {
    uint32_t n = 0;
    for (const Piece& p : pieces)
        n += p.fill == kOneWindow ? 1u : uint32_t(p.c1 - p.c0 + 1) * (p.r1 - p.r0 + 1);
    return n;
}

constexpr bool EveryArrangementHasItsCount() {
    for (uint32_t w = 1; w <= kSyaMaxWindows; ++w)
        if (WindowsOf(kArrangements[w]) != w) return false;
    return true;
}
static_assert(EveryArrangementHasItsCount(), "an arrangement places the wrong number of windows");

// One axis of the area a layout fills.
struct Axis {
    float origin;  // left column or top line
    float area;    // AW or AH
    float gap;     // Z
};

struct Extent {
    uint32_t pos, len;
};

// A window starting at `start` whose last cell starts at `last_start` and is `cell` long:
// pos = trunc(start), len = trunc((last_start + cell - 1) - start + 1).
Extent PlaceCells(float start, float last_start, float cell) {
    const float end = R(R(last_start + cell) - 1.0f);
    return {TruncPixel(start), TruncPixel(R(R(end - start) + 1.0f))};
}

float CellOf(const Grid& g, const Axis& a) {
    return R(R(a.area - R(float(g.gaps) * a.gap)) / float(g.div));
}

// Start of track i: origin + (cells before it) * cell + i * Z.
float TrackStart(const Grid& g, uint32_t i, float cell, const Axis& a) {
    uint32_t cells = 0;
    for (uint32_t t = 0; t < i; ++t) cells += g.sizes[t];
    return R(R(a.origin + R(float(cells) * cell)) + R(float(i) * a.gap));
}

Extent PlaceTracks(GridId id, uint32_t first, uint32_t last, const Axis& a) {
    const Grid& g = kGrids[id];
    const float cell = CellOf(g, a);
    return PlaceCells(TrackStart(g, first, cell, a), TrackStart(g, last, cell, a),
                      R(float(g.sizes[last]) * cell));
}

void SetGeometry(SYA_LAYOUT_TYPE& r, Extent x, Extent y) {
    r.q_x = x.pos;
    r.q_w = x.len;
    r.q_y = y.pos;
    r.q_h = y.len;
}

void PlaceArrangement(uint32_t windows, const Axis& ax, const Axis& ay, std::span<SYA_LAYOUT_TYPE> out) {
    size_t k = 0;
    auto put = [&](Extent x, Extent y) {
        if (k < out.size()) SetGeometry(out[k], x, y);
        ++k;
    };
    for (const Piece& p : kArrangements[windows]) {
        if (p.fill == kOneWindow) {
            put(PlaceTracks(p.cols, p.c0, p.c1, ax), PlaceTracks(p.rows, p.r0, p.r1, ay));
            continue;
        }
        for (uint32_t r = p.r0; r <= p.r1; ++r)
            for (uint32_t c = p.c0; c <= p.c1; ++c)
                put(PlaceTracks(p.cols, c, c, ax), PlaceTracks(p.rows, r, r, ay));
    }
}

// Layouts 31 and 32: w equal strips along one axis, each the full length of the other. Positions are
// running sums of area / w.
void PlaceStrips(uint32_t windows, bool stacked, const Axis& ax, const Axis& ay,
                 std::span<SYA_LAYOUT_TYPE> out) {
    const Axis& along = stacked ? ay : ax;
    const Axis& across = stacked ? ax : ay;
    const float step = R(along.area / float(windows));
    const Extent full = PlaceCells(across.origin, across.origin, across.area);
    float pos = along.origin;
    for (uint32_t i = 0; i < windows && i < out.size(); ++i) {
        const Extent strip = PlaceCells(pos, pos, step);
        if (stacked)
            SetGeometry(out[i], full, strip);
        else
            SetGeometry(out[i], strip, full);
        pos = R(pos + step);
    }
}

// ---------------------------------------------------------------------------------------------------
// Overlays of a default window (all unsigned 32-bit arithmetic, as the record's fields)

void PlaceOverlays(std::span<SYA_LAYOUT_TYPE> records, size_t k, uint32_t aw, uint32_t raster_h, float P) {
    SYA_LAYOUT_TYPE& r = records[k];
    const uint32_t x = r.q_x, y = r.q_y, w = r.q_w, h = r.q_h;
    const uint32_t base = y + (19 * h) / 20;

    // UMD label near the bottom, centred; larger on large windows. A window narrower than the label
    // keeps it at its left edge, pulled back inside the area.
    if (w > 768 && h / 10 > 32) {
        r.umd_s = 2;
        r.umd_x = x + (w - 512) / 2;
        r.umd_y = base - 32;
    } else if (w > 384 && h / 10 > 16) {
        r.umd_s = 1;
        r.umd_x = x + (w - 256) / 2;
        r.umd_y = base - 16;
    } else {
        r.umd_s = 0;
        r.umd_y = base - 8;
        if (w >= 128) {
            r.umd_x = x + (w - 128) / 2;
        } else {
            r.umd_x = x;
            if (x + 128 > aw) r.umd_x = aw - 128;
        }
    }
    r.tally_y = r.umd_y;
    // Lift the label until it clears every earlier window's label. This ends: each earlier label blocks
    // only the few positions within its own height of it.
    while (OverlapsAnyBefore(records, k, UmdBox)) --r.umd_y;

    // Format status near the top; lowered until it clears every earlier window's status line.
    if (w > 111) {
        r.fs_x = x + w / 20;
    } else {
        r.fs_x = x;
        if (x + 112 > aw) r.fs_x = aw - 112;
    }
    r.fs_y = y + h / 20;
    r.fs_s = r.umd_s;
    while (OverlapsAnyBefore(records, k, StatusBox)) ++r.fs_y;

    r.tally_x = x + w / 20;
    r.tally_s = static_cast<uint8_t>(8 * (1u << r.umd_s) - 1);

    // Audio meters: a pair at the window's left and right edges; bars widen with the window. A window too
    // narrow for both puts them side by side from its left edge, pulled back inside the area.
    r.am_x1 = x + w / 20;
    r.am_x2 = x + (19 * w) / 20 - 1;
    uint32_t n = w < 200 ? 1 : w < 720 ? 4 : (w / 10 - 38) / 8;
    n = std::clamp<uint32_t>(n, 1, 32);  // bar width 1..32; only windows wider than any raster pass 32
    r.am_thickness = static_cast<uint8_t>(n - 1);
    const uint32_t m = 8 * n + 38;
    if (r.am_x2 < r.am_x1 + 2 * m - 1) {
        uint32_t e = x + 2 * m - 1;
        if (e >= aw) e = aw - 1;
        r.am_x1 = e - 2 * m + 1;
        r.am_x2 = e;
    }

    // Meter height: the multiple of 50 within 80 % of the picture height, 50..800.
    const float ah = SYA_ActiveRect(w, h, r.hd_in_aspect, P, r.b_w, r.b_h).height;
    const int64_t t = TruncCount(R(0.8f * ah));
    const uint32_t L = static_cast<uint32_t>(std::clamp<int64_t>(50 * (t / 50), 50, 800));
    r.am_length = static_cast<uint8_t>(L / 50 - 1);
    // A window lower than the meter cannot hold it centred. The meter then starts at the window's top
    // line rather than at a position wrapped below zero, raised just enough to stay on the raster (the
    // editor's meter Y range ends at H - L) when the window sits at the raster's bottom.
    r.am_y1 = L > h ? std::min(y, raster_h - L) : y + (h - L) / 2;
}

}  // namespace

SyaRaster SYA_Raster(uint32_t mode) {
    return mode < kSyaModes ? kRasters[mode] : SyaRaster{};
}

float SYA_OutputAspect(uint32_t mode, bool sd43) {
    return (mode <= 1 && sd43) ? kAspectSd : kAspectWide;
}

// Modes outside 0..3 have no raster and give 0, which SYA_ActiveRect treats as "no aspect to keep".
float SYA_PixelAspect(uint32_t mode, bool sd43) {
    const SyaRaster raster = SYA_Raster(mode);
    if (raster.H == 0) return 0.0f;
    return R(SYA_OutputAspect(mode, sd43) / R(float(raster.W) / float(raster.H)));
}

SyaActiveRect SYA_ActiveRect(uint32_t width, uint32_t height, uint8_t aspect, float P, uint32_t b_w,
                             uint32_t b_h) {
    SyaActiveRect out;
    const float x0 = float(b_w), y0 = float(b_h);
    const float iw = float(int64_t{width} - 2 * int64_t{b_w});
    const float ih = float(int64_t{height} - 2 * int64_t{b_h});

    // Fill: codes other than 16:9 and 4:3, and any pixel aspect that is no positive number (there is
    // then no shape to keep).
    if ((aspect != 0 && aspect != 2) || !(P > 0.0f) || !std::isfinite(P)) {
        out = {x0, y0, iw, ih, 3};
        return out;
    }
    const float A = aspect == 0 ? kAspectWide : kAspectSd;
    const float need = R(ih * A);  // display width the picture needs at full height
    const float have = R(iw * P);  // display width the window offers
    if (need >= have) {
        // Full inner width; letterbox unless the shapes agree exactly.
        out.height = R(have / A);
        out.top = R(y0 + R(R(ih - out.height) / 2.0f));
        out.left = x0;
        out.width = R(have / P);
        out.result = need == have ? 0 : 2;
    } else {
        // Full inner height; pillarbox.
        out.width = R(need / P);
        out.left = R(x0 + R(R(R(have - need) / 2.0f) / P));
        out.top = y0;
        out.height = ih;
        out.result = 1;
    }
    return out;
}

void SYA_DefaultLayout(uint32_t mode, uint32_t windows, uint32_t layout, std::span<SYA_LAYOUT_TYPE> records,
                       uint32_t count, bool sd43, uint32_t gap) {
    // Nothing is defined for other modes, window counts or layout numbers; the records stay as they are.
    if (mode >= kSyaModes || windows < 1 || windows > kSyaMaxWindows || layout >= kSyaLayoutsPerMode) return;
    const size_t filled = std::min<size_t>(count, records.size());

    // 1. Raster and pixel aspect.
    const SyaRaster raster = SYA_Raster(mode);
    const float P = SYA_PixelAspect(mode, sd43);

    // 2. Gap (layouts 5..8) and area (a 5 % margin for layouts 3, 4, 7, 8).
    const uint32_t l = layout;
    const float Z = (l >= 4 && l <= 7) ? float(gap) : 0.0f;
    const bool margin = l == 2 || l == 3 || l == 6 || l == 7;
    const float W = float(raster.W), H = float(raster.H);
    const Axis ax{margin ? R(0.05f * W) : 0.0f, margin ? R(0.9f * W) : W, Z};
    const Axis ay{margin ? R(0.05f * H) : 0.0f, margin ? R(0.9f * H) : H, Z};

    // 3. Aspects and borders.
    const uint8_t hd_aspect = l <= 13 ? 0 : 1;
    const uint8_t sd_aspect = l <= 13 ? 2 : 1;
    const uint32_t border = (l == 1 || l == 3 || l == 5 || l == 7) ? 4 : 0;
    for (size_t k = 0; k < filled; ++k) {
        records[k].hd_in_aspect = hd_aspect;
        records[k].sd_in_aspect = sd_aspect;
        records[k].b_w = border;
        records[k].b_h = border;
    }

    // 4. Geometry of the first `windows` records.
    if (l == 30)
        PlaceStrips(windows, true, ax, ay, records);
    else if (l == 31)
        PlaceStrips(windows, false, ax, ay, records);
    else
        PlaceArrangement(windows, ax, ay, records);

    // 5. Overlays, each record against those before it.
    const uint32_t aw = TruncPixel(ax.area);
    for (size_t k = 0; k < filled; ++k) PlaceOverlays(records, k, aw, raster.H, P);
}

bool SYA_BoxesOverlap(const SyaBox& a, const SyaBox& b) {
    return a.x <= b.x + b.w - 1 && b.x <= a.x + a.w - 1 && a.y <= b.y + b.h - 1 && b.y <= a.y + a.h - 1;
}

SyaBox SYA_WindowBox(const SYA_LAYOUT_TYPE& r) {
    return {r.q_x, r.q_y, r.q_w, r.q_h};
}

bool SYA_FindOverlaps(std::span<bool> flags, uint32_t windows, std::span<const SYA_LAYOUT_TYPE> records) {
    std::fill(flags.begin(), flags.end(), false);
    // Window k (1-based, k >= 2) reports in flags[k - 2]; window 1 takes no part.
    const size_t n = std::min<size_t>({windows, records.size(), flags.size() + 1});
    bool any = false;
    for (size_t i = 1; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (SYA_BoxesOverlap(SYA_WindowBox(records[i]), SYA_WindowBox(records[j]))) {
                flags[i - 1] = flags[j - 1] = true;
                any = true;
            }
    return any;
}

bool SYA_FindTextOverlaps(std::span<bool> flags, uint32_t windows, std::span<const SYA_LAYOUT_TYPE> records) {
    std::fill(flags.begin(), flags.end(), false);
    // Box 2k is window k's UMD label, box 2k + 1 its status line (k 0-based).
    const size_t n = std::min<size_t>({windows, records.size(), flags.size() / 2});
    auto box = [&](size_t b) { return b % 2 == 0 ? UmdBox(records[b / 2]) : StatusBox(records[b / 2]); };
    bool any = false;
    for (size_t a = 0; a < 2 * n; ++a)
        for (size_t b = a + 1; b < 2 * n; ++b)
            if (SYA_BoxesOverlap(box(a), box(b))) {
                flags[a] = flags[b] = true;
                any = true;
            }
    return any;
}

std::vector<SyaOverlap> SYA_Overlaps(uint32_t windows, std::span<const SYA_LAYOUT_TYPE> records) {
    using B = SyaOverlap::Box;
    std::vector<SyaOverlap> pairs;
    const size_t n = std::min<size_t>({windows, records.size(), size_t(kSyaMaxWindows)});
    for (size_t i = 1; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (SYA_BoxesOverlap(SYA_WindowBox(records[i]), SYA_WindowBox(records[j])))
                pairs.push_back({B::Window, uint32_t(i + 1), B::Window, uint32_t(j + 1)});
    auto box = [&](size_t b) { return b % 2 == 0 ? UmdBox(records[b / 2]) : StatusBox(records[b / 2]); };
    auto kind = [](size_t b) { return b % 2 == 0 ? B::Umd : B::Status; };
    for (size_t a = 0; a < 2 * n; ++a)
        for (size_t b = a + 1; b < 2 * n; ++b)
            if (SYA_BoxesOverlap(box(a), box(b))) pairs.push_back({kind(a), uint32_t(a / 2 + 1), kind(b), uint32_t(b / 2 + 1)});
    return pairs;
}

}  // namespace vantrel
