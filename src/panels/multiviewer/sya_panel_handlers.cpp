// The multiviewer panel's named handlers: the controls that are not plain rows of the register field
// table ("All" buttons, graticule bars and presets, the TSL test transmit, the GPI configuration).
// Each runs the framework's write procedure.
#include <QCheckBox>
#include <QRadioButton>
#include <algorithm>

#include "panels/multiviewer/sya_format.h"
#include "panels/multiviewer/sya_gpi.h"
#include "panels/multiviewer/sya_panel.h"

namespace vantrel {

namespace {

QString Indexed(std::string_view base, int i) {
    return QString("%1[%2]").arg(QString::fromUtf8(base.data(), qsizetype(base.size()))).arg(i);
}

constexpr std::string_view kGraticuleOnBoxes[3] = {"Graticules_SA_CheckBox", "Graticules_ST_CheckBox",
                                                   "Graticules_CC_CheckBox"};

}  // namespace

// --- window bit sets ---

void TSYA_Panel::CheckWindows(std::string_view base, bool on) {
    Quietly([&] {
        for (int n = 0; n < std::min<int>(Num_Windows, kMaxWindows); ++n) {
            if (auto* box = MainTabControl->findChild<QCheckBox*>(Indexed(base, n)); box && box->isChecked() != on)
                box->setChecked(on);
        }
    });
}

void TSYA_Panel::WriteAllWindows(uint16_t first, bool on) {
    WriteProcedure([&](uint32_t index) {
        const std::array<uint8_t, 2> bytes = sya::AllWindowsBytes(on);
        WriteBytes(index, first, bytes.data(), 2, true);
    });
}

void TSYA_Panel::UMDs_All_On_Off_ButtonClick(int tag) {
    if (dev_loading || session.Busy().UnitHeld()) return;
    const bool on = tag == 0;
    WriteAllWindows(sya::kUmdEnableAddress, on);
    CheckWindows("UMDs_EnableCheckBox", on);
}

void TSYA_Panel::Flip_All_On_Off_ButtonClick(int tag) {
    if (dev_loading || session.Busy().UnitHeld()) return;
    const sya::FlipSwitch f = sya::FlipAllTag(tag);
    CheckWindows(f.address == sya::kFlipVerticalAddress ? "Flip_VF_CheckBox" : "Flip_HF_CheckBox", f.on);
    WriteAllWindows(f.address, f.on);
}

void TSYA_Panel::Graticules_All_On_Off_ButtonClick(int tag) {
    if (dev_loading || session.Busy().UnitHeld()) return;
    const sya::GroupSwitch g = sya::GraticuleAllTag(tag);
    CheckWindows(kGraticuleOnBoxes[g.group], g.on);
    WriteAllWindows(sya::kGraticuleOnAddress[size_t(g.group)], g.on);
}

// --- TSL test transmit ---

void TSYA_Panel::UMDs_TSL_TX_ButtonClick(int tag) {
    const sya::ByteBit b = sya::TslTestWrite(tag + 1);
    WriteProcedure([&](uint32_t index) { WriteBytes(index, b.address, &b.mask, 1, true); });
}

// --- audio meters ---

void TSYA_Panel::AudioMeters_All_ButtonClick(int tag) {
    if (dev_loading || session.Busy().UnitHeld()) return;
    const sya::MeterTag t = sya::MeterAllTag(tag);
    const uint8_t windows = Num_Windows;
    if (sya::MeterBlockSize(windows) == 0) return;
    const char* base = t.side == sya::Side::Left ? "AudioMeters_Left_Enable_RadioButtons"
                                                 : "AudioMeters_Right_Enable_RadioButtons";
    Quietly([&] {
        for (int n = 0; n < std::min<int>(windows, kMaxWindows); ++n) {
            auto* b = MainTabControl->findChild<QRadioButton*>(QString("%1[%2]").arg(Indexed(base, n)).arg(t.count));
            if (b && !b->isChecked()) b->setChecked(true);
        }
    });
    WriteProcedure([&](uint32_t index) {
        const std::vector<uint8_t> block = sya::MeterAllBlock(mirror, windows, t.side, t.count);
        WriteBytes(index, sya::kMeterPairAddress, block.data(), uint32_t(block.size()), true);
    });
}

// --- graticules ---

TComboTrackBar* TSYA_Panel::GraticuleBar(int n, int k) const {
    return graticule_bars_.at(size_t(n - 1)).at(size_t(k));
}

namespace {

// A bar's limits for its partner's value (percent), kept inside 0 to 100 %.
struct Limits {
    double min, max;
};
Limits BarLimits(int k, double partner) {
    if (sya::GraticuleIsStart(k)) return {0, std::clamp(partner - sya::kGraticuleGap, 0.0, sya::kGraticuleMax)};
    return {std::clamp(partner + sya::kGraticuleGap, 0.0, sya::kGraticuleMax), sya::kGraticuleMax};
}

void SetLimits(TComboTrackBar* bar, Limits l) {
    if (bar->Min() != l.min) bar->SetMin(l.min);
    if (bar->Max() != l.max) bar->SetMax(l.max);
}

}  // namespace

void TSYA_Panel::BeforeFieldRefresh(size_t row) {
    const int tag = row < bar_tag_of_row_.size() ? bar_tag_of_row_[row] : -1;
    if (tag < 0) return;
    const int n = sya::GraticuleTagWindow(tag), k = sya::GraticuleTagField(tag);
    TComboTrackBar* bar = GraticuleBar(n, k);
    if (bar->HasFocus() || bar->IsHovered()) return;
    // This bar's limits from its partner's held value, before its own value is set.
    const uint8_t partner = mirror[sya::GraticuleAddress(n, sya::GraticulePartner(k))];
    SetLimits(bar, BarLimits(k, sya::HalfUnitsValue(partner)));
}

void TSYA_Panel::GraticuleBarChange(size_t row) {
    if (dev_loading || session.Busy().UnitHeld()) return;
    const BoundField& f = Fields()[row];
    const int tag = bar_tag_of_row_[row];
    const int n = sya::GraticuleTagWindow(tag), k = sya::GraticuleTagField(tag);
    // The value the unit will hold (half-percent steps) moves the partner's limit and is shown.
    const double shown = sya::HalfUnitsValue(sya::HalfUnitsByte(f.bar->Value()));
    const sya::PartnerLimit limit = sya::GraticulePartnerLimit(k, shown);
    TComboTrackBar* partner = GraticuleBar(n, limit.field);
    const double clamped = std::clamp(limit.limit, 0.0, sya::kGraticuleMax);
    if (limit.is_minimum) {
        partner->SetMin(clamped);
    } else {
        partner->SetMax(clamped);
    }
    f.bar->SetValue(shown);
    FieldChange(row);
}

void TSYA_Panel::ShowGraticuleWindow(int n, const uint8_t* bytes) {
    Quietly([&] {
        for (int k = 0; k < sya::kGraticuleFields; ++k) SetLimits(GraticuleBar(n, k), {0, sya::kGraticuleMax});
        for (int k = 0; k < sya::kGraticuleFields; ++k) GraticuleBar(n, k)->SetValue(sya::HalfUnitsValue(bytes[k]));
        for (int k = 0; k < sya::kGraticuleFields; ++k)
            SetLimits(GraticuleBar(n, k), BarLimits(k, sya::HalfUnitsValue(bytes[sya::GraticulePartner(k)])));
    });
}

void TSYA_Panel::Graticules_Aspect_ButtonClick(int tag) {
    const int n = tag / 3 + 1, preset = tag % 3;
    const auto& bytes = sya::kGraticulePresets.at(size_t(preset)).bytes;
    const bool ran = WriteProcedure([&](uint32_t index) {
        WriteBytes(index, sya::GraticuleAddress(n, 0), bytes.data(), sya::kGraticuleFields, true);
    });
    if (ran) ShowGraticuleWindow(n, bytes.data());
}

void TSYA_Panel::Graticules_All_Aspect_ButtonClick(int tag) {
    const uint8_t windows = Num_Windows;
    const std::vector<uint8_t> block = sya::GraticulePresetBlock(tag, windows);
    const bool ran = WriteProcedure([&](uint32_t index) {
        WriteBytes(index, sya::GraticuleAddress(1, 0), block.data(), uint32_t(block.size()), true);
    });
    if (!ran) return;
    for (int n = 1; n <= std::min<int>(windows, kMaxWindows); ++n)
        ShowGraticuleWindow(n, block.data() + sya::kGraticuleFields * (n - 1));
}

// --- GPI ---

void TSYA_Panel::GPI_ConfigComboBoxChange() {
    const int item = GPI_ConfigComboBox->currentIndex();
    if (item < 0) return;
    WriteProcedure([&](uint32_t index) {
        const std::optional<uint8_t> value =
            sya::GpiConfigWrite(VariantBits(), item, mirror[sya::kGpiConfigAddress]);
        if (!value) return;
        WriteBytes(index, sya::kGpiConfigAddress, &*value, 1, true);
        GPI_Update(*value);
    });
}

}  // namespace vantrel
