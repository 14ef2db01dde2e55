// Layout store of the multiviewers: flash addresses, bit packing, window records, scaler parameters and
// the factory-default image. Expected values are worked out by hand from the device's rules.
#include "panels/multiviewer/sya_layout_rom.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel {
namespace {

using L = SYA_LAYOUT_TYPE;
using S = SYA_SCALE_FACTOR_TYPE;
using Bytes = std::vector<uint8_t>;

// Window count of the 4-window models; passed as num_windows it selects the record variant whose
// bit offsets are the offset_four column of kFieldRows, with doubling and tripling flags where the
// other variant has poly steps.
constexpr uint32_t kFourWindow = 4;
// Window count of the largest model; passed as num_windows it selects the general record variant,
// the offset_general column of kFieldRows.
constexpr uint32_t kGeneral = 16;

// ---------------------------------------------------------------------------------------------------
// Addresses

TEST(LayoutAddress, BaseOfEachWindowCount) {
    // One window count and the byte offset within the layout area where the layouts of that count
    // begin.
    struct Case {
        uint32_t windows, base;
    };
    // Each count w takes 4 modes × 32 layouts × w records × 128 bytes = 16,384 × w bytes, so the
    // base is 8,192 × w × (w − 1): for w = 3, 8,192 × 3 × 2 = 49,152 = C000h. Counts 0 and above
    // 16 give 220000h, the base a 17th count would have, which is where the 16-window block ends.
    const Case cases[] = {
        {1, 0},         {2, 0x4000},    {3, 0xC000},    {4, 0x18000},    {5, 0x28000},
        {6, 0x3C000},   {7, 0x54000},   {8, 0x70000},   {9, 0x90000},    {10, 0xB4000},
        {11, 0xDC000},  {12, 0x108000}, {13, 0x138000}, {14, 0x16C000},  {15, 0x1A4000},
        {16, 0x1E0000}, {0, 0x220000},  {17, 0x220000}, {255, 0x220000},
    };
    for (const Case& c : cases) EXPECT_EQ(SYA_WindowsBase(c.windows), c.base) << "w = " << c.windows;
}

// Within a window count's block, layouts run by mode and then by layout number, each taking
// windows × 128 bytes, so the offset is base + windows × 128 × (32 × mode + layout).
TEST(LayoutAddress, LayoutWithinArea) {
    struct Case {
        uint32_t mode, windows, layout, offset;
    };
    // Mode 1 with 2 windows and layout 0 skips the 32 layouts of mode 0: 4000h + 2 × 128 × 32 =
    // 6000h.
    const Case cases[] = {
        {0, 1, 0, 0},
        {0, 1, 1, 128},
        {1, 2, 0, 0x4000 + 2 * 128 * 32},
        // 3C000h + 6 x 128 x (3 x 32 + 31) = 245,760 + 97,536 = 343,296.
        {3, 6, 31, 0x53D00},
        // The last layout of the 16-window models ends exactly where the area ends.
        {3, 16, 31, 0x220000 - 16 * 128},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SYA_LayoutAddress(c.mode, c.windows, c.layout), c.offset)
            << c.mode << "/" << c.windows << "/" << c.layout;
    // The absolute address adds the layout-area base to the offset; A53D00h − 53D00h pins
    // kSyaLayoutBase at A00000h.
    EXPECT_EQ(kSyaLayoutBase + SYA_LayoutAddress(3, 6, 31), 0xA53D00u);
}

// A model's area holds every window count from 1 up to its own, so its size is the base the next
// count would have: 8,192 × (n + 1) × n, e.g. 8,192 × 7 × 6 = 344,064 for six windows.
TEST(LayoutAddress, AreaSizeOfEachModel) {
    struct Case {
        uint32_t num_windows, size;
    };
    const Case cases[] = {{4, 163840}, {6, 344064}, {9, 737280}, {12, 1277952}, {16, 2228224}};
    for (const Case& c : cases) EXPECT_EQ(SYA_LayoutAreaSize(c.num_windows), c.size) << c.num_windows;
}

// A ROM set code maps to a window count and the flash address of its layout area: code 1 is the
// 4-window set at 300000h, codes 2 to 6 give 4, 6, 9, 12 and 16 windows at A00000h.
TEST(LayoutAddress, RomSets) {
    struct Case {
        uint8_t rom;
        uint32_t windows, base;
    };
    // Codes 0, 7 and 255 lie outside the listed sets and must give the same 16 windows at A00000h
    // as code 6.
    const Case cases[] = {{1, 4, 0x300000},  {2, 4, 0xA00000},  {3, 6, 0xA00000},
                          {4, 9, 0xA00000},  {5, 12, 0xA00000}, {6, 16, 0xA00000},
                          {0, 16, 0xA00000}, {7, 16, 0xA00000}, {255, 16, 0xA00000}};
    for (const Case& c : cases) {
        const SyaRomSet set = SYA_RomSet(c.rom);
        EXPECT_EQ(set.windows, c.windows) << int(c.rom);
        EXPECT_EQ(set.flash_base, c.base) << int(c.rom);
    }
}

// ---------------------------------------------------------------------------------------------------
// Bit packing

bool BitOf(const Bytes& b, uint32_t bit) {
    // Bits count from the least significant bit of each byte, the order the packer uses: bit 94 is
    // bit 6 of byte 11.
    return (b[bit / 8] >> (bit % 8)) & 1;
}

// Each case gives a field's position, width and value and the bytes it must produce from
// first_byte on: the value shifted left by offset % 8, written low byte first.
TEST(BitPacking, FieldsStraddleBytesLeastSignificantBitFirst) {
    struct Case {
        uint32_t offset, width, value;
        uint32_t first_byte;
        Bytes bytes;
    };
    // 0x5A5 shifted by 5 is 0xB4A0, which lands as A0h then B4h in bytes 0 and 1; the 32-bit case
    // needs five bytes because a 3-bit shift pushes it past four.
    const Case cases[] = {
        {5, 11, 0x5A5, 0, {0xA0, 0xB4}},                         // 0x5A5 << 5 = 0xB4A0
        {94, 17, 0x1ABCD, 11, {0x40, 0xF3, 0x6A}},               // bit 94 = byte 11 bit 6; 0x1ABCD << 6
        {3, 32, 0xDEADBEEF, 0, {0x78, 0xF7, 0x6D, 0xF5, 0x06}},  // 0xDEADBEEF << 3 = 0x6F56DF778
        {16, 8, 0xC3, 2, {0xC3}},
    };
    // The record argument is a byte offset added to the field's position, so for record 128 the
    // same bytes must appear 128 bytes later.
    for (uint32_t record : {0u, 128u}) {
        for (const Case& c : cases) {
            Bytes buf(256, 0);
            // Writing into a zeroed 256-byte buffer lets the whole buffer be compared, which
            // catches a stray write anywhere, not only near the field.
            SYA_SetBits(buf, record, c.value, c.offset, c.width);
            Bytes want(256, 0);
            std::copy(c.bytes.begin(), c.bytes.end(), want.begin() + record + c.first_byte);
            EXPECT_EQ(buf, want) << "offset " << c.offset << " record " << record;
            // Reading the same field back must return the value whole, since every case's value
            // fits its width.
            EXPECT_EQ(SYA_GetBits(buf, record, c.offset, c.width), c.value) << c.offset;
        }
    }
}

// Setting one field must keep every other bit of the record, whatever the background and the value
// written.
TEST(BitPacking, WritingAFieldLeavesEveryOtherBitAlone) {
    struct Field {
        uint32_t offset, width;
    };
    // The fields start on and off byte boundaries, straddle bytes, span five bytes at 3 + 32, and
    // end on the record's last bit at 1021 + 3 = 1024.
    const Field fields[] = {{0, 1}, {7, 2}, {44, 2}, {94, 17}, {549, 2}, {589, 4}, {3, 32}, {1021, 3}};
    // All-zero, all-one and alternating backgrounds catch both bits wrongly set and bits wrongly
    // cleared around the field.
    const uint8_t backgrounds[] = {0x00, 0xFF, 0xA5};
    const uint32_t values[] = {0x00000000, 0xFFFFFFFF, 0x5A5A5A5A};
    for (const Field& f : fields) {
        for (uint8_t bg : backgrounds) {
            for (uint32_t v : values) {
                Bytes buf(128, bg);
                SYA_SetBits(buf, 0, v, f.offset, f.width);
                // All 1,024 bits of the 128-byte record are checked, not just the bytes the field
                // touches.
                for (uint32_t bit = 0; bit < 1024; ++bit) {
                    const bool inside = bit >= f.offset && bit < f.offset + f.width;
                    // Inside the field, bit i of the value goes to bit offset + i; outside, each
                    // bit must still match the background byte at the same bit position.
                    const bool want = inside ? ((v >> (bit - f.offset)) & 1) : ((bg >> (bit % 8)) & 1);
                    ASSERT_EQ(BitOf(buf, bit), want)
                        << "field " << f.offset << "+" << f.width << " bg " << int(bg) << " bit " << bit;
                }
            }
        }
    }
}

// A value wider than its field is cut to the field's width and must not spill into the
// neighbouring fields.
TEST(BitPacking, ValueWiderThanFieldKeepsOnlyItsLowBits) {
    Bytes buf(128, 0);
    // In the 4-window record tc_s takes bits 549 and 550, between tc_y at 538 and am_x1 at 551;
    // all ones written to it must leave both neighbours at 0.
    SYA_SetBits(buf, 0, 0xFFFFFFFF, 549, 2);  // tc_s between tc_y and am_x1 (4-window offsets)
    EXPECT_EQ(SYA_GetBits(buf, 0, 549, 2), 3u);
    EXPECT_EQ(SYA_GetBits(buf, 0, 538, 11), 0u);
    EXPECT_EQ(SYA_GetBits(buf, 0, 551, 11), 0u);

    Bytes one(1, 0);
    // 0x1F9 cut to 4 bits is 0x9, and the byte's upper four bits stay 0 because the field ends at
    // bit 3.
    SYA_SetBits(one, 0, 0x1F9, 0, 4);
    EXPECT_EQ(one[0], 0x09);
    // Reading never reports more bits than asked for.
    EXPECT_EQ(SYA_GetBits(Bytes(8, 0xFF), 0, 5, 7), 0x7Fu);
}

// The span covers only four of the eight stored bytes, so bytes 4 and 5 show whether the functions
// keep to the span's length rather than the storage behind it.
TEST(BitPacking, NothingBeyondTheBufferIsTouched) {
    std::array<uint8_t, 8> storage{};
    storage.fill(0x11);
    std::span<uint8_t> buf(storage.data(), 4);
    // Bits 24 to 39 cover bytes 3 and 4; only byte 3 lies inside the span, so it alone becomes
    // FFh.
    SYA_SetBits(buf, 0, 0xFFFF, 24, 16);  // half of it falls beyond the span
    EXPECT_EQ(storage[3], 0xFF);
    EXPECT_EQ(storage[4], 0x11);
    EXPECT_EQ(storage[5], 0x11);
    EXPECT_EQ(SYA_GetBits(buf, 0, 24, 16), 0xFFu) << "bits beyond the buffer read as 0";

    // Records and offsets past the end, up to the largest numbers, do nothing.
    SYA_SetBits(buf, 4, 0xFFFFFFFF, 0, 32);
    // Record, offset and width at their largest: adding record and bit position would pass 32
    // bits, and no byte of the storage may change.
    SYA_SetBits(buf, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 32);
    // An offset of FFFFFFF0h plus a 32-bit width goes past 2^32; the field must still count as
    // beyond the buffer instead of wrapping round to byte 0.
    SYA_SetBits(buf, 0, 0xFFFFFFFF, 0xFFFFFFF0, 32);
    EXPECT_EQ(SYA_GetBits(buf, 0xFFFFFFFF, 0xFFFFFFFF, 32), 0u);
    // Byte 0 and byte 4 still hold 11h after the three calls, so neither the span's start nor the
    // byte past its end was written.
    EXPECT_EQ(storage[0], 0x11);
    EXPECT_EQ(storage[4], 0x11);

    // Width 0 neither writes nor reads.
    SYA_SetBits(buf, 0, 0xFFFFFFFF, 0, 0);
    EXPECT_EQ(storage[0], 0x11);
    EXPECT_EQ(SYA_GetBits(buf, 0, 0, 0), 0u);
}

// ---------------------------------------------------------------------------------------------------
// Window records

// A window whose end column and line are 0, and no other field set: packs to all zero bits.
L ZeroRecordLayout() {
    // Relies on L's fields starting at zero; with q_x and q_y 0, a width and height of 1 give an
    // end column and end line of 0 + 1 − 1 = 0, so the packed record has no bit set.
    L l;
    l.q_w = 1;
    l.q_h = 1;
    return l;
}

// One row of the record map: a name for failure messages, a setter that puts one field at all
// ones, and the field's bit offset and width in the 4-window and general variants.
struct FieldRow {
    const char* name;
    void (*set_all_ones)(L&, S&);
    // -1 marks a field the variant does not store, such as the doubling flag in the general record
    // or the poly steps in the 4-window record.
    int offset_four, offset_general;  // -1: not kept in that variant
    // The widths differ only for the last block sizes, 7 bits in the 4-window record and 6 in the
    // general one.
    uint32_t width_four, width_general;
};

// Row for a layout field, which has one width in both variants; ~0u is cast to the field's own
// type so that narrow fields get all ones of their own size.
#define LAYOUT_ROW(f, w, o4, og)                                      \
    {                                                                 \
#f, [](L & l, S&) { l.f = decltype(l.f)(~0u); }, o4, og, w, w \
    }
// Row for a scaler field, whose width may differ between variants; its setter writes the scaler
// record and leaves the layout as given.
#define SCALER_ROW(f, w4, wg, o4, og)                                   \
    {                                                                   \
#f, [](L&, S & s) { s.f = decltype(s.f)(~0u); }, o4, og, w4, wg \
    }

// Every field of the record: its bits in each variant.
const FieldRow kFieldRows[] = {
    // q_x all ones with q_w 2 keeps the end column at 2048, i.e. 0 in 11 bits.
    {"q_x", [](L& l, S&) { l.q_x = ~0u, l.q_w = 2; }, 0, 0, 11, 11},
    {"end x", [](L& l, S&) { l.q_w = 2048; }, 11, 11, 11, 11},
    {"q_y", [](L& l, S&) { l.q_y = ~0u, l.q_h = 2; }, 22, 22, 11, 11},
    {"end y", [](L& l, S&) { l.q_h = 2048; }, 33, 33, 11, 11},
    LAYOUT_ROW(hd_in_aspect, 2, 44, 44),
    LAYOUT_ROW(sd_in_aspect, 2, 46, 46),
    SCALER_ROW(h_x_down_1280, 1, 1, 48, 48),
    SCALER_ROW(h_x_down_1920, 1, 1, 49, 49),
    SCALER_ROW(h_x_dc_miss_1280, 11, 11, 50, 50),
    SCALER_ROW(h_x_dc_miss_1920, 11, 11, 61, 61),
    SCALER_ROW(h_x_dc_clip_width_1280, 11, 11, 72, 72),
    SCALER_ROW(h_x_dc_clip_width_1920, 11, 11, 83, 83),
    SCALER_ROW(h_x_dc_roi_1280, 17, 17, 94, 94),
    SCALER_ROW(h_x_dc_roi_1920, 17, 17, 111, 111),
    SCALER_ROW(h_x_uc_poly_step_1280, 17, 17, -1, 128),
    SCALER_ROW(h_x_uc_poly_step_1920, 17, 17, -1, 145),
    SCALER_ROW(h_x_double_1280, 1, 1, 128, -1),
    SCALER_ROW(h_x_out_width, 11, 11, 129, 162),
    SCALER_ROW(h_y_down_720, 1, 1, 140, 173),
    SCALER_ROW(h_y_down_1080, 1, 1, 141, 174),
    SCALER_ROW(h_y_dc_roi_720, 17, 17, 142, 175),
    SCALER_ROW(h_y_dc_roi_1080, 17, 17, 159, 192),
    SCALER_ROW(h_y_out_height, 11, 11, 176, 209),
    SCALER_ROW(h_line_mult_720, 1, 1, 187, 220),
    SCALER_ROW(h_blocks_per_line_1280, 3, 3, 188, 221),
    SCALER_ROW(h_blocks_used_1280, 5, 5, 191, 224),
    SCALER_ROW(h_last_block_size_1280, 7, 6, 196, 229),
    SCALER_ROW(h_blocks_per_line_1920, 3, 3, 203, 235),
    SCALER_ROW(h_blocks_used_1920, 5, 5, 206, 238),
    SCALER_ROW(h_last_block_size_1920, 7, 6, 211, 243),
    SCALER_ROW(h_xi_start, 11, 11, 218, 249),
    SCALER_ROW(h_xi_last, 11, 11, 229, 260),
    SCALER_ROW(h_yi_start, 11, 11, 240, 271),
    SCALER_ROW(h_yi_last, 11, 11, 251, 282),
    SCALER_ROW(s_x_down_720, 1, 1, 262, 293),
    SCALER_ROW(s_x_dc_miss_720, 11, 11, 263, 294),
    SCALER_ROW(s_x_dc_clip_width_720, 11, 11, 274, 305),
    SCALER_ROW(s_x_dc_roi_720, 17, 17, 285, 316),
    SCALER_ROW(s_x_uc_poly_step_720, 17, 17, -1, 333),
    SCALER_ROW(s_x_double_720, 1, 1, 302, -1),
    SCALER_ROW(s_x_triple_720, 1, 1, 303, -1),
    SCALER_ROW(s_x_out_width, 11, 11, 304, 350),
    SCALER_ROW(s_y_down_480, 1, 1, 315, 361),
    SCALER_ROW(s_y_down_576, 1, 1, 316, 362),
    SCALER_ROW(s_y_dc_roi_480, 17, 17, 317, 363),
    SCALER_ROW(s_y_dc_roi_576, 17, 17, 334, 380),
    SCALER_ROW(s_y_out_height, 11, 11, 351, 397),
    SCALER_ROW(s_line_mult_480, 4, 4, 362, 408),
    SCALER_ROW(s_line_mult_576, 4, 4, 366, 412),
    SCALER_ROW(s_blocks_per_line, 3, 3, 370, 416),
    SCALER_ROW(s_blocks_used, 5, 5, 373, 419),
    SCALER_ROW(s_last_block_size, 7, 6, 378, 424),
    SCALER_ROW(s_xi_start, 11, 11, 385, 430),
    SCALER_ROW(s_xi_last, 11, 11, 396, 441),
    SCALER_ROW(s_yi_start, 11, 11, 407, 452),
    SCALER_ROW(s_yi_last, 11, 11, 418, 463),
    LAYOUT_ROW(b_w, 11, 429, 474),
    LAYOUT_ROW(b_h, 11, 440, 485),
    LAYOUT_ROW(umd_x, 11, 451, 496),
    LAYOUT_ROW(umd_y, 11, 462, 507),
    LAYOUT_ROW(umd_s, 2, 473, 518),
    LAYOUT_ROW(fs_x, 11, 475, 520),
    LAYOUT_ROW(fs_y, 11, 486, 531),
    LAYOUT_ROW(fs_s, 2, 497, 542),
    LAYOUT_ROW(tally_x, 11, 499, 544),
    LAYOUT_ROW(tally_y, 11, 510, 555),
    LAYOUT_ROW(tally_s, 6, 521, 566),
    LAYOUT_ROW(tc_x, 11, 527, 572),
    LAYOUT_ROW(tc_y, 11, 538, 583),
    LAYOUT_ROW(tc_s, 2, 549, 594),
    LAYOUT_ROW(am_x1, 11, 551, 596),
    LAYOUT_ROW(am_x2, 11, 562, 607),
    LAYOUT_ROW(am_y1, 11, 573, 618),
    LAYOUT_ROW(am_thickness, 5, 584, 629),
    LAYOUT_ROW(am_length, 4, 589, 634),
};

#undef LAYOUT_ROW
#undef SCALER_ROW

// One field at a time at all ones (wider than any field), every other field 0: exactly the field's
// bits are set, in the variant that keeps it, and nothing at all in the variant that does not.
TEST(WindowRecord, EachFieldOccupiesExactlyItsBits) {
    // Every field is tried in both variants, so a row with offset -1 also proves the variant
    // lacking the field writes none of its bits.
    for (const FieldRow& row : kFieldRows) {
        for (const bool four : {true, false}) {
            // Start from the all-zero record so that only the field under test can put bits in the
            // buffer.
            L layout = ZeroRecordLayout();
            S sf;
            row.set_all_ones(layout, sf);
            Bytes buf(128, 0);
            SYA_PackWindow(buf, 0, layout, sf, four ? kFourWindow : kGeneral);
            // offset is -1 when the variant does not keep the field, and then no bit may be set
            // anywhere.
            const int offset = four ? row.offset_four : row.offset_general;
            const uint32_t width = four ? row.width_four : row.width_general;
            for (uint32_t bit = 0; bit < 1024; ++bit) {
                // Expected set bits run from offset to offset + width − 1; offset >= 0 is tested
                // first so a negative offset is never converted to unsigned.
                const bool want = offset >= 0 && bit >= uint32_t(offset) && bit < uint32_t(offset) + width;
                ASSERT_EQ(BitOf(buf, bit), want)
                    << row.name << (four ? " 4-window" : " general") << " bit " << bit;
            }
        }
    }
}

// Every field within its width, with b_w at 300, above 255, so the round trip shows whether each
// field keeps all of its bits.
L SampleLayout() {
    L l;
    l.q_x = 101, l.q_y = 202, l.q_w = 303, l.q_h = 404;
    l.hd_in_aspect = 1, l.sd_in_aspect = 2;
    l.b_w = 300, l.b_h = 7;
    l.umd_x = 1111, l.umd_y = 222, l.umd_s = 2;
    l.fs_x = 333, l.fs_y = 444, l.fs_s = 1;
    l.tally_x = 555, l.tally_y = 666, l.tally_s = 45;
    l.tc_x = 777, l.tc_y = 888, l.tc_s = 3;
    l.am_x1 = 999, l.am_x2 = 1500, l.am_y1 = 1234, l.am_thickness = 19, l.am_length = 13;
    return l;
}

// Mixes fields of both variants: h_x_double_1280 and s_x_triple_720 exist only in the 4-window
// record, the poly steps only in the general one, so each variant packs a different subset of the
// same record.
S SampleScaler() {
    S s;
    s.h_x_down_1280 = 1, s.h_x_dc_clip_width_1280 = 960, s.h_x_dc_roi_1280 = 98304;
    s.h_x_uc_poly_step_1280 = 43691, s.h_x_double_1280 = 1, s.h_x_out_width = 1500;
    // h_last_block_size_1280 is 127, which fits the 4-window record's 7 bits but not the general
    // record's 6.
    s.h_last_block_size_1280 = 127, s.s_x_triple_720 = 1, s.s_x_uc_poly_step_720 = 65536;
    s.s_last_block_size = 55, s.s_yi_last = 1079;
    return s;
}

// Only the layout is compared after unpacking, as SYA_UnpackWindow returns just an L; the scaler
// values are packed alongside to fill the record.
TEST(WindowRecord, PackThenUnpackGivesTheLayoutBack) {
    L full_raster;  // the widest fields at their largest values
    full_raster.q_x = 0, full_raster.q_y = 0, full_raster.q_w = 1920, full_raster.q_h = 1080;
    full_raster.hd_in_aspect = 3, full_raster.sd_in_aspect = 3;
    full_raster.b_w = 944, full_raster.b_h = 524;  // borders above 255 survive
    full_raster.umd_x = 2047, full_raster.umd_y = 2047, full_raster.umd_s = 3;
    full_raster.fs_x = 2047, full_raster.fs_y = 2047, full_raster.fs_s = 3;
    full_raster.tally_x = 2047, full_raster.tally_y = 2047, full_raster.tally_s = 63;
    full_raster.tc_x = 2047, full_raster.tc_y = 2047, full_raster.tc_s = 3;
    full_raster.am_x1 = 2047, full_raster.am_x2 = 2047, full_raster.am_y1 = 2047;
    full_raster.am_thickness = 31, full_raster.am_length = 15;

    L corner;  // smallest window in the bottom right corner, everything else 0
    // The window ends at 1888 + 32 − 1 = 1919 and 1048 + 32 − 1 = 1079, the bottom right pixel.
    corner.q_x = 1888, corner.q_y = 1048, corner.q_w = 32, corner.q_h = 32;

    const L layouts[] = {SampleLayout(), full_raster, corner};
    const S scalers[] = {S{}, SampleScaler()};
    // 6, 9 and 12 are counts other than 4 and 16, and each must round-trip the layout as well.
    for (const uint32_t num_windows : {kFourWindow, kGeneral, 6u, 9u, 12u}) {
        for (const L& l : layouts) {
            for (const S& s : scalers) {
                for (const uint8_t bg : {uint8_t(0x00), uint8_t(0xFF)}) {
                    // Three records on one background; packing the middle one at byte 128 lets the
                    // outer two reveal any write outside it.
                    Bytes buf(3 * 128, bg);
                    SYA_PackWindow(buf, 128, l, s, num_windows);
                    EXPECT_EQ(SYA_UnpackWindow(buf, 128, num_windows), l)
                        << "windows " << num_windows << " q_x " << l.q_x << " bg " << int(bg);
                    // Only the record itself was written.
                    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 128), Bytes(128, bg));
                    EXPECT_EQ(Bytes(buf.begin() + 256, buf.end()), Bytes(128, bg));
                }
            }
        }
    }
}

// tc_s is the last field before am_x1 in both variants, so a value in it must come back without
// moving the meter's start column.
TEST(WindowRecord, TallyLikeSizeNextToMeterReadsBackItsTwoBits) {
    for (const uint32_t num_windows : {kFourWindow, kGeneral}) {
        L l = ZeroRecordLayout();
        l.tc_s = 1;
        l.am_x1 = 7;
        Bytes buf(128, 0);
        SYA_PackWindow(buf, 0, l, S{}, num_windows);
        const L back = SYA_UnpackWindow(buf, 0, num_windows);
        EXPECT_EQ(back.tc_s, 1) << num_windows;
        EXPECT_EQ(back.am_x1, 7u) << num_windows;

        // 5 is 101b, whose low two bits give 1, as the two checks after the repack expect.
        l.tc_s = 5;  // wider than its field: only the low two bits go, the meter is not disturbed
        SYA_PackWindow(buf, 0, l, S{}, num_windows);
        EXPECT_EQ(SYA_UnpackWindow(buf, 0, num_windows).tc_s, 1) << num_windows;
        EXPECT_EQ(SYA_UnpackWindow(buf, 0, num_windows).am_x1, 7u) << num_windows;
    }
}

// The first 16 bytes, bits 0 to 127, hold the position, size, aspect codes and the scaler fields
// both variants place at the same offsets.
TEST(WindowRecord, VariantsShareTheFirst128Bits) {
    const L l = SampleLayout();
    const S s = SampleScaler();
    Bytes four(128, 0xFF), general(128, 0xFF);
    SYA_PackWindow(four, 0, l, s, kFourWindow);
    SYA_PackWindow(general, 0, l, s, kGeneral);
    EXPECT_EQ(Bytes(four.begin(), four.begin() + 16), Bytes(general.begin(), general.begin() + 16));
    // Byte 16: doubling flag and out width (1 | 0x5C << 1) against the 1280 poly step's low byte (0xAB).
    EXPECT_EQ(four[16], 0xB9);
    EXPECT_EQ(general[16], 0xAB);
    EXPECT_NE(four, general);
    // The 4-window variant stores the 7-bit block size where the general one has the 6-bit one.
    EXPECT_EQ(SYA_GetBits(four, 0, 196, 7), 127u);
    // The general record's 6-bit field at bit 229 keeps only the low six bits of 127, which is 63.
    EXPECT_EQ(SYA_GetBits(general, 0, 229, 6), 63u);
}

// used_bits is where the last field ends: am_length sits at 589 + 4 = 593 in the 4-window record
// and at 634 + 4 = 638 in the general one.
TEST(WindowRecord, BitsAfterTheLastFieldKeepWhatTheFlashHeld) {
    struct Case {
        uint32_t num_windows, used_bits;
    };
    for (const Case c : {Case{kFourWindow, 593}, Case{kGeneral, 638}}) {
        // The same record packed onto zeros and onto ones: written bits agree between the two,
        // while bits the packer leaves alone keep their background.
        Bytes on_zero(128, 0x00), on_ones(128, 0xFF);
        SYA_PackWindow(on_zero, 0, SampleLayout(), SampleScaler(), c.num_windows);
        SYA_PackWindow(on_ones, 0, SampleLayout(), SampleScaler(), c.num_windows);
        // Below used_bits both buffers must agree; from used_bits on the zero buffer must read 0
        // and the ones buffer 1, so no spare bit is ever written.
        for (uint32_t bit = 0; bit < 1024; ++bit) {
            if (bit < c.used_bits)
                ASSERT_EQ(BitOf(on_zero, bit), BitOf(on_ones, bit))
                    << c.num_windows << " written bit " << bit;
            else
                ASSERT_TRUE(!BitOf(on_zero, bit) && BitOf(on_ones, bit))
                    << c.num_windows << " spare bit " << bit;
        }
    }
}

// An erased record is all ones, so each field reads its all-ones value: 2047 for 11 bits, 63 for
// tally_s's 6, 31 and 15 for the 5- and 4-bit meter fields.
TEST(WindowRecord, ErasedRecordReadsEveryFieldAtItsWidth) {
    const Bytes erased(128, 0xFF);
    for (const uint32_t num_windows : {kFourWindow, kGeneral}) {
        const L l = SYA_UnpackWindow(erased, 0, num_windows);
        EXPECT_EQ(l.q_x, 2047u);
        EXPECT_EQ(l.q_w, 1u);  // end 2047 - start 2047 + 1
        EXPECT_EQ(l.b_w, 2047u) << "borders read with all 11 bits";
        EXPECT_EQ(l.b_h, 2047u);
        EXPECT_EQ(l.hd_in_aspect, 3);
        EXPECT_EQ(l.tally_s, 63);
        EXPECT_EQ(l.tc_s, 3);
        EXPECT_EQ(l.am_thickness, 31);
        EXPECT_EQ(l.am_length, 15);
    }
}

TEST(WindowRecord, EndBeforeStartReadsAsEmptyWindow) {
    Bytes buf(128, 0);
    SYA_SetBits(buf, 0, 100, 0, 11);  // q_x
    SYA_SetBits(buf, 0, 50, 11, 11);  // end x
    SYA_SetBits(buf, 0, 10, 22, 11);  // q_y
    SYA_SetBits(buf, 0, 9, 33, 11);   // end y: one line above the start
    const L l = SYA_UnpackWindow(buf, 0, kGeneral);
    EXPECT_EQ(l.q_w, 0u);
    EXPECT_EQ(l.q_h, 0u);
}

// ---------------------------------------------------------------------------------------------------
// Scaler parameters

// Every field by name, so that a mismatch shows which one.
std::string Describe(const S& s) {
    // Text form of every scaler field, one per line, so that a failed comparison names the field
    // that differs.
    std::ostringstream o;
// The cast to uint64_t makes one-byte fields print as numbers rather than as characters.
#define FIELD(f) o << #f " = " << uint64_t(s.f) << "\n"
    // clang-format off
    FIELD(h_x_down_1280); FIELD(h_x_down_1920); FIELD(h_x_dc_miss_1280); FIELD(h_x_dc_miss_1920);
    FIELD(h_x_dc_clip_width_1280); FIELD(h_x_dc_clip_width_1920);
    FIELD(h_x_dc_roi_1280); FIELD(h_x_dc_roi_1920); FIELD(h_x_uc_poly_step_1280);
    FIELD(h_x_uc_poly_step_1920); FIELD(h_x_double_1280); FIELD(h_x_out_width);
    FIELD(h_y_down_720); FIELD(h_y_down_1080); FIELD(h_y_dc_roi_720); FIELD(h_y_dc_roi_1080);
    FIELD(h_y_out_height); FIELD(h_line_mult_720);
    FIELD(h_blocks_per_line_1280); FIELD(h_blocks_used_1280); FIELD(h_last_block_size_1280);
    FIELD(h_blocks_per_line_1920); FIELD(h_blocks_used_1920); FIELD(h_last_block_size_1920);
    FIELD(h_xi_start); FIELD(h_xi_last); FIELD(h_yi_start); FIELD(h_yi_last);
    FIELD(s_x_down_720); FIELD(s_x_dc_miss_720); FIELD(s_x_dc_clip_width_720); FIELD(s_x_dc_roi_720);
    FIELD(s_x_uc_poly_step_720); FIELD(s_x_double_720);
    FIELD(s_x_triple_720); FIELD(s_x_out_width); FIELD(s_y_down_480); FIELD(s_y_down_576);
    FIELD(s_y_dc_roi_480); FIELD(s_y_dc_roi_576); FIELD(s_y_out_height);
    FIELD(s_line_mult_480); FIELD(s_line_mult_576); FIELD(s_blocks_per_line); FIELD(s_blocks_used);
    FIELD(s_last_block_size);
    FIELD(s_xi_start); FIELD(s_xi_last); FIELD(s_yi_start); FIELD(s_yi_last);
    // clang-format on
#undef FIELD
    return o.str();
}

// A window with position, size, both aspect codes and optional borders; every other field stays at
// its default.
L Window(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint8_t hd, uint8_t sd, uint32_t b_w = 0,
         uint32_t b_h = 0) {
    L l;
    l.q_x = x, l.q_y = y, l.q_w = w, l.q_h = h;
    l.hd_in_aspect = hd, l.sd_in_aspect = sd;
    l.b_w = b_w, l.b_h = b_h;
    return l;
}

// Aspect code used for HD and SD input alike here; the expected numbers below treat the picture as
// the window less its borders.
constexpr uint8_t kFill = 1;
// Mode passed to SYA_CalcScaleFactors; the expected values below are worked from a 1920 × 1080
// output.
constexpr uint32_t kMode1080 = 3;  // 1920 x 1080, square pixels

// Runs the calculation for a single window of the given model, mode and SD aspect setting and
// returns that window's scaler record.
S CalcOne(const L& l, uint32_t num_windows, uint32_t mode = kMode1080, bool sd43 = false) {
    std::array<L, 1> layouts = {l};
    std::array<S, 1> sf{};
    // Window count 1 and one-element spans, so only index 0 is computed.
    SYA_CalcScaleFactors(mode, 1, layouts, sf, num_windows, sd43);
    return sf[0];
}

// Filled windows (the picture is the window less its borders), so every number follows from the size.
struct ScaleCase {
    const char* what;
    L window;
    uint32_t num_windows;
    S want;
};

// Ratios below are picture size × 131,072 / source size when the picture is smaller;
// general-record poly steps are ceil(source × 65,536 / picture), where 47,185,920 is 720 × 65,536
// and 83,886,080 is 1280 × 65,536.
const ScaleCase kScaleCases[] = {
    {"960 x 540, 4-window", Window(0, 0, 960, 540, kFill, kFill), kFourWindow,
     S{.h_x_down_1280 = 1,
       .h_x_down_1920 = 1,
       .h_x_dc_clip_width_1280 = 960,
       .h_x_dc_clip_width_1920 = 960,
       .h_x_dc_roi_1280 = 98304,  // 960 x 131072 / 1280
       .h_x_dc_roi_1920 = 65536,  // 960 x 131072 / 1920
       .h_x_uc_poly_step_1280 = 65536,
       .h_x_uc_poly_step_1920 = 65536,
       .h_x_double_1280 = 0,
       .h_x_out_width = 960,
       .h_y_down_720 = 1,
       .h_y_down_1080 = 1,
       .h_y_dc_roi_720 = 98304,   // 540 x 131072 / 720
       .h_y_dc_roi_1080 = 65536,  // 540 x 131072 / 1080
       .h_y_out_height = 540,
       .h_line_mult_720 = 0,
       // ceil(960/384) = 3; ceil(960/3) - 128 x 2 - 1 = 63; 960 > 768: 24
       .h_blocks_per_line_1280 = 3,
       .h_blocks_used_1280 = 24,
       .h_last_block_size_1280 = 63,
       .h_blocks_per_line_1920 = 3,
       .h_blocks_used_1920 = 24,
       .h_last_block_size_1920 = 63,
       .h_xi_start = 0,
       .h_xi_last = 959,
       .h_yi_start = 0,
       .h_yi_last = 539,
       .s_x_down_720 = 1,
       .s_x_dc_clip_width_720 = 960,
       .s_x_dc_roi_720 = 58254,  // tripled: 960 x 131072 / 2160
       .s_x_uc_poly_step_720 = 0,
       .s_x_double_720 = 0,
       .s_x_triple_720 = 1,
       .s_x_out_width = 960,
       .s_y_down_480 = 1,
       .s_y_down_576 = 1,
       .s_y_dc_roi_480 = 98304,   // 540 > 480: code 3, 540 x 131072 / 720
       .s_y_dc_roi_576 = 122880,  // 540 <= 576: code 1, 540 x 131072 / 576
       .s_y_out_height = 540,
       .s_line_mult_480 = 3,
       .s_line_mult_576 = 1,
       .s_blocks_per_line = 3,
       .s_blocks_used = 24,
       .s_last_block_size = 63,
       .s_xi_start = 0,
       .s_xi_last = 959,
       .s_yi_start = 0,
       .s_yi_last = 539}},

    {"960 x 540, general", Window(0, 0, 960, 540, kFill, kFill), kGeneral,
     S{.h_x_down_1280 = 1,
       .h_x_down_1920 = 1,
       .h_x_dc_clip_width_1280 = 960,
       .h_x_dc_clip_width_1920 = 960,
       .h_x_dc_roi_1280 = 98304,
       .h_x_dc_roi_1920 = 65536,
       .h_x_uc_poly_step_1280 = 65536,
       .h_x_uc_poly_step_1920 = 65536,
       .h_x_double_1280 = 0,
       .h_x_out_width = 960,
       .h_y_down_720 = 1,
       .h_y_down_1080 = 1,
       .h_y_dc_roi_720 = 98304,
       .h_y_dc_roi_1080 = 65536,
       .h_y_out_height = 540,
       .h_line_mult_720 = 0,
       // ceil(960/6) - 64 x 2 - 1 = 31
       .h_blocks_per_line_1280 = 3,
       .h_blocks_used_1280 = 24,
       .h_last_block_size_1280 = 31,
       .h_blocks_per_line_1920 = 3,
       .h_blocks_used_1920 = 24,
       .h_last_block_size_1920 = 31,
       .h_xi_start = 0,
       .h_xi_last = 959,
       .h_yi_start = 0,
       .h_yi_last = 539,
       .s_x_down_720 = 0,
       .s_x_dc_clip_width_720 = 720,
       .s_x_dc_roi_720 = 0,
       .s_x_uc_poly_step_720 = 49152,  // ceil(47185920 / 960)
       .s_x_double_720 = 0,
       .s_x_triple_720 = 0,
       .s_x_out_width = 960,
       .s_y_down_480 = 1,
       .s_y_down_576 = 1,
       .s_y_dc_roi_480 = 98304,
       .s_y_dc_roi_576 = 122880,
       .s_y_out_height = 540,
       .s_line_mult_480 = 3,
       .s_line_mult_576 = 1,
       // clip 720: ceil(720/384) = 2; ceil(720/6) - 64 - 1 = 55; 720 > 384: 28
       .s_blocks_per_line = 2,
       .s_blocks_used = 28,
       .s_last_block_size = 55,
       .s_xi_start = 0,
       .s_xi_last = 959,
       .s_yi_start = 0,
       .s_yi_last = 539}},

    {"1920 x 1080, 4-window: 1280 doubled, SD tripled", Window(0, 0, 1920, 1080, kFill, kFill), kFourWindow,
     S{.h_x_down_1280 = 1,
       .h_x_down_1920 = 0,
       .h_x_dc_clip_width_1280 = 1920,
       .h_x_dc_clip_width_1920 = 1920,
       .h_x_dc_roi_1280 = 98304,  // 1920 x 131072 / 2560
       .h_x_dc_roi_1920 = 0,
       .h_x_uc_poly_step_1280 = 65536,
       .h_x_uc_poly_step_1920 = 65536,  // ceil(125829120 / 1920)
       .h_x_double_1280 = 1,
       .h_x_out_width = 1920,
       .h_y_down_720 = 1,
       .h_y_down_1080 = 0,
       .h_y_dc_roi_720 = 131072,  // lines doubled: 1080 x 131072 / 1080
       .h_y_dc_roi_1080 = 0,
       .h_y_out_height = 1080,
       .h_line_mult_720 = 1,
       // ceil(1920/384) = 5; ceil(1920/3) - 512 - 1 = 127; above 1536: 0
       .h_blocks_per_line_1280 = 5,
       .h_blocks_used_1280 = 0,
       .h_last_block_size_1280 = 127,
       .h_blocks_per_line_1920 = 5,
       .h_blocks_used_1920 = 0,
       .h_last_block_size_1920 = 127,
       .h_xi_start = 0,
       .h_xi_last = 1919,
       .h_yi_start = 0,
       .h_yi_last = 1079,
       .s_x_down_720 = 1,
       .s_x_dc_clip_width_720 = 1920,
       .s_x_dc_roi_720 = 116508,  // 1920 x 131072 / 2160
       .s_x_uc_poly_step_720 = 0,
       .s_x_double_720 = 0,
       .s_x_triple_720 = 1,
       .s_x_out_width = 1920,
       .s_y_down_480 = 0,  // 1080 > 960: code 15 against 1080 lines, exact
       .s_y_down_576 = 1,
       .s_y_dc_roi_480 = 0,
       .s_y_dc_roi_576 = 122880,  // code 7: 1080 x 131072 / 1152
       .s_y_out_height = 1080,
       .s_line_mult_480 = 15,
       .s_line_mult_576 = 7,
       .s_blocks_per_line = 5,
       .s_blocks_used = 0,
       .s_last_block_size = 127,
       .s_xi_start = 0,
       .s_xi_last = 1919,
       .s_yi_start = 0,
       .s_yi_last = 1079}},

    {"1920 x 1080, general", Window(0, 0, 1920, 1080, kFill, kFill), kGeneral,
     S{.h_x_down_1280 = 0,
       .h_x_down_1920 = 0,
       .h_x_dc_clip_width_1280 = 1280,
       .h_x_dc_clip_width_1920 = 1920,
       .h_x_dc_roi_1280 = 0,
       .h_x_dc_roi_1920 = 0,
       .h_x_uc_poly_step_1280 = 43691,  // ceil(83886080 / 1920) = ceil(43690.67)
       .h_x_uc_poly_step_1920 = 65536,
       .h_x_double_1280 = 0,
       .h_x_out_width = 1920,
       .h_y_down_720 = 1,
       .h_y_down_1080 = 0,
       .h_y_dc_roi_720 = 98304,  // 1080 x 131072 / 1440
       .h_y_dc_roi_1080 = 0,
       .h_y_out_height = 1080,
       .h_line_mult_720 = 1,
       // 1280: ceil(1280/384) = 4; ceil(1280/6) - 192 - 1 = 21; above 1152: 16
       .h_blocks_per_line_1280 = 4,
       .h_blocks_used_1280 = 16,
       .h_last_block_size_1280 = 21,
       // 1920: ceil(1920/6) - 256 - 1 = 63
       .h_blocks_per_line_1920 = 5,
       .h_blocks_used_1920 = 0,
       .h_last_block_size_1920 = 63,
       .h_xi_start = 0,
       .h_xi_last = 1919,
       .h_yi_start = 0,
       .h_yi_last = 1079,
       .s_x_down_720 = 0,
       .s_x_dc_clip_width_720 = 720,
       .s_x_dc_roi_720 = 0,
       .s_x_uc_poly_step_720 = 24576,  // ceil(47185920 / 1920)
       .s_x_double_720 = 0,
       .s_x_triple_720 = 0,
       .s_x_out_width = 1920,
       .s_y_down_480 = 1,
       .s_y_down_576 = 1,
       .s_y_dc_roi_480 = 117964,  // code 15 against 1200 lines: 1080 x 131072 / 1200
       .s_y_dc_roi_576 = 122880,
       .s_y_out_height = 1080,
       .s_line_mult_480 = 15,
       .s_line_mult_576 = 7,
       .s_blocks_per_line = 2,
       .s_blocks_used = 28,
       .s_last_block_size = 55,
       .s_xi_start = 0,
       .s_xi_last = 1919,
       .s_yi_start = 0,
       .s_yi_last = 1079}},

    {"1280 x 720, 4-window: 1280 and 720 exact", Window(0, 0, 1280, 720, kFill, kFill), kFourWindow,
     S{.h_x_down_1280 = 0,
       .h_x_down_1920 = 1,
       .h_x_dc_clip_width_1280 = 1280,
       .h_x_dc_clip_width_1920 = 1280,
       .h_x_dc_roi_1280 = 0,
       .h_x_dc_roi_1920 = 87381,  // 1280 x 131072 / 1920
       .h_x_uc_poly_step_1280 = 65536,
       .h_x_uc_poly_step_1920 = 65536,
       .h_x_double_1280 = 0,
       .h_x_out_width = 1280,
       .h_y_down_720 = 0,
       .h_y_down_1080 = 1,
       .h_y_dc_roi_720 = 0,
       .h_y_dc_roi_1080 = 87381,  // 720 x 131072 / 1080
       .h_y_out_height = 720,
       .h_line_mult_720 = 0,
       // ceil(1280/3) - 384 - 1 = 42
       .h_blocks_per_line_1280 = 4,
       .h_blocks_used_1280 = 16,
       .h_last_block_size_1280 = 42,
       .h_blocks_per_line_1920 = 4,
       .h_blocks_used_1920 = 16,
       .h_last_block_size_1920 = 42,
       .h_xi_start = 0,
       .h_xi_last = 1279,
       .h_yi_start = 0,
       .h_yi_last = 719,
       .s_x_down_720 = 1,
       .s_x_dc_clip_width_720 = 1280,
       .s_x_dc_roi_720 = 77672,  // 1280 x 131072 / 2160
       .s_x_uc_poly_step_720 = 0,
       .s_x_double_720 = 0,
       .s_x_triple_720 = 1,
       .s_x_out_width = 1280,
       .s_y_down_480 = 0,  // 720 > 480: code 3 against 720 lines, exact
       .s_y_down_576 = 1,
       .s_y_dc_roi_480 = 0,
       .s_y_dc_roi_576 = 109226,  // code 3: 720 x 131072 / 864
       .s_y_out_height = 720,
       .s_line_mult_480 = 3,
       .s_line_mult_576 = 3,
       .s_blocks_per_line = 4,
       .s_blocks_used = 16,
       .s_last_block_size = 42,
       .s_xi_start = 0,
       .s_xi_last = 1279,
       .s_yi_start = 0,
       .s_yi_last = 719}},

    {"1280 x 720, general", Window(0, 0, 1280, 720, kFill, kFill), kGeneral,
     S{.h_x_down_1280 = 0,
       .h_x_down_1920 = 1,
       .h_x_dc_clip_width_1280 = 1280,
       .h_x_dc_clip_width_1920 = 1280,
       .h_x_dc_roi_1280 = 0,
       .h_x_dc_roi_1920 = 87381,
       .h_x_uc_poly_step_1280 = 65536,  // ceil(83886080 / 1280)
       .h_x_uc_poly_step_1920 = 65536,
       .h_x_double_1280 = 0,
       .h_x_out_width = 1280,
       .h_y_down_720 = 0,
       .h_y_down_1080 = 1,
       .h_y_dc_roi_720 = 0,
       .h_y_dc_roi_1080 = 87381,
       .h_y_out_height = 720,
       .h_line_mult_720 = 0,
       .h_blocks_per_line_1280 = 4,
       .h_blocks_used_1280 = 16,
       .h_last_block_size_1280 = 21,
       .h_blocks_per_line_1920 = 4,
       .h_blocks_used_1920 = 16,
       .h_last_block_size_1920 = 21,
       .h_xi_start = 0,
       .h_xi_last = 1279,
       .h_yi_start = 0,
       .h_yi_last = 719,
       .s_x_down_720 = 0,
       .s_x_dc_clip_width_720 = 720,
       .s_x_dc_roi_720 = 0,
       .s_x_uc_poly_step_720 = 36864,  // ceil(47185920 / 1280)
       .s_x_double_720 = 0,
       .s_x_triple_720 = 0,
       .s_x_out_width = 1280,
       .s_y_down_480 = 0,
       .s_y_down_576 = 1,
       .s_y_dc_roi_480 = 0,
       .s_y_dc_roi_576 = 109226,
       .s_y_out_height = 720,
       .s_line_mult_480 = 3,
       .s_line_mult_576 = 3,
       .s_blocks_per_line = 2,
       .s_blocks_used = 28,
       .s_last_block_size = 55,
       .s_xi_start = 0,
       .s_xi_last = 1279,
       .s_yi_start = 0,
       .s_yi_last = 719}},

    {"400 x 300 at (100, 50) with 4-pixel borders, general", Window(100, 50, 400, 300, kFill, kFill, 4, 4),
     kGeneral,
     S{.h_x_down_1280 = 1,
       .h_x_down_1920 = 1,
       .h_x_dc_clip_width_1280 = 392,
       .h_x_dc_clip_width_1920 = 392,
       .h_x_dc_roi_1280 = 40140,  // 392 x 131072 / 1280
       .h_x_dc_roi_1920 = 26760,  // 392 x 131072 / 1920
       .h_x_uc_poly_step_1280 = 65536,
       .h_x_uc_poly_step_1920 = 65536,
       .h_x_double_1280 = 0,
       .h_x_out_width = 392,
       .h_y_down_720 = 1,
       .h_y_down_1080 = 1,
       .h_y_dc_roi_720 = 53156,   // 292 x 131072 / 720
       .h_y_dc_roi_1080 = 35437,  // 292 x 131072 / 1080
       .h_y_out_height = 292,
       .h_line_mult_720 = 0,
       // ceil(392/384) = 2; ceil(392/6) - 64 - 1 = 1; 392 > 384: 28
       .h_blocks_per_line_1280 = 2,
       .h_blocks_used_1280 = 28,
       .h_last_block_size_1280 = 1,
       .h_blocks_per_line_1920 = 2,
       .h_blocks_used_1920 = 28,
       .h_last_block_size_1920 = 1,
       .h_xi_start = 104,
       .h_xi_last = 495,
       .h_yi_start = 54,
       .h_yi_last = 345,
       .s_x_down_720 = 1,
       .s_x_dc_clip_width_720 = 392,
       .s_x_dc_roi_720 = 71361,  // 392 x 131072 / 720
       .s_x_uc_poly_step_720 = 65536,
       .s_x_double_720 = 0,
       .s_x_triple_720 = 0,
       .s_x_out_width = 392,
       .s_y_down_480 = 1,
       .s_y_down_576 = 1,
       .s_y_dc_roi_480 = 79735,  // 292 x 131072 / 480
       .s_y_dc_roi_576 = 66446,  // 292 x 131072 / 576
       .s_y_out_height = 292,
       .s_line_mult_480 = 1,
       .s_line_mult_576 = 1,
       .s_blocks_per_line = 2,
       .s_blocks_used = 28,
       .s_last_block_size = 1,
       .s_xi_start = 104,
       .s_xi_last = 495,
       .s_yi_start = 54,
       .s_yi_last = 345}},
};

// Describe is compared first so a mismatch prints every field by name; operator== then also
// catches a field the text leaves out.
TEST(ScaleFactors, HandComputedWindows) {
    for (const ScaleCase& c : kScaleCases) {
        const S got = CalcOne(c.window, c.num_windows);
        EXPECT_EQ(Describe(got), Describe(c.want)) << c.what;
        EXPECT_TRUE(got == c.want) << c.what;
    }
}

// The output record starts as another case's result, so any field written only under some
// condition would keep the stale value and fail the comparison.
TEST(ScaleFactors, EveryFieldIsRecomputedOverAStaleRecord) {
    // A 4-window result left in the record (doubling, tripling, 7-bit block sizes) must not leak into a
    // general one, nor the other way round.
    for (const ScaleCase& stale : kScaleCases) {
        for (const ScaleCase& c : kScaleCases) {
            std::array<L, 1> layouts = {c.window};
            std::array<S, 1> sf = {stale.want};
            // sd43 false matches the default CalcOne used for the expected values.
            SYA_CalcScaleFactors(kMode1080, 1, layouts, sf, c.num_windows, false);
            EXPECT_TRUE(sf[0] == c.want) << c.what << " over " << stale.what;
        }
    }
}

// The cases read the SD line multiplier codes 1, 3, 7, 15 as 480, 720, 960 and 1200 lines (1080 in
// the 4-window model) for 480-line input, and 1, 3, 7 as 576, 864 and 1152 lines for 576-line
// input.
TEST(ScaleFactors, VerticalSdLineMultiplication) {
    // sh is the SD picture height; code, down flag and ratio are given for the 480- and 576-line
    // inputs.
    struct Case {
        uint32_t sh, num_windows;
        uint8_t mult_480, down_480;
        uint32_t roi_480;
        uint8_t mult_576, down_576;
        uint32_t roi_576;
    };
    // The smallest code whose line count reaches the picture height is chosen; an equal count
    // needs no scaling (down 0, ratio 0), otherwise the ratio is height × 131,072 / lines: 481
    // takes code 3, 481 × 131,072 / 720 = 87,563.
    const Case cases[] = {
        {300, kGeneral, 1, 1, 81920, 1, 1, 68266},        // 300/480, 300/576
        {480, kGeneral, 1, 0, 0, 1, 1, 109226},           // 480 = r: exact; 480/576
        {481, kGeneral, 3, 1, 87563, 1, 1, 109454},       // 481/720, 481/576
        {576, kGeneral, 3, 1, 104857, 1, 0, 0},           // 576/720; 576 = r
        {720, kGeneral, 3, 0, 0, 3, 1, 109226},           // 720 = r; 720/864
        {721, kGeneral, 7, 1, 98440, 7, 1, 82033},        // 721/960, 721/1152
        {864, kGeneral, 7, 1, 117964, 7, 1, 98304},       // 864/960, 864/1152
        {960, kGeneral, 7, 0, 0, 7, 1, 109226},           // 960 = r; 960/1152
        {961, kGeneral, 15, 1, 104966, 7, 1, 109340},     // 961/1200, 961/1152
        {961, kFourWindow, 15, 1, 116629, 7, 1, 109340},  // 961/1080
        {1080, kFourWindow, 15, 0, 0, 7, 1, 122880},      // 1080 = r in 4-window
        {1080, kGeneral, 15, 1, 117964, 7, 1, 122880},    // 1080/1200
        {1200, kGeneral, 15, 0, 0, 7, 1, 136533},         // 1200 = r; 1200/1152
    };
    // At 1200 lines the 576 input stays at code 7, so its ratio 1200 × 131,072 / 1152 = 136,533
    // exceeds 131,072 with the down flag still set.
    for (const Case& c : cases) {
        // Width 720 throughout, so only the vertical fields change from case to case.
        const S s = CalcOne(Window(0, 0, 720, c.sh, kFill, kFill), c.num_windows);
        EXPECT_EQ(s.s_y_out_height, c.sh);
        EXPECT_EQ(s.s_line_mult_480, c.mult_480) << c.sh << "/" << c.num_windows;
        EXPECT_EQ(s.s_y_down_480, c.down_480) << c.sh << "/" << c.num_windows;
        EXPECT_EQ(s.s_y_dc_roi_480, c.roi_480) << c.sh << "/" << c.num_windows;
        EXPECT_EQ(s.s_line_mult_576, c.mult_576) << c.sh << "/" << c.num_windows;
        EXPECT_EQ(s.s_y_down_576, c.down_576) << c.sh << "/" << c.num_windows;
        EXPECT_EQ(s.s_y_dc_roi_576, c.roi_576) << c.sh << "/" << c.num_windows;
    }
}

// Blocks per line are ceil(clip / 384); blocks used fall from 30 to 28, 24, 16 and 0 as that count
// grows from 1 to 5; the last block size is ceil(clip / 3) in the 4-window record or ceil(clip /
// 6) in the general one, less 128 or 64 per earlier block, less 1.
TEST(ScaleFactors, LineBufferBlocksAtEachStep) {
    // The 1920 clip width equals the picture width below 1920.
    struct Case {
        uint32_t clip;
        uint8_t per_line, used, last_four, last_general;
    };
    // Each step is taken on both sides: 384 fills one block, ceil(384/3) − 1 = 127, while 385
    // opens a second, ceil(385/3) − 128 − 1 = 0.
    const Case cases[] = {
        {384, 1, 30, 127, 63},  // ceil(384/3) - 1, ceil(384/6) - 1
        {385, 2, 28, 0, 0},     // 129 - 128 - 1, 65 - 64 - 1
        {768, 2, 28, 127, 63}, {769, 3, 24, 0, 0},     {1152, 3, 24, 127, 63},
        {1153, 4, 16, 0, 0},   {1536, 4, 16, 127, 63}, {1537, 5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        for (const bool four : {true, false}) {
            // Height 100 keeps the vertical path out of the way; only the 1920 block fields are
            // checked.
            const S s = CalcOne(Window(0, 0, c.clip, 100, kFill, kFill), four ? kFourWindow : kGeneral);
            ASSERT_EQ(s.h_x_dc_clip_width_1920, c.clip);
            EXPECT_EQ(s.h_blocks_per_line_1920, c.per_line) << c.clip << " four " << four;
            EXPECT_EQ(s.h_blocks_used_1920, c.used) << c.clip << " four " << four;
            EXPECT_EQ(s.h_last_block_size_1920, four ? c.last_four : c.last_general)
                << c.clip << " four " << four;
        }
    }
}

// 40000 × 131,072 = 5,242,880,000, above 2^32 = 4,294,967,296, so the ratio needs a wider product;
// 40000 lies far beyond any raster and only exercises the arithmetic.
TEST(ScaleFactors, ProductsDoNotOverflow32Bits) {
    // 40000 x 131072 exceeds 32 bits: the ratios must still be the true quotients.
    const S four = CalcOne(Window(0, 0, 100, 40000, kFill, kFill), kFourWindow);
    // With the 720 line multiplier on, the 4-window model divides by 1080 lines and the general
    // one by 1440: 5,242,880,000 / 1080 = 4,854,518.5, truncated.
    EXPECT_EQ(four.h_y_dc_roi_720, 4854518u);  // 40000 x 131072 / 1080
    EXPECT_EQ(four.h_y_dc_roi_1080, 4854518u);
    EXPECT_EQ(four.s_y_dc_roi_480, 4854518u);  // code 15 against 1080 lines
    EXPECT_EQ(four.s_y_dc_roi_576, 4551111u);  // 40000 x 131072 / 1152
    const S general = CalcOne(Window(0, 0, 100, 40000, kFill, kFill), kGeneral);
    EXPECT_EQ(general.h_y_dc_roi_720, 3640888u);  // / 1440
    EXPECT_EQ(general.s_y_dc_roi_480, 4369066u);  // / 1200
    // A 40000-wide window checks the horizontal SD ratio the same way: 5,242,880,000 / 2160 =
    // 2,427,259.3.
    const S wide = CalcOne(Window(0, 0, 40000, 100, kFill, kFill), kFourWindow);
    EXPECT_EQ(wide.s_x_dc_roi_720, 2427259u);  // 40000 x 131072 / 2160
}

// From here the active picture rectangle matters: 1920 x 1080 has square pixels.
TEST(ScaleFactors, PillarboxedSdPicture) {
    // 4:3 in a full-raster window: 1080 x 4/3 = 1440 wide, centred at (1920 - 1440) / 2 = 240.
    const L window = Window(0, 0, 1920, 1080, kFill, 2);
    const S four = CalcOne(window, kFourWindow);
    const S general = CalcOne(window, kGeneral);
    // Both variants place the SD picture alike; only the way they scale 720 to 1440 differs.
    for (const S& s : {four, general}) {
        EXPECT_EQ(s.s_xi_start, 240u);
        EXPECT_EQ(s.s_xi_last, 1679u);
        EXPECT_EQ(s.s_x_out_width, 1440u);
        EXPECT_EQ(s.s_yi_start, 0u);
        EXPECT_EQ(s.s_yi_last, 1079u);
    }
    // The 4-window record triples 720 to 2160 and then scales down: 1440 × 131,072 / 2160 =
    // 87,381.
    EXPECT_EQ(four.s_x_triple_720, 1);
    EXPECT_EQ(four.s_x_dc_clip_width_720, 1440u);
    EXPECT_EQ(four.s_x_dc_roi_720, 87381u);  // 1440 x 131072 / 2160
    EXPECT_EQ(four.s_blocks_per_line, 4);    // ceil(1440/384)
    EXPECT_EQ(four.s_last_block_size, 95);   // ceil(1440/3) - 384 - 1
    EXPECT_EQ(four.s_blocks_used, 16);
    // The general record has no tripling: it upscales 720 to 1440 with the poly step, 720 × 65,536
    // / 1440 = 32,768, and sets no down flag.
    EXPECT_EQ(general.s_x_down_720, 0);
    EXPECT_EQ(general.s_x_uc_poly_step_720, 32768u);  // ceil(47185920 / 1440)
}

TEST(ScaleFactors, PositionsTruncateTheirFractions) {
    // 16:9 in 1000 x 500: 500 x 16/9 = 888.89 wide, left 10 + 111.11 / 2 = 65.56.
    const S s = CalcOne(Window(10, 20, 1000, 500, 0, kFill), kGeneral);
    EXPECT_EQ(s.h_xi_start, 65u);  // not 66
    EXPECT_EQ(s.h_xi_last, 953u);  // 65.56 + 888.89 - 1 = 953.44
    // The width 888.89 comes out as 889, while both positions drop their fractions.
    EXPECT_EQ(s.h_x_out_width, 889u);
    // Vertically the 16:9 picture fills all 500 lines, from 20 to 20 + 500 − 1 = 519.
    EXPECT_EQ(s.h_yi_start, 20u);
    EXPECT_EQ(s.h_yi_last, 519u);
    EXPECT_EQ(s.h_y_out_height, 500u);
}

// Count 2 over four records: only the first two scaler records are computed, and records 2 and 3
// keep the sentinel.
TEST(ScaleFactors, OnlyTheFirstWindowsAndOnlyWithinTheRecords) {
    // Two distinctive fields over defaults; the whole record is compared with operator==
    // afterwards.
    const S sentinel{.h_x_out_width = 1234, .s_yi_last = 77};
    std::array<L, 4> layouts;
    layouts.fill(Window(0, 0, 960, 540, kFill, kFill));
    std::array<S, 4> sf;
    sf.fill(sentinel);
    SYA_CalcScaleFactors(kMode1080, 2, layouts, sf, kGeneral, false);
    EXPECT_EQ(sf[1].h_x_out_width, 960u);
    EXPECT_TRUE(sf[2] == sentinel);
    EXPECT_TRUE(sf[3] == sentinel);

    // More windows asked for than records given: the shorter span bounds the work.
    std::array<S, 3> short_sf;
    short_sf.fill(sentinel);
    // 16 windows asked for with 2 layouts and 3 scaler records: the work stops at the shorter
    // span, so scaler record 2 stays the sentinel and nothing past either span is touched.
    SYA_CalcScaleFactors(kMode1080, 16, std::span<const L>(layouts.data(), 2), short_sf, kGeneral, false);
    EXPECT_EQ(short_sf[1].h_x_out_width, 960u);
    EXPECT_TRUE(short_sf[2] == sentinel);
}

// ---------------------------------------------------------------------------------------------------
// Factory-default image

// Every record of the image sits where the address rule puts it and is the packed default window.
void ExpectImageFollowsAddressRule(const Bytes& image, uint32_t num_windows, bool sd43, uint32_t gap) {
    // Working records reused for every layout; each default layout fills the first w of them.
    SyaLayout records{};
    SyaScaleFactors sf{};
    for (uint32_t w = 1; w <= num_windows; ++w) {
        for (uint32_t m = 0; m < 4; ++m) {
            for (uint32_t l = 0; l < 32; ++l) {
                SYA_DefaultLayout(m, w, l, records, num_windows, sd43, gap);
                // The expected record packs each default window with the scale factors for that
                // same mode and window count.
                SYA_CalcScaleFactors(m, w, records, sf, num_windows, sd43);
                const uint32_t at = SYA_LayoutAddress(m, w, l);
                for (uint32_t k = 0; k < w; ++k) {
                    // Packed onto all ones, so bits the packer leaves alone match the image, whose
                    // spare bits stay FFh.
                    Bytes want(128, 0xFF);
                    SYA_PackWindow(want, 0, records[k], sf[k], num_windows);
                    // Window k of a layout lies 128 × k bytes after the layout's address.
                    const auto rec = image.begin() + at + 128 * k;
                    ASSERT_TRUE(std::equal(want.begin(), want.end(), rec))
                        << "windows " << w << " mode " << m << " layout " << l << " window " << k;
                }
            }
        }
    }
}

TEST(DefaultImage, SizeOfEachModelsArea) {
    struct Case {
        uint32_t num_windows, size;
    };
    // Each image is exactly as long as the model's layout area given by SYA_LayoutAreaSize; 16
    // windows is checked in the next test.
    for (const Case c : {Case{4, 163840}, Case{6, 344064}, Case{9, 737280}, Case{12, 1277952}})
        EXPECT_EQ(SYA_BuildDefaultLayoutArea(c.num_windows, false, 2).size(), c.size) << c.num_windows;
}

TEST(DefaultImage, SixteenWindowImageInAddressOrder) {
    const Bytes image = SYA_BuildDefaultLayoutArea(16, true, 2);
    ASSERT_EQ(image.size(), 2228224u);
    // The 1- to 4-window layouts fill the first 163,840 bytes; the 5-window ones start right after.
    EXPECT_EQ(SYA_LayoutAddress(0, 5, 0), 163840u);
    // The last 4-window layout, mode 3 layout 31, starts at 18000h + 4 × 128 × 127 = 163,328 and
    // ends 512 bytes later at 163,840, leaving no gap before the 5-window block.
    EXPECT_EQ(SYA_LayoutAddress(3, 4, 31) + 4 * 128, 163840u);
    // Every record of all 16 window counts is checked, with the SD 4:3 flag set and gap 2.
    ExpectImageFollowsAddressRule(image, 16, true, 2);
}

TEST(DefaultImage, SixWindowImageInAddressOrder) {
    // A different SD setting and gap from the 16-window image, so both parameters are seen to
    // reach the image.
    const Bytes image = SYA_BuildDefaultLayoutArea(6, false, 5);
    ASSERT_EQ(image.size(), 344064u);
    ExpectImageFollowsAddressRule(image, 6, false, 5);
}

TEST(DefaultImage, SpareBitsOfEveryRecordStay255) {
    struct Case {
        uint32_t num_windows, used_bits;
    };
    for (const Case c : {Case{4, 593}, Case{16, 638}}) {
        const Bytes image = SYA_BuildDefaultLayoutArea(c.num_windows, false, 2);
        // 593 / 8 gives byte 74 with spare bits from bit 1, mask FEh; 638 gives byte 79 from bit
        // 6, mask C0h.
        const uint32_t first_spare_byte = c.used_bits / 8;
        const uint8_t spare_mask = uint8_t(0xFF << (c.used_bits % 8));
        // The image is dense, so every 128-byte step starts a record and each one's spare bits are
        // checked.
        for (size_t rec = 0; rec < image.size(); rec += 128) {
            ASSERT_EQ(image[rec + first_spare_byte] & spare_mask, spare_mask)
                << c.num_windows << " record " << rec;
            for (uint32_t b = first_spare_byte + 1; b < 128; ++b)
                ASSERT_EQ(image[rec + b], 0xFF) << c.num_windows << " record " << rec << " byte " << b;
        }
    }
}

TEST(DefaultImage, FourWindowLayoutOneAt1080) {
    // Layout 1 with 4 windows at 1920 x 1080: 960 x 540 quarters; 16:9 fits exactly, 4:3 is
    // pillarboxed to 720 wide, 120 in from the window's left.
    const Bytes four = SYA_BuildDefaultLayoutArea(4, false, 2);
    const Bytes sixteen = SYA_BuildDefaultLayoutArea(16, false, 2);
    const uint32_t xs[] = {0, 960, 0, 960}, ys[] = {0, 0, 540, 540};
    for (uint32_t k = 0; k < 4; ++k) {
        // Mode 3, 4 windows, layout 0: 18000h + 4 × 128 × 96 = 24000h, with window k 128 × k bytes
        // further on.
        const uint32_t rec = SYA_LayoutAddress(3, 4, 0) + 128 * k;
        // The same layout is read from a 4-window and a 16-window image, each in its own record
        // variant, and the layout fields must agree.
        for (const auto& [image, n] : {std::pair{&four, kFourWindow}, std::pair{&sixteen, kGeneral}}) {
            const L l = SYA_UnpackWindow(*image, rec, n);
            EXPECT_EQ(l.q_x, xs[k]);
            EXPECT_EQ(l.q_y, ys[k]);
            EXPECT_EQ(l.q_w, 960u);
            EXPECT_EQ(l.q_h, 540u);
            EXPECT_EQ(l.umd_s, 2);
            EXPECT_EQ(l.umd_x, xs[k] + 224);
            EXPECT_EQ(l.umd_y, ys[k] + 481);
            EXPECT_EQ(l.tally_s, 31);
        }
        // 4-window record: HD down-scaled to 960 without doubling, SD tripled then down-scaled.
        EXPECT_EQ(SYA_GetBits(four, rec, 72, 11), 960u);          // h_x_dc_clip_width_1280
        EXPECT_EQ(SYA_GetBits(four, rec, 94, 17), 98304u);        // h_x_dc_roi_1280
        EXPECT_EQ(SYA_GetBits(four, rec, 128, 1), 0u);            // h_x_double_1280
        // h_xi_start equals the window's left edge because the 16:9 picture fills the 960-wide
        // window exactly.
        EXPECT_EQ(SYA_GetBits(four, rec, 218, 11), xs[k]);        // h_xi_start
        EXPECT_EQ(SYA_GetBits(four, rec, 285, 17), 43690u);       // s_x_dc_roi_720: 720 x 131072 / 2160
        EXPECT_EQ(SYA_GetBits(four, rec, 303, 1), 1u);            // s_x_triple_720
        EXPECT_EQ(SYA_GetBits(four, rec, 304, 11), 720u);         // s_x_out_width
        // The 720-wide SD picture starts (960 − 720) / 2 = 120 columns into the window.
        EXPECT_EQ(SYA_GetBits(four, rec, 385, 11), xs[k] + 120);  // s_xi_start
        // General record: poly steps in place of the flags; SD 720 wide needs no scaling.
        EXPECT_EQ(SYA_GetBits(sixteen, rec, 128, 17), 65536u);  // h_x_uc_poly_step_1280
        EXPECT_EQ(SYA_GetBits(sixteen, rec, 293, 1), 0u);       // s_x_down_720
        EXPECT_EQ(SYA_GetBits(sixteen, rec, 333, 17), 65536u);  // s_x_uc_poly_step_720: ceil(47185920 / 720)
        EXPECT_EQ(SYA_GetBits(sixteen, rec, 430, 11), xs[k] + 120);
    }
}

}  // namespace
}  // namespace vantrel
