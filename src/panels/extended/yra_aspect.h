// The extended converter's aspect converter as the Aspect tab shows it: an input raster (a row of the
// Input Mode list) converted to an output raster (a row of the Output Mode list) under an input image
// aspect and an output aspect mode, and the two previews that picture it. The calculation serves the
// preview only; the device receives just the four settings (SD input and output aspect, image aspect,
// output aspect mode).
//
// Arithmetic: ratios are single-precision values; every formula is evaluated in double precision from
// the stored single and integer values and rounded to single precision where a single field stores it.
// Round is to the nearest integer, ties to even, of the value first rounded to single precision;
// even-round of x is 2 x Round(x / 2).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "panels/extended/yra_format.h"

class QPainter;

namespace vantrel::yra {

// "nc" is the whole picture of an image (no cut), "im" the region the conversion uses; x1, y1 are the
// first and x2, y2 the last pixel column and row of a region; a is a display aspect, pa a pixel aspect.
struct YRA_ASPECT_CONVERT_TYPE {
    uint8_t in_mode = 0, out_mode = 0;  // rows of the Input Mode and Output Mode lists
    uint8_t in_image_aspect = 0;        // row of the input image aspect list (0 = "Input")
    uint8_t out_image_aspect = 0;       // output aspect mode 0 to 4
    uint32_t in_w = 0, in_h = 0, in_aw = 0, in_ah = 0;
    float in_a = 0, in_pa = 0;
    uint32_t out_w = 0, out_h = 0, out_aw = 0, out_ah = 0;
    float out_a = 0, out_pa = 0;
    // the input picture inside the input raster
    uint32_t in_im_nc_w = 0, in_im_nc_h = 0, in_im_nc_aw = 0, in_im_nc_ah = 0;
    float in_im_nc_a = 0;
    uint32_t in_im_nc_x1 = 0, in_im_nc_y1 = 0, in_im_nc_x2 = 0, in_im_nc_y2 = 0;
    // the input region that is converted
    uint32_t in_im_w = 0, in_im_h = 0, in_im_aw = 0, in_im_ah = 0;
    float in_im_a = 0;
    uint32_t in_im_x1 = 0, in_im_y1 = 0, in_im_x2 = 0, in_im_y2 = 0;
    // the whole input picture as it lands on the output raster; it may extend beyond it, so its
    // position may be negative: computed signed, stored as the 32-bit pattern (see Signed())
    uint32_t out_im_nc_w = 0, out_im_nc_h = 0, out_im_nc_aw = 0, out_im_nc_ah = 0;
    float out_im_nc_a = 0;
    uint32_t out_im_nc_x1 = 0, out_im_nc_y1 = 0, out_im_nc_x2 = 0, out_im_nc_y2 = 0;
    // the output region that receives the picture
    uint32_t out_im_w = 0, out_im_h = 0, out_im_aw = 0, out_im_ah = 0;
    float out_im_a = 0;
    int32_t out_im_x1 = 0, out_im_y1 = 0, out_im_x2 = 0, out_im_y2 = 0;
    // sizes of the two preview rectangles
    float in_pv_w = 0, in_pv_h = 0, out_pv_w = 0, out_pv_h = 0;
};

// A position stored in one of the record's unsigned fields, read back as the signed value computed.
constexpr int32_t Signed(uint32_t stored) { return static_cast<int32_t>(stored); }

// Output aspect modes (the output aspect list).
enum OutputAspectMode : uint8_t { kFit = 0, kFillCentre = 1, kFillLeftTop = 2, kFillRightBottom = 3, kStretch = 4 };

// A raster of the Input Mode / Output Mode lists: size and display aspect, as the row's text gives
// them with the aspect in lowest terms ("VESA 1280x768 (1280:768)" is 5:3).
struct Raster {
    uint32_t w, h, aw, ah;
};
std::optional<Raster> InputModeRaster(bool pq_3g, int row);
std::optional<Raster> OutputModeRaster(bool pq_3g, int row);
// Picture aspect of a row of the input image aspect list; nothing for row 0 ("Input") and rows
// outside the list.
struct AspectRatio {
    uint32_t aw, ah;
};
std::optional<AspectRatio> ImageAspectRatio(int row);

// Fills every field of `ac` (the preview sizes excepted) for the given list rows of the unit's list
// form. A row outside its list (a list without a selection gives -1; a device value the list does not
// hold) is refused: false, and `ac` is left as it was.
bool Calc_Aspect_Conversion(YRA_ASPECT_CONVERT_TYPE& ac, bool pq_3g, int in_mode, int out_mode, int in_image_aspect,
                            int out_image_aspect);

// --- register bytes ---
enum class AspectSetting : uint8_t { SdInput, SdOutput, ImageAspect, OutputAspect };
struct AspectWrite {
    uint16_t address;
    uint8_t value;  // the byte to write
    bool needed;    // the setting's compared bits differ from the mirror
};
// The byte the setting's handler writes for list item `item` against the register mirror `block`
// (512 bytes); nothing for an item outside the setting's list.
std::optional<AspectWrite> AspectSettingWrite(AspectSetting setting, int item, const uint8_t* block);

// --- the preview's rasters from the device, when the "Preview" check box follows the device ---
// Input Mode row taken when the scaler's source input is not locked to a known format.
constexpr uint8_t kUnknownInputMode = 33;
// Input Mode row of the scaler's source input (scaler source in byte 51 bit 0, SD aspect in byte 35).
uint8_t PreviewInputMode(const uint8_t* block, const InputFormat& sdi, const InputFormat& hdmi);
// Output Mode row of the scaler's output format (byte 34 bits 0-5, SD aspect in byte 36).
uint8_t PreviewOutputMode(const uint8_t* block);

// --- preview ---
constexpr float kPreviewHeight = 162, kPreviewHalfWidth = 355, kPreviewTop = 95;
constexpr uint32_t kPreviewBackground = 0xFF000000u, kPreviewPicture = 0xFFFFFFFFu, kPreviewCircle = 0xFF0000FFu,
                   kPreviewRegion = 0xFFFF0000u;

struct PreviewRect {
    float left, top, width, height;
};
struct PreviewPlacement {
    PreviewRect in, out;  // on the Aspect tab
};
// Sets the record's preview sizes (each preview 162 high and as wide as its raster's display aspect)
// and places the two previews, each centred in its 355-pixel half of the tab.
PreviewPlacement PlacePreviews(YRA_ASPECT_CONVERT_TYPE& ac);

// One shape of a preview, spanning (x1, y1) to (x2, y2): a region of width w and height h placed at
// (x, y) spans (x, y) to (x + w - 1, y + h - 1).
struct PreviewShape {
    enum Kind : uint8_t { Fill, FillEllipse, Outline } kind;
    float x1, y1, x2, y2;
    uint32_t argb;
};
struct PreviewScene {
    float width = 0, height = 0;  // the preview rectangle; drawing is clipped to (0, 0)-(w - 1, h - 1)
    std::vector<PreviewShape> shapes;  // in drawing order
};
// Input preview: the input picture (white), the largest circle that fits it (blue) and the converted
// region (red outline). Output preview: the whole picture on the output (white) and the circle as the
// conversion shapes it (blue). Empty scenes before the record and its preview sizes are computed.
PreviewScene AspectInPreview(const YRA_ASPECT_CONVERT_TYPE& ac);
PreviewScene AspectOutPreview(const YRA_ASPECT_CONVERT_TYPE& ac);
// Paints a scene onto a preview rectangle's own coordinates, over its black fill.
void PaintAspectPreview(QPainter& painter, const PreviewScene& scene);

}  // namespace vantrel::yra
