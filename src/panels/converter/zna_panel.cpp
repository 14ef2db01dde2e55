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

TZNA_Panel::TZNA_Panel(QWidget* AOwner, PanelUnits units, QComboBox* ADevicesComboBox, PanelHost& Ahost)
    : TGraticulePanel(AOwner, units, ADevicesComboBox, Ahost, "TZNA_Panel") {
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
    ConnectGraticules({Graticules_DEFAULT_Button, Graticules_LB_Button, Graticules_PB_Button});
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

void TZNA_Panel::RefreshStatus() {
    const auto& reg = mirror;
    const QString si = CalcFormatString(reg[16], reg[17]);
    const QString hi = CalcFormatString(reg[18], reg[19]);
    if (Status_SI_StatusEdit->text() != si) Status_SI_StatusEdit->setText(si);
    if (Status_HI_StatusEdit->text() != hi) Status_HI_StatusEdit->setText(hi);
}

bool TZNA_Panel::UpdateControls(uint32_t index, uint8_t unit_version) {
    return RefreshPanel(index, zna::VariantOf(unit_version));
}


const RegisterField& TZNA_Panel::GraticuleField(std::string_view control) const {
    return *zna::FindField(control);
}

}  // namespace vantrel
