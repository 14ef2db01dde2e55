// The layout editor's arithmetic, without widgets: the four fit routines that keep an edited layout
// inside the output raster, the ranges the editor's bars offer for a window, and the preview drawing as
// a list of elements (rectangles and texts in preview pixels, with their colours).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "panels/multiviewer/sya_layout.h"

namespace vantrel {

// --- fit routines ---
// Each takes the first `windows` records of `fresh` (the layout as the controls now hold it) and pulls
// what the edit pushed out of the raster of `mode` back in; `current` is the layout before the edit.
// They always return true.
//
// Windows: a window past the right (bottom) edge is moved back when its width (height) is unchanged,
// otherwise shortened; a window narrower than its borders plus 32 is widened (and moved back in); the
// borders shrink to at most (width - 32) / 2.
bool SYA_FitWindows(uint32_t mode, uint32_t windows, std::span<SYA_LAYOUT_TYPE> fresh,
                    std::span<const SYA_LAYOUT_TYPE> current);
// UMD and status boxes moved back inside (the status box taken 128 * 2^s wide here).
bool SYA_FitText(uint32_t mode, uint32_t windows, std::span<SYA_LAYOUT_TYPE> fresh,
                 std::span<const SYA_LAYOUT_TYPE> current);
// Tally box (4n x n) moved back inside.
bool SYA_FitTallies(uint32_t mode, uint32_t windows, std::span<SYA_LAYOUT_TYPE> fresh,
                    std::span<const SYA_LAYOUT_TYPE> current);
// Meter height limited to what the raster holds; the right meter pushed off the left one; both moved
// back inside.
bool SYA_FitMeters(uint32_t mode, uint32_t windows, std::span<SYA_LAYOUT_TYPE> fresh,
                   std::span<const SYA_LAYOUT_TYPE> current);

// Widest meter-height code the raster of `mode` holds (8, 10, 13, 15).
uint8_t SYA_MaxMeterLength(uint32_t mode);

// Width of one meter of a record: 8 * (am_thickness + 1) + 38; and its height 50 * (am_length + 1).
uint32_t SYA_MeterWidth(const SYA_LAYOUT_TYPE& r);
uint32_t SYA_MeterHeight(const SYA_LAYOUT_TYPE& r);

// --- ranges of a window's bars ---
struct SyaRange {
    int64_t min = 0, max = 0;
};
struct SyaEditRanges {
    SyaRange x, y, w, h, bw, bh;
    SyaRange umd_x, umd_y, fs_x, fs_y, tally_x, tally_y;
    SyaRange am_x1, am_x2, am_y;
};
// The ranges shown for record `r` in the raster of `mode`. A maximum that would fall below its minimum
// (a record already outside the raster) is raised to the minimum.
SyaEditRanges SYA_EditRanges(uint32_t mode, const SYA_LAYOUT_TYPE& r);

// --- preview ---
// The editor's sub-tabs, in order.
enum class SyaSubTab : uint8_t { Windows, Aspects, UMDs, Status, Tallies, Meters };

constexpr float kSyaPreviewHeight = 162;
constexpr float kSyaPreviewWide = 288;  // 16:9 output
constexpr float kSyaPreviewSd = 216;    // 4:3 output
// Width of the preview: 288 in modes 2 and 3 or when "16:9" is the default SD output aspect, else 216
// (placed 36 pixels further right so its centre stays).
float SYA_PreviewWidth(uint32_t mode, bool sd_out_169);

// ARGB colours of the preview. The preview is drawn on kPreviewBackground; the window numbers (text)
// keep a contrast of at least 4.5:1 to it, so they are lighter than the outlines of the same window:
// window 1 magenta, the others a light blue (the picture outline of those windows too, which pure blue
// leaves all but invisible on the dark ground), overlapping ones a light red.
namespace sya_colour {
constexpr uint32_t kPreviewBackground = 0xFF23262B;
constexpr uint32_t kNumberBlue = 0xFF80A0FF;
constexpr uint32_t kNumberRed = 0xFFFF6060;
constexpr uint32_t kDeepPink = 0xFFFF1493;
constexpr uint32_t kRoyalBlue = 0xFF4169E1;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kMagenta = 0xFFFF00FF;
constexpr uint32_t kLightPink = 0xFFFFB6C1;
constexpr uint32_t kLightBlue = 0xFFADD8E6;
}  // namespace sya_colour

struct SyaPreviewElement {
    enum class Kind : uint8_t { Outline, Fill, Text };
    enum class What : uint8_t { Window, Picture, Number, Umd, Status, Tally, MeterLeft, MeterRight };
    Kind kind;
    What what;
    int window;            // 0-based
    float x0, y0, x1, y1;  // preview pixels: first and last column and line (text: its box)
    uint32_t colour;       // ARGB
    std::string text;      // Text only: "3 PB"
};

struct SyaPreviewOptions {
    float width = kSyaPreviewWide;  // preview size in pixels
    float height = kSyaPreviewHeight;
    bool show_border = true;
    bool show_aspect = true;
    bool show_sd_aspect = false;  // "Show Input Aspect": false = HD, true = SD
    bool sd_out_169 = false;      // "Default SD Output Aspect" is "16:9"
    SyaSubTab sub_tab = SyaSubTab::Windows;
};

// What the preview draws for the first `windows` records in the raster of `mode`: window outlines,
// active pictures with their numbers, and the overlay boxes of the sub-tab, in drawing order. An element
// whose scaled corners do not all lie inside the preview is left out. `window_overlap[k - 2]` flags
// window k (k >= 2), `text_overlap[2k]` / `[2k + 1]` the UMD / status box of 0-based window k.
std::vector<SyaPreviewElement> SYA_PreviewElements(uint32_t mode, uint32_t windows,
                                                   std::span<const SYA_LAYOUT_TYPE> records,
                                                   std::span<const bool> window_overlap,
                                                   std::span<const bool> text_overlap,
                                                   const SyaPreviewOptions& options);

// The line under the editor's buttons when "Write" is off because boxes overlap: which windows, UMDs
// and status lines (the first three pairs, then how many more); empty without overlaps.
std::string SYA_OverlapNote(std::span<const SyaOverlap> pairs);

// The line of an editor whose layout the unit does not store (its records read erased).
inline constexpr std::string_view kSyaNoLayoutsNote =
    "no layouts stored: Default or Reset All writes the factory layouts";

}  // namespace vantrel
