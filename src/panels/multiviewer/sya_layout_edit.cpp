#include "panels/multiviewer/sya_layout_edit.h"

#include <algorithm>

namespace vantrel {

namespace {

// The fits work on signed 64-bit numbers: a box pushed past the edge can never wrap a coordinate, and a
// result that would fall below 0 is stored as 0.
uint32_t Store(int64_t v) {
    return uint32_t(std::clamp<int64_t>(v, 0, UINT32_MAX));
}

int64_t Size2(uint8_t s) {
    return int64_t{1} << std::min<int>(s, 16);
}

size_t Count(uint32_t windows, std::span<SYA_LAYOUT_TYPE> fresh, std::span<const SYA_LAYOUT_TYPE> current) {
    return std::min<size_t>({windows, fresh.size(), current.size()});
}

// One axis of a window: position p, size s (before the edit: s0), border b, raster extent E.
void FitAxis(uint32_t& p, uint32_t& s, uint32_t& b, uint32_t s0, int64_t E) {
    int64_t pos = p, size = s, border = b;
    if (pos + size > E) {
        if (size == int64_t{s0})
            pos = E - size;
        else
            size = E - pos;
    }
    if (size - border < 32) {
        size = border + 32;
        if (pos + size > E) pos = E - size;
    }
    border = std::min(border, (size - 32) / 2);  // C++ division truncates toward zero
    p = Store(pos), s = Store(size), b = Store(border);
}

}  // namespace

bool SYA_FitWindows(uint32_t mode, uint32_t windows, std::span<SYA_LAYOUT_TYPE> fresh,
                    std::span<const SYA_LAYOUT_TYPE> current) {
    const SyaRaster R = SYA_Raster(mode);
    for (size_t k = 0; k < Count(windows, fresh, current); ++k) {
        SYA_LAYOUT_TYPE& r = fresh[k];
        FitAxis(r.q_x, r.q_w, r.b_w, current[k].q_w, R.W);
        FitAxis(r.q_y, r.q_h, r.b_h, current[k].q_h, R.H);
    }
    return true;
}

bool SYA_FitText(uint32_t mode, uint32_t windows, std::span<SYA_LAYOUT_TYPE> fresh,
                 std::span<const SYA_LAYOUT_TYPE> current) {
    const SyaRaster R = SYA_Raster(mode);
    for (size_t k = 0; k < Count(windows, fresh, current); ++k) {
        SYA_LAYOUT_TYPE& r = fresh[k];
        const int64_t u = Size2(r.umd_s), f = Size2(r.fs_s);
        if (r.umd_x + 128 * u > R.W) r.umd_x = Store(R.W - 128 * u);
        if (r.fs_x + 128 * f > R.W) r.fs_x = Store(R.W - 128 * f);
        if (r.umd_y + 8 * u > R.H) r.umd_y = Store(R.H - 8 * u);
        if (r.fs_y + 8 * f > R.H) r.fs_y = Store(R.H - 8 * f);
    }
    return true;
}

bool SYA_FitTallies(uint32_t mode, uint32_t windows, std::span<SYA_LAYOUT_TYPE> fresh,
                    std::span<const SYA_LAYOUT_TYPE> current) {
    const SyaRaster R = SYA_Raster(mode);
    for (size_t k = 0; k < Count(windows, fresh, current); ++k) {
        SYA_LAYOUT_TYPE& r = fresh[k];
        const int64_t n = int64_t{r.tally_s} + 1;
        if (r.tally_x + 4 * n > R.W) r.tally_x = Store(R.W - 4 * n);
        if (r.tally_y + n > R.H) r.tally_y = Store(R.H - n);
    }
    return true;
}

uint8_t SYA_MaxMeterLength(uint32_t mode) {
    // The tallest meter (50 * (code + 1) lines) the raster holds.
    const SyaRaster R = SYA_Raster(mode);
    return uint8_t(std::clamp<uint32_t>(R.H / 50, 1, 16) - 1);
}

uint32_t SYA_MeterWidth(const SYA_LAYOUT_TYPE& r) {
    return 8 * (uint32_t{r.am_thickness} + 1) + 38;
}
uint32_t SYA_MeterHeight(const SYA_LAYOUT_TYPE& r) {
    return 50 * (uint32_t{r.am_length} + 1);
}

bool SYA_FitMeters(uint32_t mode, uint32_t windows, std::span<SYA_LAYOUT_TYPE> fresh,
                   std::span<const SYA_LAYOUT_TYPE> current) {
    const SyaRaster R = SYA_Raster(mode);
    for (size_t k = 0; k < Count(windows, fresh, current); ++k) {
        SYA_LAYOUT_TYPE& r = fresh[k];
        r.am_length = std::min(r.am_length, SYA_MaxMeterLength(mode));
        const int64_t m = SYA_MeterWidth(r), L = SYA_MeterHeight(r);
        // Signed: a right meter left of the bar widths still counts as overlapping the left one.
        if (int64_t{r.am_x1} + m - 1 > int64_t{r.am_x2} - m + 1) {
            r.am_x2 = Store(r.am_x1 + 2 * m - 1);
            if (r.am_x2 >= R.W) {
                r.am_x2 = Store(R.W - 1);
                r.am_x1 = Store(R.W - 2 * m);
            }
        }
        if (r.am_y1 + L > R.H) r.am_y1 = Store(R.H - L);
    }
    return true;
}

SyaEditRanges SYA_EditRanges(uint32_t mode, const SYA_LAYOUT_TYPE& r) {
    const SyaRaster R = SYA_Raster(mode);
    const int64_t W = R.W, H = R.H;
    const int64_t u = Size2(r.umd_s), f = Size2(r.fs_s), n = int64_t{r.tally_s} + 1;
    const int64_t m = SYA_MeterWidth(r), L = SYA_MeterHeight(r);
    auto range = [](int64_t min, int64_t max) { return SyaRange{min, std::max(min, max)}; };
    SyaEditRanges e;
    e.x = range(0, W - r.q_w);
    e.y = range(0, H - r.q_h);
    e.w = range(32, W - r.q_x);
    e.h = range(32, H - r.q_y);
    e.bw = range(0, (int64_t{r.q_w} - 32) / 2);
    e.bh = range(0, (int64_t{r.q_h} - 32) / 2);
    e.umd_x = range(0, W - 128 * u);
    e.umd_y = range(0, H - 8 * u);
    e.fs_x = range(0, W - 112 * f);
    e.fs_y = range(0, H - 8 * f);
    e.tally_x = range(0, W - n);
    e.tally_y = range(0, H - n);
    e.am_x1 = range(0, int64_t{r.am_x2} - 2 * m + 1);
    e.am_x2 = range(int64_t{r.am_x1} + 2 * m - 1, W - 1);
    e.am_y = range(0, H - L);
    return e;
}

float SYA_PreviewWidth(uint32_t mode, bool sd_out_169) {
    return (mode == 2 || mode == 3 || sd_out_169) ? kSyaPreviewWide : kSyaPreviewSd;
}

namespace {

using What = SyaPreviewElement::What;
using Kind = SyaPreviewElement::Kind;

// Colours by role: window 1, every other window.
struct RoleColours {
    uint32_t first, other;
};
constexpr RoleColours kStrong{sya_colour::kDeepPink, sya_colour::kRoyalBlue};
constexpr RoleColours kPicture{sya_colour::kMagenta, sya_colour::kNumberBlue};
constexpr RoleColours kPale{sya_colour::kLightPink, sya_colour::kLightBlue};

uint32_t ColourOf(const RoleColours& c, int window, bool flagged) {
    if (flagged) return sya_colour::kRed;
    return window == 0 ? c.first : c.other;
}
// The window number: as its picture outline, a lighter red when flagged.
uint32_t NumberColour(int window, bool flagged) {
    return flagged ? sya_colour::kNumberRed : ColourOf(kPicture, window, false);
}

const char* SuffixOf(int result) {
    switch (result) {
        case 1:
            return " PB";
        case 2:
            return " LB";
        case 3:
            return " FL";
        default:
            return "";
    }
}

class Painter {
  public:
    Painter(uint32_t mode, const SyaPreviewOptions& o, std::vector<SyaPreviewElement>& out)
        : o_(o), out_(out) {
        const SyaRaster R = SYA_Raster(mode);
        sx_ = R.W ? o.width / float(R.W) : 0;
        sy_ = R.H ? o.height / float(R.H) : 0;
    }
    // A box in raster pixels from (x, y), w x h (last column x + w - 1).
    void Box(Kind kind, What what, int window, double x, double y, double w, double h, uint32_t colour,
             std::string text = {}) {
        const float x0 = float(x * sx_), y0 = float(y * sy_);
        const float x1 = float((x + w - 1) * sx_), y1 = float((y + h - 1) * sy_);
        if (!Inside(x0, y0) || !Inside(x1, y1)) return;
        out_.push_back({kind, what, window, x0, y0, x1, y1, colour, std::move(text)});
    }

  private:
    bool Inside(float x, float y) const { return x >= 0 && x <= o_.width && y >= 0 && y <= o_.height; }
    const SyaPreviewOptions& o_;
    std::vector<SyaPreviewElement>& out_;
    float sx_ = 0, sy_ = 0;
};

}  // namespace

std::vector<SyaPreviewElement> SYA_PreviewElements(uint32_t mode, uint32_t windows,
                                                   std::span<const SYA_LAYOUT_TYPE> records,
                                                   std::span<const bool> window_overlap,
                                                   std::span<const bool> text_overlap,
                                                   const SyaPreviewOptions& o) {
    std::vector<SyaPreviewElement> out;
    Painter p(mode, o, out);
    const float P = SYA_PixelAspect(mode, !o.sd_out_169);
    const size_t n = std::min<size_t>(windows, records.size());
    auto flag = [](std::span<const bool> flags, size_t i) { return i < flags.size() && flags[i]; };
    for (size_t k = 0; k < n; ++k) {
        const SYA_LAYOUT_TYPE& r = records[k];
        const int w = int(k);
        const bool flagged = k >= 1 && flag(window_overlap, k - 1);
        if (o.show_border)
            p.Box(Kind::Outline, What::Window, w, r.q_x, r.q_y, r.q_w, r.q_h, ColourOf(kStrong, w, flagged));
        if (o.show_border || o.show_aspect) {
            const uint8_t aspect = o.show_sd_aspect ? r.sd_in_aspect : r.hd_in_aspect;
            const SyaActiveRect a = SYA_ActiveRect(r.q_w, r.q_h, aspect, P, r.b_w, r.b_h);
            const double left = double(r.q_x) + a.left, top = double(r.q_y) + a.top;
            if (o.show_aspect)
                p.Box(Kind::Outline, What::Picture, w, left, top, a.width, a.height,
                      ColourOf(kPicture, w, flagged));
            p.Box(Kind::Text, What::Number, w, left, top, a.width, a.height, NumberColour(w, flagged),
                  std::to_string(k + 1) + SuffixOf(a.result));
        }
        if (o.sub_tab == SyaSubTab::UMDs || o.sub_tab == SyaSubTab::Status) {
            const bool umd_tab = o.sub_tab == SyaSubTab::UMDs;
            const int64_t u = Size2(r.umd_s), f = Size2(r.fs_s);
            p.Box(Kind::Fill, What::Umd, w, r.umd_x, r.umd_y, double(128 * u), double(8 * u),
                  ColourOf(umd_tab ? kStrong : kPale, w, flag(text_overlap, 2 * k)));
            p.Box(Kind::Fill, What::Status, w, r.fs_x, r.fs_y, double(112 * f), double(8 * f),
                  ColourOf(umd_tab ? kPale : kStrong, w, flag(text_overlap, 2 * k + 1)));
        }
        if (o.sub_tab == SyaSubTab::Tallies) {
            const double t = double(r.tally_s) + 1;
            p.Box(Kind::Fill, What::Tally, w, r.tally_x, r.tally_y, 4 * t, t, ColourOf(kStrong, w, false));
        }
        if (o.sub_tab == SyaSubTab::Meters) {
            const double m = SYA_MeterWidth(r), L = SYA_MeterHeight(r);
            p.Box(Kind::Fill, What::MeterLeft, w, r.am_x1, r.am_y1, m, L, ColourOf(kStrong, w, false));
            p.Box(Kind::Fill, What::MeterRight, w, double(r.am_x2) - m + 1, r.am_y1, m, L,
                  ColourOf(kStrong, w, false));
        }
    }
    return out;
}

std::string SYA_OverlapNote(std::span<const SyaOverlap> pairs) {
    if (pairs.empty()) return {};
    using B = SyaOverlap::Box;
    auto box = [](B b) { return b == B::Umd ? "UMD" : "status"; };
    auto part = [&](const SyaOverlap& o) {
        const std::string a = std::to_string(o.first_window), b = std::to_string(o.second_window);
        if (o.first_box == B::Window) return "windows " + a + " and " + b + " overlap";
        if (o.first_window == o.second_window)
            return std::string("the UMD and the status of window ") + a + " overlap";
        return std::string("the ") + box(o.first_box) + " of window " + a + " overlaps the " + box(o.second_box) +
               " of window " + b;
    };
    constexpr size_t kNamed = 3;
    std::string note = "Write is off: ";
    for (size_t i = 0; i < pairs.size() && i < kNamed; ++i) note += (i ? "; " : "") + part(pairs[i]);
    if (pairs.size() > kNamed) note += " (and " + std::to_string(pairs.size() - kNamed) + " more)";
    return note + ".";
}

}  // namespace vantrel
