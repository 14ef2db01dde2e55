// Multiviewer window layouts: the layout record, the active picture rectangle of a window and the
// factory-default layouts. Pure computation, no user interface toolkit and no device access.
//
// A layout places up to 16 windows on the output raster of one output mode; every window carries a
// border, an aspect treatment for HD and SD inputs and four overlays (UMD label, format-status line,
// tally box, a pair of audio meters). Positions and sizes are pixels of the output raster, origin at
// the top left.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace vantrel {

// One window of a layout.
struct SYA_LAYOUT_TYPE {
    uint32_t q_x = 0, q_y = 0;  // left column and top line of the window
    uint32_t q_w = 0, q_h = 0;  // width and height, at least 32 each
    uint8_t hd_in_aspect = 0;   // HD inputs: 0 = 16:9, 1 = fill
    uint8_t sd_in_aspect = 0;   // SD inputs: 0 = 16:9, 1 = fill, 2 = 4:3
    uint32_t b_w = 0, b_h = 0;  // border width (left and right) and height (top and bottom)
    uint32_t umd_x = 0, umd_y = 0;
    uint8_t umd_s = 0;  // UMD size code 0..2: box 128 * 2^s wide, 8 * 2^s high
    uint32_t fs_x = 0, fs_y = 0;
    uint8_t fs_s = 0;  // status size code: box 112 * 2^s wide, 8 * 2^s high
    uint32_t tally_x = 0, tally_y = 0;
    uint8_t tally_s = 0;  // tally size - 1 (size n = 1..64): box 4n wide, n high
    uint32_t tc_x = 0, tc_y = 0;
    uint8_t tc_s = 0;       // one further overlay without editor controls
    uint32_t am_x1 = 0;     // left column of the left-hand audio meter
    uint32_t am_x2 = 0;     // right column of the right-hand audio meter
    uint32_t am_y1 = 0;     // top line of both meters
    uint8_t am_thickness = 0;  // bar width - 1; each meter is 8 * (am_thickness + 1) + 38 wide
    uint8_t am_length = 0;     // meter height code 0..15; each meter is 50 * (am_length + 1) high

    bool operator==(const SYA_LAYOUT_TYPE&) const = default;
};

constexpr int kSyaMaxWindows = 16;
constexpr int kSyaModes = 4;
constexpr int kSyaLayoutsPerMode = 32;

using SyaLayout = std::array<SYA_LAYOUT_TYPE, kSyaMaxWindows>;

// Output raster of mode 0..3: 720x480, 720x576, 1280x720, 1920x1080. Modes outside 0..3 give 0 x 0.
struct SyaRaster {
    uint32_t W = 0, H = 0;
};
SyaRaster SYA_Raster(uint32_t mode);

// Output picture aspect of a mode: 4/3 in modes 0 and 1 when `sd43`, 16/9 otherwise, as single
// precision; and the pixel aspect P = A / (W / H).
float SYA_OutputAspect(uint32_t mode, bool sd43);
float SYA_PixelAspect(uint32_t mode, bool sd43);

// Active picture rectangle of a window `width` x `height` with borders b_w, b_h for an input aspect
// code (0 = 16:9, 1 = fill, 2 = 4:3; other codes fill) at pixel aspect P, relative to the window's top
// left. Single precision throughout.
struct SyaActiveRect {
    float left = 0, top = 0, width = 0, height = 0;
    int result = 0;  // 0 exact fit, 1 pillarbox, 2 letterbox, 3 fill
};
SyaActiveRect SYA_ActiveRect(uint32_t width, uint32_t height, uint8_t aspect, float P, uint32_t b_w,
                             uint32_t b_h);

// Factory default of layout `layout` (0..31) with `windows` windows in output mode `mode`: fills the
// first `count` records (geometry of the first `windows`, aspects, borders and overlays of all
// `count`). `sd43`: "4:3" is the default SD output aspect; `gap`: the default gap size in pixels.
void SYA_DefaultLayout(uint32_t mode, uint32_t windows, uint32_t layout, std::span<SYA_LAYOUT_TYPE> records,
                       uint32_t count, bool sd43, uint32_t gap);

// A box in output-raster pixels; 64-bit so that right and bottom edges never wrap.
struct SyaBox {
    int64_t x = 0, y = 0, w = 0, h = 0;
    bool operator==(const SyaBox&) const = default;
};
// Two boxes overlap when they share at least one pixel; edges are part of a box. For the UMD and status
// boxes (whose sizes are nested: one is at least as large as the other in both directions) this is
// exactly the rule "a corner of one lies inside the other". For windows of arbitrary shape it also
// catches two windows that cross like a plus sign, where no corner of either lies in the other.
bool SYA_BoxesOverlap(const SyaBox& a, const SyaBox& b);
// A window's picture box.
SyaBox SYA_WindowBox(const SYA_LAYOUT_TYPE& r);

// Overlap checks of the layout editor: two boxes overlap when they share a pixel, edges included (for the
// text boxes, whose sizes nest, that is the corner rule; for windows it also catches two that cross
// without a corner of either inside the other). Windows: window 1 takes no part; flags[k - 2] is set
// for each window k (2..windows) that overlaps another. Texts: flags[2(k-1)] for the UMD box and
// flags[2(k-1)+1] for the status box of window k. Both return whether any flag was set; flags beyond
// the compared ones are cleared. Only as many windows as the records and flags hold are compared.
bool SYA_FindOverlaps(std::span<bool> flags, uint32_t windows, std::span<const SYA_LAYOUT_TYPE> records);
bool SYA_FindTextOverlaps(std::span<bool> flags, uint32_t windows, std::span<const SYA_LAYOUT_TYPE> records);

// The overlapping pairs both checks find, to name them: windows first (window 1 takes no part), then
// text boxes, each pair in the order of the checks. Windows are numbered from 1.
struct SyaOverlap {
    enum class Box { Window, Umd, Status };
    Box first_box;
    uint32_t first_window;
    Box second_box;
    uint32_t second_window;
    bool operator==(const SyaOverlap&) const = default;
};
std::vector<SyaOverlap> SYA_Overlaps(uint32_t windows, std::span<const SYA_LAYOUT_TYPE> records);

}  // namespace vantrel
