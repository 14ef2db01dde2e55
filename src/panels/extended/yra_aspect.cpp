#include "panels/extended/yra_aspect.h"

#include <QBrush>
#include <QPainter>
#include <QPen>
#include <cmath>
#include <numeric>
#include <string_view>

#include "panels/extended/yra_items.h"

namespace vantrel::yra {

namespace {

// Single precision of a value computed in double precision.
float Single(double v) { return static_cast<float>(v); }

// Round: the value in single precision, then to the nearest integer with ties to even.
double Round(double x) { return std::nearbyint(static_cast<double>(Single(x))); }
// Even-round: 2 x Round(x / 2), x first in single precision.
double EvenRound(double x) { return 2.0 * std::nearbyint(static_cast<double>(Single(x)) / 2.0); }

// A count that the geometry guarantees to be non-negative and in range.
uint32_t Count(double v) { return v <= 0 ? 0u : static_cast<uint32_t>(v); }

bool Digit(char c) { return c >= '0' && c <= '9'; }

// Reads the unsigned number at text[pos], moving pos past it; false when there is none.
bool Number(std::string_view text, size_t& pos, uint32_t& value) {
    if (pos >= text.size() || !Digit(text[pos])) return false;
    value = 0;
    while (pos < text.size() && Digit(text[pos])) value = value * 10 + static_cast<uint32_t>(text[pos++] - '0');
    return true;
}

// "w:h" starting at `pos`, reduced to lowest terms.
std::optional<AspectRatio> Ratio(std::string_view text, size_t pos) {
    AspectRatio r{};
    if (!Number(text, pos, r.aw) || pos >= text.size() || text[pos] != ':' || !Number(text, ++pos, r.ah) ||
        r.aw == 0 || r.ah == 0)
        return std::nullopt;
    const uint32_t g = std::gcd(r.aw, r.ah);
    return AspectRatio{r.aw / g, r.ah / g};
}

// A mode row "<kind> WxH (w:h)".
std::optional<Raster> ParseRaster(std::string_view text) {
    size_t pos = text.find(' ');
    Raster r{};
    if (pos == std::string_view::npos || !Number(text, ++pos, r.w) || pos >= text.size() || text[pos] != 'x' ||
        !Number(text, ++pos, r.h) || r.w == 0 || r.h == 0)
        return std::nullopt;
    const size_t open = text.find('(', pos);
    if (open == std::string_view::npos) return std::nullopt;
    const std::optional<AspectRatio> a = Ratio(text, open + 1);
    if (!a) return std::nullopt;
    r.aw = a->aw;
    r.ah = a->ah;
    return r;
}

std::optional<Raster> RowRaster(ItemList rows, int row) {
    if (row < 0 || static_cast<size_t>(row) >= rows.size()) return std::nullopt;
    return ParseRaster(rows[static_cast<size_t>(row)]);
}

// A region's size and position, placed in a raster: x2 = x1 + w - 1, y2 = y1 + h - 1.
struct Region {
    uint32_t w, h;
    int64_t x1, y1;
};

enum class Corner { TopLeft, BottomRight, Centre };

Corner CornerOf(uint8_t mode) {
    return mode == kFillLeftTop ? Corner::TopLeft : mode == kFillRightBottom ? Corner::BottomRight : Corner::Centre;
}

Region Place(uint32_t w, uint32_t h, uint32_t raster_w, uint32_t raster_h, Corner corner) {
    const int64_t dx = int64_t(raster_w) - w, dy = int64_t(raster_h) - h;
    switch (corner) {
        case Corner::TopLeft:
            return {w, h, 0, 0};
        case Corner::BottomRight:
            return {w, h, dx, dy};
        case Corner::Centre:
            break;
    }
    return {w, h, dx / 2, dy / 2};  // truncating toward zero
}

template <typename P>
void StorePosition(const Region& r, P& x1, P& y1, P& x2, P& y2) {
    x1 = static_cast<P>(r.x1);
    y1 = static_cast<P>(r.y1);
    x2 = static_cast<P>(r.x1 + r.w - 1);
    y2 = static_cast<P>(r.y1 + r.h - 1);
}

// Size of a picture of aspect `a` fitted into a raster of aspect `raster_a` and pixel aspect `pa`:
// letterboxed when wider, pillarboxed when narrower, the raster itself when equal.
void FitSize(uint32_t raster_w, uint32_t raster_h, float raster_a, float pa, float a, uint32_t& w, uint32_t& h) {
    if (a > raster_a) {
        w = raster_w;
        h = Count(EvenRound(double(raster_w) / a * pa));
    } else if (a < raster_a) {
        w = Count(EvenRound(double(raster_h) * a / pa));
        h = raster_h;
    } else {
        w = raster_w;
        h = raster_h;
    }
}

const RegisterField& AspectRow(AspectSetting setting) {
    static constexpr const char* kControls[] = {"Aspect_SD_Input_ComboBox", "Aspect_SD_Output_ComboBox",
                                                "Aspect_IA_ComboBox", "Aspect_OA_ComboBox"};
    return *FindField(kControls[static_cast<size_t>(setting)]);
}

size_t ListSize(AspectSetting setting) {
    switch (setting) {
        case AspectSetting::SdInput:
        case AspectSetting::SdOutput:
            return kSdAspectItems.size();
        case AspectSetting::ImageAspect:
            return kImageAspectItems.size();
        case AspectSetting::OutputAspect:
            break;
    }
    return kOutputAspectItems.size();
}

// The setting's list item as the device's bytes show it.
uint8_t ShownItem(AspectSetting setting, const uint8_t* block) {
    const RegisterField& row = AspectRow(setting);
    return static_cast<uint8_t>(row.codec.decode(FieldRaw(row, block)));
}

}  // namespace

std::optional<Raster> InputModeRaster(bool pq_3g, int row) { return RowRaster(InputModeItems(pq_3g), row); }
std::optional<Raster> OutputModeRaster(bool pq_3g, int row) {
    // an Output Mode row names the raster of the Input Mode row of the same index
    if (row < 0 || static_cast<size_t>(row) >= OutputModeItems(pq_3g).size()) return std::nullopt;
    return InputModeRaster(pq_3g, row);
}

std::optional<AspectRatio> ImageAspectRatio(int row) {
    if (row <= 0 || static_cast<size_t>(row) >= kImageAspectItems.size()) return std::nullopt;
    return Ratio(kImageAspectItems[static_cast<size_t>(row)], 0);
}

bool Calc_Aspect_Conversion(YRA_ASPECT_CONVERT_TYPE& ac, bool pq_3g, int in_mode, int out_mode, int in_image_aspect,
                            int out_image_aspect) {
    const std::optional<Raster> in = InputModeRaster(pq_3g, in_mode);
    const std::optional<Raster> out = OutputModeRaster(pq_3g, out_mode);
    const std::optional<AspectRatio> image = ImageAspectRatio(in_image_aspect);
    if (!in || !out || (in_image_aspect != 0 && !image) || out_image_aspect < kFit || out_image_aspect > kStretch)
        return false;

    YRA_ASPECT_CONVERT_TYPE r;
    r.in_pv_w = ac.in_pv_w;
    r.in_pv_h = ac.in_pv_h;
    r.out_pv_w = ac.out_pv_w;
    r.out_pv_h = ac.out_pv_h;
    r.in_mode = static_cast<uint8_t>(in_mode);
    r.out_mode = static_cast<uint8_t>(out_mode);
    r.in_image_aspect = static_cast<uint8_t>(in_image_aspect);
    r.out_image_aspect = static_cast<uint8_t>(out_image_aspect);
    const uint8_t mode = r.out_image_aspect;

    r.in_w = in->w, r.in_h = in->h, r.in_aw = in->aw, r.in_ah = in->ah;
    r.out_w = out->w, r.out_h = out->h, r.out_aw = out->aw, r.out_ah = out->ah;
    r.in_a = Single(double(r.in_aw) / r.in_ah);
    r.in_pa = Single(double(r.in_a) * r.in_h / r.in_w);
    r.out_a = Single(double(r.out_aw) / r.out_ah);
    r.out_pa = Single(double(r.out_a) * r.out_h / r.out_w);

    // the input picture, centred in the input raster
    if (image) {
        r.in_im_nc_aw = image->aw;
        r.in_im_nc_ah = image->ah;
        r.in_im_nc_a = Single(double(image->aw) / image->ah);
    } else {
        r.in_im_nc_aw = r.in_aw;
        r.in_im_nc_ah = r.in_ah;
        r.in_im_nc_a = r.in_a;
    }
    FitSize(r.in_w, r.in_h, r.in_a, r.in_pa, r.in_im_nc_a, r.in_im_nc_w, r.in_im_nc_h);
    StorePosition(Place(r.in_im_nc_w, r.in_im_nc_h, r.in_w, r.in_h, Corner::Centre), r.in_im_nc_x1, r.in_im_nc_y1,
                  r.in_im_nc_x2, r.in_im_nc_y2);

    if (mode == kFit || mode == kStretch) {
        // the whole input picture is converted
        r.in_im_w = r.in_im_nc_w, r.in_im_h = r.in_im_nc_h;
        r.in_im_aw = r.in_im_nc_aw, r.in_im_ah = r.in_im_nc_ah, r.in_im_a = r.in_im_nc_a;
        r.in_im_x1 = r.in_im_nc_x1, r.in_im_y1 = r.in_im_nc_y1, r.in_im_x2 = r.in_im_nc_x2, r.in_im_y2 = r.in_im_nc_y2;
    } else {
        // a region of the output's aspect is cut from the picture
        r.in_im_aw = r.out_aw, r.in_im_ah = r.out_ah, r.in_im_a = r.out_a;
        if (r.out_a > r.in_im_nc_a) {
            r.in_im_w = r.in_im_nc_w;
            r.in_im_h = Count(EvenRound(double(r.in_im_nc_w) / r.out_a * r.in_pa));
        } else if (r.out_a < r.in_im_nc_a) {
            r.in_im_w = Count(EvenRound(double(r.in_im_nc_h) * r.out_a / r.in_pa));
            r.in_im_h = r.in_im_nc_h;
        } else {
            r.in_im_w = r.in_im_nc_w;
            r.in_im_h = r.in_im_nc_h;
        }
        StorePosition(Place(r.in_im_w, r.in_im_h, r.in_w, r.in_h, CornerOf(mode)), r.in_im_x1, r.in_im_y1, r.in_im_x2,
                      r.in_im_y2);
    }

    if (mode == kFit) {
        // the picture keeps its aspect, fitted into the output raster
        r.out_im_aw = r.in_im_nc_aw, r.out_im_ah = r.in_im_nc_ah, r.out_im_a = r.in_im_nc_a;
        FitSize(r.out_w, r.out_h, r.out_a, r.out_pa, r.in_im_nc_a, r.out_im_w, r.out_im_h);
        StorePosition(Place(r.out_im_w, r.out_im_h, r.out_w, r.out_h, Corner::Centre), r.out_im_x1, r.out_im_y1,
                      r.out_im_x2, r.out_im_y2);
    } else {
        // the whole output raster receives the picture
        r.out_im_w = r.out_w, r.out_im_h = r.out_h;
        r.out_im_aw = r.out_aw, r.out_im_ah = r.out_ah, r.out_im_a = r.out_a;
        StorePosition(Region{r.out_w, r.out_h, 0, 0}, r.out_im_x1, r.out_im_y1, r.out_im_x2, r.out_im_y2);
    }

    if (mode == kFit || mode == kStretch) {
        r.out_im_nc_w = r.out_im_w, r.out_im_nc_h = r.out_im_h;
        r.out_im_nc_aw = r.out_im_aw, r.out_im_nc_ah = r.out_im_ah, r.out_im_nc_a = r.out_im_a;
        r.out_im_nc_x1 = static_cast<uint32_t>(r.out_im_x1), r.out_im_nc_y1 = static_cast<uint32_t>(r.out_im_y1);
        r.out_im_nc_x2 = static_cast<uint32_t>(r.out_im_x2), r.out_im_nc_y2 = static_cast<uint32_t>(r.out_im_y2);
    } else {
        // the whole picture, scaled as the cut region is, overflows the raster
        r.out_im_nc_aw = r.in_im_nc_aw, r.out_im_nc_ah = r.in_im_nc_ah, r.out_im_nc_a = r.in_im_nc_a;
        if (r.in_im_nc_a > r.out_a) {
            r.out_im_nc_w = Count(EvenRound(double(r.out_h) * r.in_im_nc_a / r.out_pa));
            r.out_im_nc_h = r.out_h;
        } else if (r.in_im_nc_a < r.out_a) {
            r.out_im_nc_w = r.out_w;
            r.out_im_nc_h = Count(EvenRound(double(r.out_w) / r.in_im_nc_a * r.out_pa));
        } else {
            r.out_im_nc_w = r.out_w;
            r.out_im_nc_h = r.out_h;
        }
        StorePosition(Place(r.out_im_nc_w, r.out_im_nc_h, r.out_w, r.out_h, CornerOf(mode)), r.out_im_nc_x1,
                      r.out_im_nc_y1, r.out_im_nc_x2, r.out_im_nc_y2);
    }

    ac = r;
    return true;
}

std::optional<AspectWrite> AspectSettingWrite(AspectSetting setting, int item, const uint8_t* block) {
    if (item < 0 || static_cast<size_t>(item) >= ListSize(setting)) return std::nullopt;
    const RegisterField& row = AspectRow(setting);
    const uint32_t old = ReadWord(block, row.address, row.size);
    const uint32_t word = FieldWord(row, old, item);
    return AspectWrite{row.address, static_cast<uint8_t>(word), ((word ^ old) & row.CompareMask()) != 0};
}

uint8_t PreviewInputMode(const uint8_t* block, const InputFormat& sdi, const InputFormat& hdmi) {
    const bool hdmi_source = block[kScalerSourceAddress] & 1;
    const InputFormat& source = hdmi_source ? hdmi : sdi;
    if (!source.Recognised()) return kUnknownInputMode;  // unlocked, or locked to an unnamed code
    const uint8_t m = source.format_index;
    // an SD or ED raster's row is the 4:3 one; the SD input aspect picks among its three
    return (m == 0 || m == 3) ? static_cast<uint8_t>(m + ShownItem(AspectSetting::SdInput, block)) : m;
}

uint8_t PreviewOutputMode(const uint8_t* block) {
    const uint8_t f = block[kOutputFormatAddress] & 0x3F;
    const uint8_t sd_out = ShownItem(AspectSetting::SdOutput, block);
    struct Span {
        uint8_t last, mode;
    };
    // output format rows (of the 57-format list) up to `last` have the Output Mode row `mode`
    static constexpr Span kSpans[] = {{11, 6}, {24, 7}, {34, 8}, {37, 7}, {40, 8},
                                      {45, 9}, {50, 10}, {53, 9}, {56, 10}};
    if (f <= 3) return static_cast<uint8_t>((f % 2 == 0 ? 0 : 3) + sd_out);  // SD / ED, 480 or 576 lines
    for (const Span& s : kSpans)
        if (f <= s.last) return s.mode;
    return 0;
}

PreviewPlacement PlacePreviews(YRA_ASPECT_CONVERT_TYPE& ac) {
    ac.in_pv_w = Single(Round(double(ac.in_a) * kPreviewHeight));
    ac.in_pv_h = kPreviewHeight;
    ac.out_pv_w = Single(Round(double(ac.out_a) * kPreviewHeight));
    ac.out_pv_h = kPreviewHeight;
    return {{(kPreviewHalfWidth - ac.in_pv_w) / 2, kPreviewTop, ac.in_pv_w, ac.in_pv_h},
            {(kPreviewHalfWidth - ac.out_pv_w) / 2 + kPreviewHalfWidth, kPreviewTop, ac.out_pv_w, ac.out_pv_h}};
}

namespace {

PreviewShape Shape(PreviewShape::Kind kind, double x, double y, double w, double h, uint32_t argb) {
    return {kind, Single(x), Single(y), Single(x + w - 1), Single(y + h - 1), argb};
}

// The largest circle that fits the input picture, in input pixels; `round` is how the test of the
// width against the height rounds.
template <typename RoundFn>
void ReferenceCircle(const YRA_ASPECT_CONVERT_TYPE& ac, RoundFn round, double& w, double& h) {
    const double across = round(double(ac.in_im_nc_w) * ac.in_pa);
    if (across < ac.in_im_nc_h) {
        w = ac.in_im_nc_w;
        h = across;
    } else {
        w = EvenRound(double(ac.in_im_nc_h) / ac.in_pa);
        h = ac.in_im_nc_h;
    }
}

bool Computed(const YRA_ASPECT_CONVERT_TYPE& ac, float pv_w, float pv_h) {
    return ac.in_w && ac.in_h && ac.out_w && ac.out_h && ac.in_im_nc_w && ac.in_im_nc_h && pv_w >= 1 && pv_h >= 1;
}

}  // namespace

PreviewScene AspectInPreview(const YRA_ASPECT_CONVERT_TYPE& ac) {
    PreviewScene scene;
    if (!Computed(ac, ac.in_pv_w, ac.in_pv_h)) return scene;
    const double pv_w = ac.in_pv_w, pv_h = ac.in_pv_h;
    scene.width = ac.in_pv_w;
    scene.height = ac.in_pv_h;
    auto sx = [&](double w) { return Round(w * pv_w / ac.in_w); };
    auto sy = [&](double h) { return Round(h * pv_h / ac.in_h); };

    // the picture, centred (its left and top not rounded)
    const double pw = sx(ac.in_im_nc_w), ph = sy(ac.in_im_nc_h);
    const double px = Single((pv_w - pw) / 2), py = Single((pv_h - ph) / 2);
    scene.shapes.push_back(Shape(PreviewShape::Fill, px, py, pw, ph, kPreviewPicture));

    // the circle, centred (its left and top rounded)
    double cw = 0, ch = 0;
    ReferenceCircle(ac, Round, cw, ch);
    const double scw = sx(cw), sch = sy(ch);
    scene.shapes.push_back(
        Shape(PreviewShape::FillEllipse, Round((pv_w - scw) / 2), Round((pv_h - sch) / 2), scw, sch, kPreviewCircle));

    // the converted region, placed against the picture's corners
    const double rw = sx(ac.in_im_w), rh = sy(ac.in_im_h);
    double rx = Single((pv_w - rw) / 2), ry = Single((pv_h - rh) / 2);
    if (ac.out_image_aspect == kFillLeftTop) {
        rx = px, ry = py;
    } else if (ac.out_image_aspect == kFillRightBottom) {
        rx = px + pw - rw, ry = py + ph - rh;
    }
    scene.shapes.push_back(Shape(PreviewShape::Outline, rx, ry, rw, rh, kPreviewRegion));
    return scene;
}

PreviewScene AspectOutPreview(const YRA_ASPECT_CONVERT_TYPE& ac) {
    PreviewScene scene;
    if (!Computed(ac, ac.out_pv_w, ac.out_pv_h)) return scene;
    const double pv_w = ac.out_pv_w, pv_h = ac.out_pv_h;
    scene.width = ac.out_pv_w;
    scene.height = ac.out_pv_h;
    auto sx = [&](double w) { return Round(w * pv_w / ac.out_w); };
    auto sy = [&](double h) { return Round(h * pv_h / ac.out_h); };

    // the circle in input pixels, then as the conversion scales the picture
    double cw = 0, ch = 0;
    ReferenceCircle(ac, EvenRound, cw, ch);
    const double ocw = EvenRound(cw * ac.out_im_nc_w / ac.in_im_nc_w);
    const double och = EvenRound(ch * ac.out_im_nc_h / ac.in_im_nc_h);

    // the whole picture on the output
    const double pw = sx(ac.out_im_nc_w), ph = sy(ac.out_im_nc_h);
    double px = Single((pv_w - pw) / 2), py = Single((pv_h - ph) / 2);
    if (ac.out_image_aspect == kFillLeftTop) {
        px = 0, py = 0;
    } else if (ac.out_image_aspect == kFillRightBottom) {
        px = pv_w - pw, py = pv_h - ph;
    }
    scene.shapes.push_back(Shape(PreviewShape::Fill, px, py, pw, ph, kPreviewPicture));

    // the circle: on the picture when it is cut at a corner, else in the middle of the preview
    const double scw = sx(ocw), sch = sy(och);
    const bool cornered = ac.out_image_aspect == kFillLeftTop || ac.out_image_aspect == kFillRightBottom;
    const double cx = cornered ? Round(px + (pw - scw) / 2) : Round((pv_w - scw) / 2);
    const double cy = cornered ? Round(py + (ph - sch) / 2) : Round((pv_h - sch) / 2);
    scene.shapes.push_back(Shape(PreviewShape::FillEllipse, cx, cy, scw, sch, kPreviewCircle));
    return scene;
}

void PaintAspectPreview(QPainter& painter, const PreviewScene& scene) {
    painter.save();
    painter.fillRect(QRectF(0, 0, scene.width, scene.height), QColor::fromRgba(kPreviewBackground));
    // Pixels (0, 0) to (w - 1, h - 1), the last column and row included.
    painter.setClipRect(QRectF(0, 0, scene.width, scene.height));
    for (const PreviewShape& s : scene.shapes) {
        // The pixels x1 to x2 and y1 to y2, both ends included.
        const QRectF pixels(QPointF(s.x1, s.y1), QPointF(s.x2 + 1, s.y2 + 1));
        const QColor colour = QColor::fromRgba(s.argb);
        switch (s.kind) {
            case PreviewShape::Fill:
                painter.fillRect(pixels, colour);
                break;
            case PreviewShape::FillEllipse:
                painter.setPen(Qt::NoPen);
                painter.setBrush(colour);
                painter.drawEllipse(pixels);
                break;
            case PreviewShape::Outline:
                // A one-pixel pen draws right of and below the line it follows: the lines through the
                // first and the last pixels give an outline on columns x1 and x2, rows y1 and y2.
                painter.setPen(QPen(colour, 1, Qt::SolidLine));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(QRectF(QPointF(s.x1, s.y1), QPointF(s.x2, s.y2)));
                break;
        }
    }
    painter.restore();
}

}  // namespace vantrel::yra
