// Layout files (".mvl"): every layout of a multiviewer as text, to copy layouts between units or keep
// them. Pure computation on text and on the image of a unit's layout area; reading and writing the file
// and the unit is the caller's.
//
// The text is UTF-8 with a byte-order mark, lines ended by CR LF:
//   KALVORINE DESIGN MULTI-VIEWER LAYOUT
//   VERSION 1 0 0
//   MODE m            (m = 0..3)
//   WINDOWS w         (w = 1..number of windows of the unit)
//   LAYOUT l          (l = 0..31), then for each of the w windows eight lines:
//     q_x q_y q_w q_h / hd_in_aspect sd_in_aspect / b_w b_h / umd_x umd_y umd_s / fs_x fs_y fs_s /
//     tally_x tally_y tally_s / am_x1 am_x2 am_y1 am_thickness am_length / tc_x tc_y tc_s
// A word is a run of letters, digits, "_" and "$"; anything else separates words. MODE and WINDOWS stay
// in force for the LAYOUT sections that follow; a section whose mode, window count or layout number is out
// of range is skipped with its data lines.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "panels/multiviewer/sya_layout.h"

namespace vantrel {

inline constexpr std::string_view kSyaLayoutFileHeader = "KALVORINE DESIGN MULTI-VIEWER LAYOUT";
inline constexpr std::string_view kSyaLayoutFileVersion = "VERSION 1 0 0";

// One layout of a file.
struct SyaLayoutSection {
    uint32_t mode = 0, windows = 0, layout = 0;
    std::vector<SYA_LAYOUT_TYPE> records;  // `windows` records
    bool operator==(const SyaLayoutSection&) const = default;
};

struct SyaLayoutFileResult {
    bool ok = false;
    std::string error;                       // the message for the user when !ok
    uint32_t error_line = 0;                 // 1-based line of the fault (0: the file as a whole)
    std::vector<SyaLayoutSection> sections;  // in file order (a later section replaces an earlier one)
    // The largest window count (1 to 16) a WINDOWS line of a valid mode names, whether the unit has
    // that many windows or not: the window count of the unit the file was saved from (0: none named).
    uint32_t windows_named = 0;
    // The file names every layout of every mode for each window count from 1 to windows_named, as
    // "S&ave Layouts" writes a unit's whole area (a hand-made file of a few layouts does not).
    bool complete = false;
};

// Parses the bytes of a layout file for a unit with `num_windows` windows. The byte-order mark is
// recognised (UTF-8, UTF-16 LE or BE; without one the text is taken as UTF-8). The file's syntax is
// checked as a whole before anything is returned: a wrong header or version, a data line with too few
// words or a word that is not a decimal number of at most 32 bits, a keyword without its number, or a
// file that ends inside a layout refuses the file (ok false, no sections). Values are not judged
// against the raster: each is kept as the unit's record keeps it (the low bits its field holds, the
// window's end column and line as stored), so that a unit's own layouts load back as they were.
SyaLayoutFileResult ParseLayoutFile(std::string_view text, uint32_t num_windows = kSyaMaxWindows);

// The file text of a unit with `num_windows` windows from the image of its whole layout area
// (SYA_LayoutAreaSize(num_windows) bytes): byte-order mark, header, version and every layout of every
// mode and window count, records unpacked as a layout read returns them.
std::string SYA_LayoutFileText(std::span<const uint8_t> area, uint32_t num_windows);

// Packs the sections (with freshly computed scaler parameters) into the image of the layout area, over
// the layouts they name; the other layouts of the image stay as they are. Sections that the area does
// not hold are left out.
void SYA_ApplyLayoutSections(std::span<const SyaLayoutSection> sections, std::span<uint8_t> area,
                             uint32_t num_windows, bool sd43);

}  // namespace vantrel
