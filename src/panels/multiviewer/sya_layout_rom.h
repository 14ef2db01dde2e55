// Multiviewer layout store: where the layouts sit in the unit's serial flash, how one window is packed
// into its 128-byte record, and the scaler parameters the FPGA needs to fit each kind of input into a
// window. Pure computation, no device access.
//
// For every window count w from 1 to the model's window count, every output mode and every one of the
// 32 layouts there is one 128-byte record per window. Records are bit-packed little-endian: bit b of a
// record is bit (b mod 8) of its byte (b div 8); a field of width n at bit offset o holds the low n bits
// of its value, least significant bit at o.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "panels/multiviewer/sya_layout.h"

namespace vantrel {

// Scaler parameters of one window. The "h" fields serve HD inputs (1280 x 720, 1920 x 1080), the "s"
// fields SD inputs (720 x 480, 720 x 576). Ratios (roi) carry 17 fraction bits, up-scale steps 16.
struct SYA_SCALE_FACTOR_TYPE {
    uint8_t h_x_down_1280 = 0, h_x_down_1920 = 0;
    uint32_t h_x_dc_miss_1280 = 0, h_x_dc_miss_1920 = 0;
    uint32_t h_x_dc_clip_width_1280 = 0, h_x_dc_clip_width_1920 = 0;
    uint32_t h_x_dc_roi_1280 = 0, h_x_dc_roi_1920 = 0;
    uint32_t h_x_uc_poly_step_1280 = 0, h_x_uc_poly_step_1920 = 0;
    uint8_t h_x_double_1280 = 0;
    uint32_t h_x_out_width = 0;
    uint8_t h_y_down_720 = 0, h_y_down_1080 = 0;
    uint32_t h_y_dc_roi_720 = 0, h_y_dc_roi_1080 = 0;
    uint32_t h_y_out_height = 0;
    uint8_t h_line_mult_720 = 0;
    uint8_t h_blocks_per_line_1280 = 0, h_blocks_used_1280 = 0, h_last_block_size_1280 = 0;
    uint8_t h_blocks_per_line_1920 = 0, h_blocks_used_1920 = 0, h_last_block_size_1920 = 0;
    uint32_t h_xi_start = 0, h_xi_last = 0, h_yi_start = 0, h_yi_last = 0;
    uint8_t s_x_down_720 = 0;
    uint32_t s_x_dc_miss_720 = 0;
    uint32_t s_x_dc_clip_width_720 = 0;
    uint32_t s_x_dc_roi_720 = 0;
    uint32_t s_x_uc_poly_step_720 = 0;
    uint8_t s_x_double_720 = 0, s_x_triple_720 = 0;
    uint32_t s_x_out_width = 0;
    uint8_t s_y_down_480 = 0, s_y_down_576 = 0;
    uint32_t s_y_dc_roi_480 = 0, s_y_dc_roi_576 = 0;
    uint32_t s_y_out_height = 0;
    uint8_t s_line_mult_480 = 0, s_line_mult_576 = 0;
    uint8_t s_blocks_per_line = 0, s_blocks_used = 0, s_last_block_size = 0;
    uint32_t s_xi_start = 0, s_xi_last = 0, s_yi_start = 0, s_yi_last = 0;

    bool operator==(const SYA_SCALE_FACTOR_TYPE&) const = default;
};

using SyaScaleFactors = std::array<SYA_SCALE_FACTOR_TYPE, kSyaMaxWindows>;

constexpr uint32_t kSyaRecordSize = 128;
constexpr uint32_t kSyaLayoutBase = 0xA00000;     // every model but the RV-FOLD 3
constexpr uint32_t kSyaLayoutBaseJuc = 0x300000;  // RV-FOLD 3

// Offset of the layouts of window count w within the layout area: 16384 * w * (w - 1) / 2 for w = 1..16,
// 220000h for any other count.
uint32_t SYA_WindowsBase(uint32_t windows);

// Offset of layout (mode, windows, layout) within the layout area.
uint32_t SYA_LayoutAddress(uint32_t mode, uint32_t windows, uint32_t layout);

// Size of the whole layout area of a model with `num_windows` windows: the base of num_windows + 1.
uint32_t SYA_LayoutAreaSize(uint32_t num_windows);

// Bit packing within the record that starts at byte `record_offset` of `buffer`. Width 1..32. Writing
// changes only the field's own bits. Bits beyond the buffer are neither read nor written.
void SYA_SetBits(std::span<uint8_t> buffer, uint32_t record_offset, uint32_t value, uint32_t bit_offset,
                 uint32_t width);
uint32_t SYA_GetBits(std::span<const uint8_t> buffer, uint32_t record_offset, uint32_t bit_offset,
                     uint32_t width);

// Packs one window (layout and scaler fields) into the record at `record_offset`, in the 4-window
// variant when num_windows is 4 and the general one otherwise. Bits of the record beyond the last field
// are left as they were.
void SYA_PackWindow(std::span<uint8_t> buffer, uint32_t record_offset, const SYA_LAYOUT_TYPE& layout,
                    const SYA_SCALE_FACTOR_TYPE& sf, uint32_t num_windows);

// Unpacks the layout fields of the record at `record_offset` (the reverse of the layout half of
// SYA_PackWindow): q_w and q_h from the end column and line. Scaler fields are not read back.
SYA_LAYOUT_TYPE SYA_UnpackWindow(std::span<const uint8_t> buffer, uint32_t record_offset, uint32_t num_windows);

// The window as the unit keeps it once packed: every field cut to its width in the record, q_w and q_h
// as a read returns them from the stored end column and line. A record read from a unit is its own
// stored form, whatever the unit held (erased flash, a meter position wrapped past the raster).
SYA_LAYOUT_TYPE SYA_StoredWindow(const SYA_LAYOUT_TYPE& layout, uint32_t num_windows);

// Scaler parameters of the first `windows` windows from their layout records.
void SYA_CalcScaleFactors(uint32_t mode, uint32_t windows, std::span<const SYA_LAYOUT_TYPE> layouts,
                          std::span<SYA_SCALE_FACTOR_TYPE> sf, uint32_t num_windows, bool sd43);

// The whole layout area of a model with `num_windows` windows built from the factory defaults: for
// w = 1..num_windows, mode 0..3, layout 0..31 the default layout, its scaler parameters and its w packed
// windows, one after the other. Bytes beyond each record's last field stay 255.
std::vector<uint8_t> SYA_BuildDefaultLayoutArea(uint32_t num_windows, bool sd43, uint32_t gap);

// The layout ROM sets of the catalogue (1..6): window count of the image and flash base. Any other
// number is taken as set 6.
struct SyaRomSet {
    uint32_t windows;
    uint32_t flash_base;
};
SyaRomSet SYA_RomSet(uint8_t rom_num);

}  // namespace vantrel
