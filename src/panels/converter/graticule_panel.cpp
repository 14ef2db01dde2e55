#include "panels/converter/graticule_panel.h"

#include <algorithm>

#include "panels/converter/zna_registers.h"

namespace vantrel {

void TGraticulePanel::ConnectGraticules(std::array<QPushButton*, 3> presets) {
    for (size_t row = 0; row < Fields().size(); ++row) {
        const BoundField& f = Fields()[row];
        if (zna::FindGraticulePair(f.row.control)) {
            connect(f.bar, &TComboTrackBar::Change, this, [this, row] { GraticuleBarChange(row); });
        }
    }
    for (int p = 0; p < int(presets.size()); ++p) {
        connect(presets[size_t(p)], &QPushButton::clicked, this, [this, p] { Graticules_ButtonClick(p); });
    }
}

TComboTrackBar* TGraticulePanel::Bar(std::string_view control) const {
    return MainTabControl->findChild<TComboTrackBar*>(QString::fromUtf8(control.data(), qsizetype(control.size())));
}

void TGraticulePanel::SetPartnerLimit(std::string_view control, double value) {
    bool is_start = false;
    const zna::GraticulePair* pair = zna::FindGraticulePair(control, &is_start);
    if (!pair) return;
    // Kept inside the bars' 0 to 100 % so that a unit holding an edge closer than the gap to the far
    // side does not widen the partner's range.
    if (is_start) {
        Bar(pair->end)->SetMin(std::min(value + zna::kGraticuleGap, 100.0));
    } else {
        Bar(pair->start)->SetMax(std::max(value - zna::kGraticuleGap, 0.0));
    }
}

void TGraticulePanel::BeforeFieldRefresh(size_t row) {
    const BoundField& f = Fields()[row];
    bool is_start = false;
    const zna::GraticulePair* pair = zna::FindGraticulePair(f.row.control, &is_start);
    if (!pair || f.bar->HasFocus()) return;
    // The partner's limit from this bar's value, and this bar's own limit from the partner's value,
    // before the value is set: a value is never held back by a limit that the partner's refresh is
    // about to change.
    const uint8_t* block = usb.rx_reg.data();
    auto held = [this, block](std::string_view control) {
        const RegisterField& field = GraticuleField(control);
        return field.codec.decode(FieldRaw(field, block));
    };
    const std::string_view partner = is_start ? pair->end : pair->start;
    SetPartnerLimit(f.row.control, held(f.row.control));
    if (!Bar(partner)->HasFocus()) SetPartnerLimit(partner, held(partner));
}

void TGraticulePanel::GraticuleBarChange(size_t row) {
    const BoundField& f = Fields()[row];
    // The value the device will hold (half-percent steps) limits the partner before it is written, so
    // the limits hold even when no unit is listed.
    const double shown = f.row.codec.decode(f.row.codec.encode(f.bar->Value()) & 0xFF);
    SetPartnerLimit(f.row.control, shown);
    f.bar->SetValue(shown);
    FieldChange(row);
}

void TGraticulePanel::Graticules_ButtonClick(int preset) {
    const auto& b = zna::kGraticulePresets.at(size_t(preset)).bytes;
    Graticule_Set(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
}

void TGraticulePanel::Graticule_Set(uint8_t sa_xs, uint8_t sa_ys, uint8_t sa_xe, uint8_t sa_ye, uint8_t st_xs,
                                    uint8_t st_ys, uint8_t st_xe, uint8_t st_ye) {
    const uint8_t bytes[8] = {sa_xs, sa_ys, sa_xe, sa_ye, st_xs, st_ys, st_xe, st_ye};
    const bool ran = WriteProcedure([&](uint32_t index) {
        WriteBytes(index, zna::kSafeActionAddress, bytes, 4, true);
        WriteBytes(index, zna::kSafeTitleAddress, bytes + 4, 4, true);
    });
    if (!ran) return;
    // Limits first (each start bar's maximum from its end value, each end bar's minimum from its start
    // value), then the values.
    for (size_t i = 0; i < zna::kGraticuleBars.size(); ++i) SetPartnerLimit(zna::kGraticuleBars[i], bytes[i] / 2.0);
    for (size_t i = 0; i < zna::kGraticuleBars.size(); ++i) Bar(zna::kGraticuleBars[i])->SetValue(bytes[i] / 2.0);
}

}  // namespace vantrel
