// Multiviewer layout store: flash addresses, the packed window record and the scaler parameters.
#include "panels/multiviewer/sya_layout_rom.h"

#include <algorithm>
#include <array>
#include <type_traits>

#include "panels/multiviewer/sya_float.h"

namespace vantrel {

// ---------------------------------------------------------------------------------------------------
// Addresses

namespace {

constexpr uint32_t kLayoutBlock = 16384;         // bytes per window of one window count's layouts
constexpr uint32_t kBeyondLastCount = 0x220000;  // base of any count outside 1..16

}  // namespace

uint32_t SYA_WindowsBase(uint32_t windows) {
    if (windows < 1 || windows > uint32_t(kSyaMaxWindows)) return kBeyondLastCount;
    return kLayoutBlock * windows * (windows - 1) / 2;
}

uint32_t SYA_LayoutAddress(uint32_t mode, uint32_t windows, uint32_t layout) {
    return SYA_WindowsBase(windows) + windows * kSyaRecordSize * (mode * kSyaLayoutsPerMode + layout);
}

uint32_t SYA_LayoutAreaSize(uint32_t num_windows) {
    // Counts past 16 have no layouts of their own: the area ends where the 16-window layouts end.
    return SYA_WindowsBase(std::min<uint32_t>(num_windows, kSyaMaxWindows) + 1);
}

// ---------------------------------------------------------------------------------------------------
// Bit packing

void SYA_SetBits(std::span<uint8_t> buffer, uint32_t record_offset, uint32_t value, uint32_t bit_offset,
                 uint32_t width) {
    width = std::min<uint32_t>(width, 32);
    uint64_t bit = uint64_t(record_offset) * 8 + bit_offset;
    uint64_t rest = value;  // 64 bits so that shifting out all 32 is defined
    while (width > 0) {
        const uint64_t byte = bit / 8;
        if (byte >= buffer.size()) return;
        const uint32_t shift = uint32_t(bit % 8);
        const uint32_t n = std::min<uint32_t>(8 - shift, width);
        const uint8_t mask = uint8_t(((1u << n) - 1) << shift);
        buffer[byte] = uint8_t((buffer[byte] & ~mask) | ((uint32_t(rest) << shift) & mask));
        rest >>= n;
        bit += n;
        width -= n;
    }
}

uint32_t SYA_GetBits(std::span<const uint8_t> buffer, uint32_t record_offset, uint32_t bit_offset,
                     uint32_t width) {
    width = std::min<uint32_t>(width, 32);
    uint64_t bit = uint64_t(record_offset) * 8 + bit_offset;
    uint64_t value = 0;
    uint32_t got = 0;
    while (got < width) {
        const uint64_t byte = bit / 8;
        if (byte >= buffer.size()) break;  // bits beyond the buffer read as 0
        const uint32_t shift = uint32_t(bit % 8);
        const uint32_t n = std::min<uint32_t>(8 - shift, width - got);
        value |= uint64_t((buffer[byte] >> shift) & ((1u << n) - 1)) << got;
        bit += n;
        got += n;
    }
    return uint32_t(value);
}

// ---------------------------------------------------------------------------------------------------
// The window record

namespace {

using Getter = uint32_t (*)(const SYA_LAYOUT_TYPE&, const SYA_SCALE_FACTOR_TYPE&);
using Setter = void (*)(SYA_LAYOUT_TYPE&, uint32_t);  // nullptr: a scaler field, never read back

struct Accessor {
    Getter get;
    Setter set;
};

template <auto Member>
constexpr Accessor Layout() {
    return {[](const SYA_LAYOUT_TYPE& l, const SYA_SCALE_FACTOR_TYPE&) -> uint32_t { return l.*Member; },
            [](SYA_LAYOUT_TYPE& l, uint32_t v) {
                l.*Member = static_cast<std::remove_cvref_t<decltype(l.*Member)>>(v);
            }};
}

template <auto Member>
constexpr Accessor Scaler() {
    return {[](const SYA_LAYOUT_TYPE&, const SYA_SCALE_FACTOR_TYPE& s) -> uint32_t { return s.*Member; },
            nullptr};
}

// The record keeps the last column and line of a window rather than its size. Reading back, an end
// before the start (erased or foreign flash) gives an empty window instead of a wrapped 4-billion size.
constexpr Accessor kEndX = {
    [](const SYA_LAYOUT_TYPE& l, const SYA_SCALE_FACTOR_TYPE&) -> uint32_t { return l.q_x + l.q_w - 1; },
    [](SYA_LAYOUT_TYPE& l, uint32_t end) { l.q_w = end + 1 >= l.q_x ? end + 1 - l.q_x : 0; }};
constexpr Accessor kEndY = {
    [](const SYA_LAYOUT_TYPE& l, const SYA_SCALE_FACTOR_TYPE&) -> uint32_t { return l.q_y + l.q_h - 1; },
    [](SYA_LAYOUT_TYPE& l, uint32_t end) { l.q_h = end + 1 >= l.q_y ? end + 1 - l.q_y : 0; }};

struct Widths {
    uint8_t four, general;
    constexpr Widths(int both) : four(uint8_t(both)), general(uint8_t(both)) {}
    constexpr Widths(int four_window, int general_variant)
        : four(uint8_t(four_window)), general(uint8_t(general_variant)) {}
};

constexpr int16_t kAbsent = -1;

struct RecordField {
    const char* name;
    Widths width;
    int16_t offset_four;     // bit offset in the 4-window variant, kAbsent when not stored there
    int16_t offset_general;  // bit offset in the general variant
    Accessor access;
};

using L = SYA_LAYOUT_TYPE;
using S = SYA_SCALE_FACTOR_TYPE;

// The window record, field by field. The 4-window models (whose FPGA doubles and triples pixels instead
// of running the polyphase up-scaler) keep no poly steps but a doubling flag and a tripling flag, and
// their line-buffer blocks are counted in 3-pixel units (last block size 7 bits) instead of 6 (6 bits).
// end x and end y come after q_x and q_y so that reading back finds the start already set.
// b_w and b_h are read back with all 11 bits: the editor allows borders up to (width - 32) / 2.
constexpr RecordField kRecordFields[] = {
    {"q_x", 11, 0, 0, Layout<&L::q_x>()},
    {"end x", 11, 11, 11, kEndX},
    {"q_y", 11, 22, 22, Layout<&L::q_y>()},
    {"end y", 11, 33, 33, kEndY},
    {"hd_in_aspect", 2, 44, 44, Layout<&L::hd_in_aspect>()},
    {"sd_in_aspect", 2, 46, 46, Layout<&L::sd_in_aspect>()},
    {"h_x_down_1280", 1, 48, 48, Scaler<&S::h_x_down_1280>()},
    {"h_x_down_1920", 1, 49, 49, Scaler<&S::h_x_down_1920>()},
    {"h_x_dc_miss_1280", 11, 50, 50, Scaler<&S::h_x_dc_miss_1280>()},
    {"h_x_dc_miss_1920", 11, 61, 61, Scaler<&S::h_x_dc_miss_1920>()},
    {"h_x_dc_clip_width_1280", 11, 72, 72, Scaler<&S::h_x_dc_clip_width_1280>()},
    {"h_x_dc_clip_width_1920", 11, 83, 83, Scaler<&S::h_x_dc_clip_width_1920>()},
    {"h_x_dc_roi_1280", 17, 94, 94, Scaler<&S::h_x_dc_roi_1280>()},
    {"h_x_dc_roi_1920", 17, 111, 111, Scaler<&S::h_x_dc_roi_1920>()},
    {"h_x_uc_poly_step_1280", 17, kAbsent, 128, Scaler<&S::h_x_uc_poly_step_1280>()},
    {"h_x_uc_poly_step_1920", 17, kAbsent, 145, Scaler<&S::h_x_uc_poly_step_1920>()},
    {"h_x_double_1280", 1, 128, kAbsent, Scaler<&S::h_x_double_1280>()},
    {"h_x_out_width", 11, 129, 162, Scaler<&S::h_x_out_width>()},
    {"h_y_down_720", 1, 140, 173, Scaler<&S::h_y_down_720>()},
    {"h_y_down_1080", 1, 141, 174, Scaler<&S::h_y_down_1080>()},
    {"h_y_dc_roi_720", 17, 142, 175, Scaler<&S::h_y_dc_roi_720>()},
    {"h_y_dc_roi_1080", 17, 159, 192, Scaler<&S::h_y_dc_roi_1080>()},
    {"h_y_out_height", 11, 176, 209, Scaler<&S::h_y_out_height>()},
    {"h_line_mult_720", 1, 187, 220, Scaler<&S::h_line_mult_720>()},
    {"h_blocks_per_line_1280", 3, 188, 221, Scaler<&S::h_blocks_per_line_1280>()},
    {"h_blocks_used_1280", 5, 191, 224, Scaler<&S::h_blocks_used_1280>()},
    {"h_last_block_size_1280", {7, 6}, 196, 229, Scaler<&S::h_last_block_size_1280>()},
    {"h_blocks_per_line_1920", 3, 203, 235, Scaler<&S::h_blocks_per_line_1920>()},
    {"h_blocks_used_1920", 5, 206, 238, Scaler<&S::h_blocks_used_1920>()},
    {"h_last_block_size_1920", {7, 6}, 211, 243, Scaler<&S::h_last_block_size_1920>()},
    {"h_xi_start", 11, 218, 249, Scaler<&S::h_xi_start>()},
    {"h_xi_last", 11, 229, 260, Scaler<&S::h_xi_last>()},
    {"h_yi_start", 11, 240, 271, Scaler<&S::h_yi_start>()},
    {"h_yi_last", 11, 251, 282, Scaler<&S::h_yi_last>()},
    {"s_x_down_720", 1, 262, 293, Scaler<&S::s_x_down_720>()},
    {"s_x_dc_miss_720", 11, 263, 294, Scaler<&S::s_x_dc_miss_720>()},
    {"s_x_dc_clip_width_720", 11, 274, 305, Scaler<&S::s_x_dc_clip_width_720>()},
    {"s_x_dc_roi_720", 17, 285, 316, Scaler<&S::s_x_dc_roi_720>()},
    {"s_x_uc_poly_step_720", 17, kAbsent, 333, Scaler<&S::s_x_uc_poly_step_720>()},
    {"s_x_double_720", 1, 302, kAbsent, Scaler<&S::s_x_double_720>()},
    {"s_x_triple_720", 1, 303, kAbsent, Scaler<&S::s_x_triple_720>()},
    {"s_x_out_width", 11, 304, 350, Scaler<&S::s_x_out_width>()},
    {"s_y_down_480", 1, 315, 361, Scaler<&S::s_y_down_480>()},
    {"s_y_down_576", 1, 316, 362, Scaler<&S::s_y_down_576>()},
    {"s_y_dc_roi_480", 17, 317, 363, Scaler<&S::s_y_dc_roi_480>()},
    {"s_y_dc_roi_576", 17, 334, 380, Scaler<&S::s_y_dc_roi_576>()},
    {"s_y_out_height", 11, 351, 397, Scaler<&S::s_y_out_height>()},
    {"s_line_mult_480", 4, 362, 408, Scaler<&S::s_line_mult_480>()},
    {"s_line_mult_576", 4, 366, 412, Scaler<&S::s_line_mult_576>()},
    {"s_blocks_per_line", 3, 370, 416, Scaler<&S::s_blocks_per_line>()},
    {"s_blocks_used", 5, 373, 419, Scaler<&S::s_blocks_used>()},
    {"s_last_block_size", {7, 6}, 378, 424, Scaler<&S::s_last_block_size>()},
    {"s_xi_start", 11, 385, 430, Scaler<&S::s_xi_start>()},
    {"s_xi_last", 11, 396, 441, Scaler<&S::s_xi_last>()},
    {"s_yi_start", 11, 407, 452, Scaler<&S::s_yi_start>()},
    {"s_yi_last", 11, 418, 463, Scaler<&S::s_yi_last>()},
    {"b_w", 11, 429, 474, Layout<&L::b_w>()},
    {"b_h", 11, 440, 485, Layout<&L::b_h>()},
    {"umd_x", 11, 451, 496, Layout<&L::umd_x>()},
    {"umd_y", 11, 462, 507, Layout<&L::umd_y>()},
    {"umd_s", 2, 473, 518, Layout<&L::umd_s>()},
    {"fs_x", 11, 475, 520, Layout<&L::fs_x>()},
    {"fs_y", 11, 486, 531, Layout<&L::fs_y>()},
    {"fs_s", 2, 497, 542, Layout<&L::fs_s>()},
    {"tally_x", 11, 499, 544, Layout<&L::tally_x>()},
    {"tally_y", 11, 510, 555, Layout<&L::tally_y>()},
    {"tally_s", 6, 521, 566, Layout<&L::tally_s>()},
    {"tc_x", 11, 527, 572, Layout<&L::tc_x>()},
    {"tc_y", 11, 538, 583, Layout<&L::tc_y>()},
    {"tc_s", 2, 549, 594, Layout<&L::tc_s>()},
    {"am_x1", 11, 551, 596, Layout<&L::am_x1>()},
    {"am_x2", 11, 562, 607, Layout<&L::am_x2>()},
    {"am_y1", 11, 573, 618, Layout<&L::am_y1>()},
    {"am_thickness", 5, 584, 629, Layout<&L::am_thickness>()},
    {"am_length", 4, 589, 634, Layout<&L::am_length>()},
};

struct Placement {
    int offset;  // kAbsent when the variant does not keep the field
    uint32_t width;
};

constexpr Placement Place(const RecordField& f, bool four_window) {
    return four_window ? Placement{f.offset_four, f.width.four}
                       : Placement{f.offset_general, f.width.general};
}

// Each variant packs its fields without gaps from bit 0: the FPGA reads the record as one bit stream.
constexpr int PackedEnd(bool four_window) {
    int next = 0;
    for (const RecordField& f : kRecordFields) {
        const Placement p = Place(f, four_window);
        if (p.offset == kAbsent) continue;
        if (p.offset != next) return -1;
        next += int(p.width);
    }
    return next;
}
static_assert(PackedEnd(true) == 593, "4-window record fields must follow each other up to bit 593");
static_assert(PackedEnd(false) == 638, "general record fields must follow each other up to bit 638");

constexpr bool IsFourWindow(uint32_t num_windows) {
    return num_windows == 4;
}

}  // namespace

void SYA_PackWindow(std::span<uint8_t> buffer, uint32_t record_offset, const SYA_LAYOUT_TYPE& layout,
                    const SYA_SCALE_FACTOR_TYPE& sf, uint32_t num_windows) {
    const bool four = IsFourWindow(num_windows);
    for (const RecordField& f : kRecordFields) {
        const Placement p = Place(f, four);
        if (p.offset == kAbsent) continue;
        SYA_SetBits(buffer, record_offset, f.access.get(layout, sf), uint32_t(p.offset), p.width);
    }
}

SYA_LAYOUT_TYPE SYA_UnpackWindow(std::span<const uint8_t> buffer, uint32_t record_offset,
                                 uint32_t num_windows) {
    const bool four = IsFourWindow(num_windows);
    SYA_LAYOUT_TYPE layout;
    for (const RecordField& f : kRecordFields) {
        const Placement p = Place(f, four);
        if (p.offset == kAbsent || f.access.set == nullptr) continue;
        f.access.set(layout, SYA_GetBits(buffer, record_offset, uint32_t(p.offset), p.width));
    }
    return layout;
}

SYA_LAYOUT_TYPE SYA_StoredWindow(const SYA_LAYOUT_TYPE& layout, uint32_t num_windows) {
    std::array<uint8_t, kSyaRecordSize> record{};
    SYA_PackWindow(record, 0, layout, SYA_SCALE_FACTOR_TYPE{}, num_windows);
    return SYA_UnpackWindow(record, 0, num_windows);
}

// ---------------------------------------------------------------------------------------------------
// Scaler parameters

namespace {

constexpr uint64_t kRatioOne = 131072;  // 17 fraction bits
constexpr uint32_t kStepOne = 65536;    // 16 fraction bits

uint32_t Ratio(uint32_t out, uint32_t reference) {
    return uint32_t(uint64_t(out) * kRatioOne / reference);
}

// Up-scale step for an input `in` pixels wide shown `out` wide, rounded up.
uint32_t PolyStep(uint32_t in, uint32_t out) {
    const uint64_t num = uint64_t(in) * kStepOne;
    return uint32_t((num + out - 1) / out);
}

uint64_t CeilDiv(uint64_t a, uint64_t b) {
    return (a + b - 1) / b;
}

// Whole part of a picture coordinate. Negative values wrap into 32 bits as the field widths then cut
// them; NaN and huge values give 0. Only a window whose borders exceed its size gets here with such values.
uint32_t TruncCoord(float x) {
    return static_cast<uint32_t>(sya_float::TruncCount(x));
}

struct Span1D {
    uint32_t first, last, size;
};

// First and last column and line of an active picture rectangle placed at (q_x, q_y).
void PicturePosition(const SyaActiveRect& r, uint32_t q_x, uint32_t q_y, Span1D& x, Span1D& y) {
    const float left = r.left + float(q_x);
    const float top = r.top + float(q_y);
    const float right = (left + r.width) - 1.0f;
    const float bottom = (top + r.height) - 1.0f;
    x.first = TruncCoord(left);
    x.last = TruncCoord(right);
    x.size = x.last - x.first + 1;
    y.first = TruncCoord(top);
    y.last = TruncCoord(bottom);
    y.size = y.last - y.first + 1;
}

struct Blocks {
    uint8_t per_line, used, last_size;
};

// Line-buffer blocks for a clip width: blocks of 384 pixels, the last one's size in units of 3 pixels
// (4-window) or 6 pixels (general), less one; fewer blocks stay usable the wider the line.
Blocks LineBlocks(uint32_t clip, bool four_window) {
    const int64_t per_line = int64_t(CeilDiv(clip, 384));
    const int64_t last = four_window ? int64_t(CeilDiv(clip, 3)) - 128 * (per_line - 1) - 1
                                     : int64_t(CeilDiv(clip, 6)) - 64 * (per_line - 1) - 1;
    uint8_t used = 30;
    if (clip > 1536)
        used = 0;
    else if (clip > 1152)
        used = 16;
    else if (clip > 768)
        used = 24;
    else if (clip > 384)
        used = 28;
    return {uint8_t(per_line), used, uint8_t(uint64_t(last) & 0xFF)};
}

// Vertical SD scaling: the line multiplication code and the height it produces, by the first height
// above which the picture needs it. The last row catches every height.
struct LineMultRow {
    uint32_t above;
    uint8_t code;
    uint32_t reference_four, reference_general;
};
constexpr LineMultRow kLineMult480[] = {
    {960, 15, 1080, 1200},
    {720, 7, 960, 960},
    {480, 3, 720, 720},
    {0, 1, 480, 480},
};
constexpr LineMultRow kLineMult576[] = {
    {720, 7, 1152, 1152},
    {576, 3, 864, 864},
    {0, 1, 576, 576},
};

struct VerticalSd {
    uint8_t code, down;
    uint32_t roi;
};

template <size_t N>
VerticalSd SdVertical(const LineMultRow (&table)[N], uint32_t sh, bool four_window) {
    const LineMultRow* row = &table[N - 1];
    for (const LineMultRow& r : table) {
        if (sh > r.above) {
            row = &r;
            break;
        }
    }
    const uint32_t r = four_window ? row->reference_four : row->reference_general;
    if (sh == r) return {row->code, 0, 0};
    return {row->code, 1, Ratio(sh, r)};
}

void HdHorizontal(SYA_SCALE_FACTOR_TYPE& s, uint32_t ow, bool four) {
    // 1280-wide inputs.
    s.h_x_double_1280 = 0;
    if (four) {
        s.h_x_uc_poly_step_1280 = kStepOne;
        if (ow < 1280) {
            s.h_x_down_1280 = 1;
            s.h_x_dc_clip_width_1280 = ow;
            s.h_x_dc_roi_1280 = Ratio(ow, 1280);
        } else if (ow == 1280) {
            s.h_x_down_1280 = 0;
            s.h_x_dc_clip_width_1280 = 1280;
            s.h_x_dc_roi_1280 = 0;
        } else {  // doubled to 2560, then scaled down
            s.h_x_double_1280 = 1;
            s.h_x_down_1280 = 1;
            s.h_x_dc_clip_width_1280 = ow;
            s.h_x_dc_roi_1280 = Ratio(ow, 2560);
        }
    } else if (ow < 1280) {
        s.h_x_down_1280 = 1;
        s.h_x_dc_clip_width_1280 = ow;
        s.h_x_dc_roi_1280 = Ratio(ow, 1280);
        s.h_x_uc_poly_step_1280 = kStepOne;
    } else {
        s.h_x_down_1280 = 0;
        s.h_x_dc_clip_width_1280 = 1280;
        s.h_x_dc_roi_1280 = 0;
        s.h_x_uc_poly_step_1280 = PolyStep(1280, ow);
    }

    // 1920-wide inputs, alike in both variants.
    if (ow < 1920) {
        s.h_x_down_1920 = 1;
        s.h_x_dc_clip_width_1920 = ow;
        s.h_x_dc_roi_1920 = Ratio(ow, 1920);
        s.h_x_uc_poly_step_1920 = kStepOne;
    } else {
        s.h_x_down_1920 = 0;
        s.h_x_dc_clip_width_1920 = 1920;
        s.h_x_dc_roi_1920 = 0;
        s.h_x_uc_poly_step_1920 = PolyStep(1920, ow);
    }

    const Blocks b1280 = LineBlocks(s.h_x_dc_clip_width_1280, four);
    s.h_blocks_per_line_1280 = b1280.per_line;
    s.h_blocks_used_1280 = b1280.used;
    s.h_last_block_size_1280 = b1280.last_size;
    const Blocks b1920 = LineBlocks(s.h_x_dc_clip_width_1920, four);
    s.h_blocks_per_line_1920 = b1920.per_line;
    s.h_blocks_used_1920 = b1920.used;
    s.h_last_block_size_1920 = b1920.last_size;

    s.h_x_dc_miss_1280 = 0;
    s.h_x_dc_miss_1920 = 0;
}

void HdVertical(SYA_SCALE_FACTOR_TYPE& s, uint32_t oh, bool four) {
    if (oh == 720) {
        s.h_y_down_720 = 0;
        s.h_y_dc_roi_720 = 0;
        s.h_line_mult_720 = 0;
    } else if (oh > 720) {  // lines doubled, then scaled down
        s.h_y_down_720 = 1;
        s.h_y_dc_roi_720 = Ratio(oh, four ? 1080 : 1440);
        s.h_line_mult_720 = 1;
    } else {
        s.h_y_down_720 = 1;
        s.h_y_dc_roi_720 = Ratio(oh, 720);
        s.h_line_mult_720 = 0;
    }

    if (oh == 1080) {
        s.h_y_down_1080 = 0;
        s.h_y_dc_roi_1080 = 0;
    } else {
        s.h_y_down_1080 = 1;
        s.h_y_dc_roi_1080 = Ratio(oh, 1080);
    }
}

void SdHorizontal(SYA_SCALE_FACTOR_TYPE& s, uint32_t sw, bool four) {
    s.s_x_double_720 = 0;
    s.s_x_triple_720 = 0;
    if (four) {  // always through the down-scaler, tripled to 2160 first when the window is wide
        s.s_x_uc_poly_step_720 = 0;
        s.s_x_down_720 = 1;
        s.s_x_dc_clip_width_720 = sw;
        if (sw < 720) {
            s.s_x_dc_roi_720 = Ratio(sw, 720);
        } else {
            s.s_x_triple_720 = 1;
            s.s_x_dc_roi_720 = Ratio(sw, 2160);
        }
    } else if (sw < 720) {
        s.s_x_down_720 = 1;
        s.s_x_dc_clip_width_720 = sw;
        s.s_x_dc_roi_720 = Ratio(sw, 720);
        s.s_x_uc_poly_step_720 = kStepOne;
    } else {
        s.s_x_down_720 = 0;
        s.s_x_dc_clip_width_720 = 720;
        s.s_x_dc_roi_720 = 0;
        s.s_x_uc_poly_step_720 = PolyStep(720, sw);
    }
    s.s_x_dc_miss_720 = 0;

    const Blocks b = LineBlocks(s.s_x_dc_clip_width_720, four);
    s.s_blocks_per_line = b.per_line;
    s.s_blocks_used = b.used;
    s.s_last_block_size = b.last_size;
}

}  // namespace

void SYA_CalcScaleFactors(uint32_t mode, uint32_t windows, std::span<const SYA_LAYOUT_TYPE> layouts,
                          std::span<SYA_SCALE_FACTOR_TYPE> sf, uint32_t num_windows, bool sd43) {
    const bool four = IsFourWindow(num_windows);
    const float P = SYA_PixelAspect(mode, sd43);
    const size_t count = std::min({size_t(windows), layouts.size(), sf.size()});
    for (size_t k = 0; k < count; ++k) {
        const SYA_LAYOUT_TYPE& win = layouts[k];
        SYA_SCALE_FACTOR_TYPE s;

        Span1D hx, hy;
        PicturePosition(SYA_ActiveRect(win.q_w, win.q_h, win.hd_in_aspect, P, win.b_w, win.b_h), win.q_x,
                        win.q_y, hx, hy);
        s.h_xi_start = hx.first;
        s.h_xi_last = hx.last;
        s.h_yi_start = hy.first;
        s.h_yi_last = hy.last;
        s.h_x_out_width = hx.size;
        s.h_y_out_height = hy.size;
        HdHorizontal(s, hx.size, four);
        HdVertical(s, hy.size, four);

        Span1D sx, sy;
        PicturePosition(SYA_ActiveRect(win.q_w, win.q_h, win.sd_in_aspect, P, win.b_w, win.b_h), win.q_x,
                        win.q_y, sx, sy);
        s.s_xi_start = sx.first;
        s.s_xi_last = sx.last;
        s.s_yi_start = sy.first;
        s.s_yi_last = sy.last;
        s.s_x_out_width = sx.size;
        s.s_y_out_height = sy.size;
        SdHorizontal(s, sx.size, four);

        const VerticalSd v480 = SdVertical(kLineMult480, sy.size, four);
        s.s_line_mult_480 = v480.code;
        s.s_y_down_480 = v480.down;
        s.s_y_dc_roi_480 = v480.roi;
        const VerticalSd v576 = SdVertical(kLineMult576, sy.size, four);
        s.s_line_mult_576 = v576.code;
        s.s_y_down_576 = v576.down;
        s.s_y_dc_roi_576 = v576.roi;

        sf[k] = s;
    }
}

// ---------------------------------------------------------------------------------------------------
// Whole area and ROM sets

std::vector<uint8_t> SYA_BuildDefaultLayoutArea(uint32_t num_windows, bool sd43, uint32_t gap) {
    const uint32_t windows = std::min<uint32_t>(num_windows, kSyaMaxWindows);
    std::vector<uint8_t> image(SYA_LayoutAreaSize(windows), 0xFF);
    SyaLayout records{};
    SyaScaleFactors sf{};
    // The walk (window count, mode, layout, window) visits the records in address order, so each one
    // simply follows the one before.
    uint32_t offset = 0;
    for (uint32_t w = 1; w <= windows; ++w) {
        for (uint32_t m = 0; m < uint32_t(kSyaModes); ++m) {
            for (uint32_t l = 0; l < uint32_t(kSyaLayoutsPerMode); ++l) {
                SYA_DefaultLayout(m, w, l, records, windows, sd43, gap);
                SYA_CalcScaleFactors(m, w, records, sf, num_windows, sd43);
                for (uint32_t k = 0; k < w; ++k, offset += kSyaRecordSize)
                    SYA_PackWindow(image, offset, records[k], sf[k], num_windows);
            }
        }
    }
    return image;
}

namespace {

struct RomSetRow {
    uint8_t rom_num;
    SyaRomSet set;
};
constexpr RomSetRow kRomSets[] = {
    {1, {4, kSyaLayoutBaseJuc}},  // JUC
    {2, {4, kSyaLayoutBase}},    {3, {6, kSyaLayoutBase}},  {4, {9, kSyaLayoutBase}},
    {5, {12, kSyaLayoutBase}},   {6, {16, kSyaLayoutBase}},
};

}  // namespace

SyaRomSet SYA_RomSet(uint8_t rom_num) {
    for (const RomSetRow& row : kRomSets)
        if (row.rom_num == rom_num) return row.set;
    return kRomSets[std::size(kRomSets) - 1].set;
}

}  // namespace vantrel
