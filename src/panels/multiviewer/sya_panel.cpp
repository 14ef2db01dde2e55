#include "panels/multiviewer/sya_panel.h"

#include "firmware/catalogue.h"
#include "panels/multiviewer/sya_layout_flash.h"

namespace vantrel {

namespace {

struct ModelRow {
    uint8_t windows;
    int model;  // -1: any model number
    SyaModel result;
};

constexpr ModelRow kModels[] = {
    {4, 0, {kSyaJUC, "JUC"}},  {4, 2, {kSyaJUD, "JUD"}},  {4, 1, {kSyaGEA, "GEA"}},
    {4, 4, {kSyaUKA, "UKA"}},  {6, -1, {kSyaSYA, "SYA"}}, {12, -1, {kSyaTBA, "TBA"}},
    {9, -1, {kSyaUJA, "UJA"}}, {16, 0, {kSyaHNA, "HNA"}}, {16, 1, {kSyaEWA, "EWA"}},
};

// Input status rows: inputs 1-8 in a first column, 9-16 in a second, from row 2 down.
constexpr float kColumnLabelX[2] = {5, 355};
constexpr float kColumnEditX[2] = {125, 475};
constexpr float kColumnLabelW = 115;
constexpr float kColumnEditW = 220;

}  // namespace

SyaModel SyaModelOf(uint8_t NumWindows, uint8_t Model) {
    for (const ModelRow& row : kModels) {
        if (row.windows == NumWindows && (row.model < 0 || row.model == Model)) return row.result;
    }
    return {0, nullptr};
}

TSYA_Panel::TSYA_Panel(QWidget* AOwner, TUSB& Ausb, QComboBox* ADevicesComboBox, QWidget* AGPIImage,
                       PanelHost& Ahost)
    : TPanelBase(AOwner, Ausb, ADevicesComboBox, Ahost, "TSYA_Panel"), GPIImage(AGPIImage) {
    Status_Labels[0] = Status_TabItem->findChild<QLabel*>("Status_Labels[0]");
    Status_Labels[1] = Status_TabItem->findChild<QLabel*>("Status_Labels[1]");
    for (int n = 0; n < kMaxWindows; ++n) {
        const int column = n / 8;
        const int row = 2 + n % 8;
        auto* edit =
            NewEdit(Status_TabItem, QString("Status_InputStatusEdits[%1]").arg(n), "", kColumnEditX[column],
                    RowGeometry::Y(row), kColumnEditW, RowGeometry::kHeight, true, 0, n);
        Status_InputStatusEdits[n] = edit;
        Status_InputStatusLabels[n] = NewRowLabel(
            Status_TabItem, QString("Status_InputStatusLabels[%1]").arg(n),
            QString("Input %1 Status").arg(n + 1), row, edit, kColumnLabelX[column], kColumnLabelW);
    }
}

void TSYA_Panel::SetModelFlags(uint32_t bits, uint8_t Rev) {
    SYA_detect = bits & kSyaSYA;
    TBA_detect = bits & kSyaTBA;
    HNA_detect = bits & kSyaHNA;
    EWA_detect = bits & kSyaEWA;
    GEA_detect = bits & kSyaGEA;
    JUC_detect = bits & kSyaJUC;
    JUD_detect = bits & kSyaJUD;
    UJA_detect = bits & kSyaUJA;
    UKA_detect = bits & kSyaUKA;
    const bool big = SYA_detect || TBA_detect || HNA_detect || EWA_detect;
    SECTOR_4K = UJA_detect || UKA_detect || JUD_detect || (Rev == 1 && (big || GEA_detect));
    SECTOR_64K = JUC_detect || (Rev == 0 && big);
    SECTOR_256K = GEA_detect && Rev == 0;
}

uint32_t TSYA_Panel::VariantBits() const {
    return (SYA_detect ? uint32_t{kSyaSYA} : 0u) | (TBA_detect ? uint32_t{kSyaTBA} : 0u) |
           (HNA_detect ? uint32_t{kSyaHNA} : 0u) | (EWA_detect ? uint32_t{kSyaEWA} : 0u) |
           (GEA_detect ? uint32_t{kSyaGEA} : 0u) | (JUC_detect ? uint32_t{kSyaJUC} : 0u) |
           (JUD_detect ? uint32_t{kSyaJUD} : 0u) | (UJA_detect ? uint32_t{kSyaUJA} : 0u) |
           (UKA_detect ? uint32_t{kSyaUKA} : 0u);
}

void TSYA_Panel::ArrangeVariant(uint32_t) {
    for (int n = 0; n < kMaxWindows; ++n) {
        const bool shown = n < Num_Windows;
        Status_InputStatusEdits[n]->setVisible(shown);
        Status_InputStatusLabels[n]->setVisible(shown);
    }
}

void TSYA_Panel::ClearStatusEdits() {
    for (QLineEdit* edit : Status_InputStatusEdits) edit->clear();
}

void TSYA_Panel::ClearUsingFlags() {
    TPanelBase::ClearUsingFlags();
    using_dev_UMDEdit.fill(false);
    using_dev_layout = false;
}

bool TSYA_Panel::UpdateControls(uint32_t index, uint8_t NumWindows, uint8_t Model, uint8_t Rev) {
    if (NumWindows != Num_Windows || Model != Current_Model || Rev != Current_Rev) Panel_Off();
    Num_Windows = NumWindows;
    Current_Model = Model;
    Current_Rev = Rev;
    const SyaModel model = SyaModelOf(NumWindows, Model);
    SetModelFlags(model.bits, Rev);
    ShowFrame();
    RefreshCustomName(index);
    const FIRMWARE_TYPE* expected = nullptr;
    if (model.firmware) {
        if (auto row = FindDeviceCode(model.firmware)) expected = &FirmwareOfRow(*row);
    }
    if (!CheckFirmware(expected)) {
        FirmwareMismatch();
        return false;
    }
    if (!MainTabControl->isEnabled()) Panel_On(index);
    if (!dev_loading) {
        dev_loading = true;
        RefreshFields();
        RefreshTextFields();
        EnableAfterRefresh();
        dev_loading = false;
    }
    return true;
}

bool TSYA_Panel::ROM_Program(uint32_t index, uint8_t rom_num) {
    return SYA_RomProgram(usb, index, rom_num, LayoutDefaultSD43, LayoutDefaultGap);
}

}  // namespace vantrel
