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

void TGraticulePanel::SetPairLimits(const zna::GraticulePair& pair, double start, double end) {
    TComboTrackBar* start_bar = Bar(pair.start);
    TComboTrackBar* end_bar = Bar(pair.end);
    // Kept inside the bars' 0 to 100 % so that a unit holding an edge closer than the gap to the far
    // side does not widen the partner's range beyond the bar.
    end_bar->SetMin(std::min(std::min(start + zna::kGraticuleGap, 100.0), end));
    start_bar->SetMax(std::max(std::max(end - zna::kGraticuleGap, 0.0), start));
}

void TGraticulePanel::BeforeFieldRefresh(size_t row) {
    const BoundField& f = Fields()[row];
    const zna::GraticulePair* pair = zna::FindGraticulePair(f.row.control);
    if (!pair || f.bar->HasFocus()) return;
    // Both limits from the values the unit holds, before the value is set: a value is never held back
    // by a limit that the partner's refresh is about to change. A partner the user is at keeps the
    // value it shows.
    const uint8_t* block = mirror.data();
    auto value = [this, block](std::string_view control) {
        TComboTrackBar* bar = Bar(control);
        if (bar->HasFocus()) return bar->Value();
        const RegisterField& field = GraticuleField(control);
        return field.codec.decode(FieldRaw(field, block));
    };
    SetPairLimits(*pair, value(pair->start), value(pair->end));
}

void TGraticulePanel::GraticuleBarChange(size_t row) {
    const BoundField& f = Fields()[row];
    bool is_start = false;
    const zna::GraticulePair* pair = zna::FindGraticulePair(f.row.control, &is_start);
    // The value the device will hold (half-percent steps) limits the partner before it is written, so
    // the limits hold even when no unit is listed.
    const double shown = f.row.codec.decode(f.row.codec.encode(f.bar->Value()) & 0xFF);
    if (pair) {
        const double start = is_start ? shown : Bar(pair->start)->Value();
        const double end = is_start ? Bar(pair->end)->Value() : shown;
        SetPairLimits(*pair, start, end);
    }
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
    auto value = [&bytes](std::string_view control) {
        const auto at = std::find(zna::kGraticuleBars.begin(), zna::kGraticuleBars.end(), control);
        return bytes[at - zna::kGraticuleBars.begin()] / 2.0;
    };
    for (const zna::GraticulePair& pair : zna::kGraticulePairs) SetPairLimits(pair, value(pair.start), value(pair.end));
    for (size_t i = 0; i < zna::kGraticuleBars.size(); ++i) Bar(zna::kGraticuleBars[i])->SetValue(bytes[i] / 2.0);
}

}  // namespace vantrel
