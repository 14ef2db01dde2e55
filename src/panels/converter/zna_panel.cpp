#include "panels/converter/zna_panel.h"

#include <QComboBox>
#include <algorithm>

#include "panels/common/design_geometry.h"
#include "panels/converter/zna_format.h"
#include "panels/converter/zna_registers.h"

namespace vantrel {

namespace {

QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

TZNA_Panel::TZNA_Panel(QWidget* AOwner, TUSB& Ausb, QComboBox* ADevicesComboBox, PanelHost& Ahost)
    : TPanelBase(AOwner, Ausb, ADevicesComboBox, Ahost, "TZNA_Panel") {
    BuildTabs(zna::kTabs);
    CollectLabels(zna::kStatusTab, Status_Labels);
    CollectLabels(zna::kControlTab, Control_Labels);
    CollectLabels(zna::kScalingTab, Scaling_Labels);
    CollectLabels(zna::kAudioTab, Audio_Labels);
    CollectLabels(zna::kAudioMetersTab, AudioMeters_Labels);
    CollectLabels(zna::kGraticulesTab, Graticules_Labels);
    CollectLabels(zna::kTextTab, Text_Labels);
    CollectLabels(zna::kSetupTab, Setup_Labels);

    auto page = [this](int t) { return MainTabControl->widget(t); };
    Control_TabItem = page(zna::kControlTab);
    Scaling_TabItem = page(zna::kScalingTab);
    Audio_TabItem = page(zna::kAudioTab);
    AudioMeters_TabItem = page(zna::kAudioMetersTab);
    Graticules_TabItem = page(zna::kGraticulesTab);
    Text_TabItem = page(zna::kTextTab);
    Setup_TabItem = page(zna::kSetupTab);
    Status_SI_StatusEdit = MainTabControl->findChild<QLineEdit*>("Status_SI_StatusEdit");
    Status_HI_StatusEdit = MainTabControl->findChild<QLineEdit*>("Status_HI_StatusEdit");
    Text_UMDEdit = MainTabControl->findChild<QLineEdit*>("Text_UMDEdit");
    Graticules_DEFAULT_Button = MainTabControl->findChild<QPushButton*>("Graticules_DEFAULT_Button");
    Graticules_LB_Button = MainTabControl->findChild<QPushButton*>("Graticules_LB_Button");
    Graticules_PB_Button = MainTabControl->findChild<QPushButton*>("Graticules_PB_Button");

    DeclareFields(zna::kRegisterMap);
    DeclareTextField(Text_UMDEdit, zna::kUmdAddress, zna::kUmdLength, zna::kTWINE);
    for (size_t row = 0; row < Fields().size(); ++row) {
        const BoundField& f = Fields()[row];
        if (zna::FindGraticulePair(f.row.control)) {
            connect(f.bar, &TComboTrackBar::Change, this, [this, row] { GraticuleBarChange(row); });
        }
    }
    QPushButton* presets[] = {Graticules_DEFAULT_Button, Graticules_LB_Button, Graticules_PB_Button};
    for (int p = 0; p < 3; ++p) {
        connect(presets[p], &QPushButton::clicked, this, [this, p] { Graticules_ButtonClick(p); });
    }
}

bool TZNA_Panel::using_dev_UMDEdit() const {
    return TextFieldInUse(Text_UMDEdit);
}

QString TZNA_Panel::CalcFormatString(uint8_t a, uint8_t b) const {
    return QString::fromStdString(zna::CalcFormatString(a, b));
}

void TZNA_Panel::ClearStatusEdits() {
    Status_SI_StatusEdit->clear();
    Status_HI_StatusEdit->clear();
}

void TZNA_Panel::ArrangeVariant(uint32_t) {
    // Captions: the PQ has a scaler only, the TWINE a test pattern generator too; the KJ keeps them.
    if (dev_PQ || dev_TWINE) {
        const zna::VariantCaptions& c = dev_PQ ? zna::kPQCaptions : zna::kTWINECaptions;
        MainTabControl->setTabText(zna::kScalingTab, Q(c.scaling_tab));
        Control_Labels[zna::kScalerSourceRow]->setText(Q(c.scaler_source_row));
        Control_Labels[zna::kScalerRefRow]->setText(Q(c.scaler_ref_row));
    }

    // Control tab: rows 0 to 2 stay; the shown rows after them follow without gaps.
    StackShownRows(zna::kControlTab, zna::kControlRestackRows, zna::kControlRestackRows.front());

    // Keyboard tab order: the shown rows' controls from the top down (Control tab), and the Scaling
    // tab's controls in its own order.
    std::array<int, 10> controlRows{};
    for (int r = 0; r < int(controlRows.size()); ++r) controlRows[r] = r;
    ChainTabOrder(zna::kControlTab, controlRows);
    ChainTabOrder(zna::kScalingTab, zna::kScalingTabOrderRows);
}

TComboTrackBar* TZNA_Panel::Bar(std::string_view control) const {
    return MainTabControl->findChild<TComboTrackBar*>(Q(control));
}

void TZNA_Panel::SetPartnerLimit(std::string_view control, double value) {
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

void TZNA_Panel::BeforeFieldRefresh(size_t row) {
    const BoundField& f = Fields()[row];
    bool is_start = false;
    const zna::GraticulePair* pair = zna::FindGraticulePair(f.row.control, &is_start);
    if (!pair || f.bar->HasFocus()) return;
    // The partner's limit from this bar's value, and this bar's own limit from the partner's value,
    // before the value is set: a value is never held back by a limit that the partner's refresh is
    // about to change.
    const uint8_t* block = usb.rx_reg.data();
    auto held = [block](std::string_view control) {
        const RegisterField& field = *zna::FindField(control);
        return field.codec.decode(FieldRaw(field, block));
    };
    const std::string_view partner = is_start ? pair->end : pair->start;
    SetPartnerLimit(f.row.control, held(f.row.control));
    if (!Bar(partner)->HasFocus()) SetPartnerLimit(partner, held(partner));
}

void TZNA_Panel::RefreshStatus() {
    const auto& reg = usb.rx_reg;
    const QString si = CalcFormatString(reg[16], reg[17]);
    const QString hi = CalcFormatString(reg[18], reg[19]);
    if (Status_SI_StatusEdit->text() != si) Status_SI_StatusEdit->setText(si);
    if (Status_HI_StatusEdit->text() != hi) Status_HI_StatusEdit->setText(hi);
}

bool TZNA_Panel::UpdateControls(uint32_t index, uint8_t unit_version) {
    return RefreshPanel(index, zna::VariantOf(unit_version));
}

void TZNA_Panel::GraticuleBarChange(size_t row) {
    const BoundField& f = Fields()[row];
    // The value the device will hold (half-percent steps) limits the partner before it is written, so
    // the limits hold even when no unit is listed.
    const double shown = f.row.codec.decode(f.row.codec.encode(f.bar->Value()) & 0xFF);
    SetPartnerLimit(f.row.control, shown);
    f.bar->SetValue(shown);
    FieldChange(row);
}

void TZNA_Panel::Graticules_ButtonClick(int preset) {
    const auto& b = zna::kGraticulePresets.at(preset).bytes;
    Graticule_Set(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
}

void TZNA_Panel::Graticule_Set(uint8_t sa_xs, uint8_t sa_ys, uint8_t sa_xe, uint8_t sa_ye, uint8_t st_xs,
                               uint8_t st_ys, uint8_t st_xe, uint8_t st_ye) {
    const uint8_t bytes[8] = {sa_xs, sa_ys, sa_xe, sa_ye, st_xs, st_ys, st_xe, st_ye};
    const bool ran = WriteProcedure([&](uint32_t index) {
        WriteBytes(index, zna::kSafeActionAddress, bytes, 4, true);
        WriteBytes(index, zna::kSafeTitleAddress, bytes + 4, 4, true);
    });
    if (!ran) return;
    // Limits first (each start bar's maximum from its end value, each end bar's minimum from its start
    // value), then the values.
    for (size_t i = 0; i < zna::kGraticuleBars.size(); ++i) {
        SetPartnerLimit(zna::kGraticuleBars[i], bytes[i] / 2.0);
    }
    for (size_t i = 0; i < zna::kGraticuleBars.size(); ++i)
        Bar(zna::kGraticuleBars[i])->SetValue(bytes[i] / 2.0);
}

}  // namespace vantrel
