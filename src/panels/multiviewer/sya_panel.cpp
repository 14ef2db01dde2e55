#include "panels/multiviewer/sya_panel.h"

#include "firmware/catalogue.h"
#include "firmware/device_table.h"
#include "panels/multiviewer/sya_layout_flash.h"

namespace vantrel {

namespace {

// Each model's variant bit, by the catalogue code of its first unit.
struct ModelBit {
    const char* code;
    uint32_t bit;
};
constexpr ModelBit kModelBits[] = {
    {"JUC", kSyaJUC}, {"JUD", kSyaJUD}, {"GEA", kSyaGEA}, {"UKA", kSyaUKA}, {"SYA", kSyaSYA},
    {"TBA", kSyaTBA}, {"UJA", kSyaUJA}, {"HNA", kSyaHNA}, {"EWA", kSyaEWA},
};

// Input status rows: inputs 1-8 in a first column, 9-16 in a second, from row 2 down.
constexpr float kColumnLabelX[2] = {5, 355};
constexpr float kColumnEditX[2] = {125, 475};
constexpr float kColumnLabelW = 115;
constexpr float kColumnEditW = 220;

}  // namespace

uint32_t SyaModelBits(uint8_t NumWindows, uint8_t Model) {
    const DeviceRow* row = FindMultiviewerModel(NumWindows, Model);
    if (!row) return 0;
    for (const ModelBit& m : kModelBits) {
        if (std::string_view(m.code) == row->code) return m.bit;
    }
    return 0;
}

PanelVariant SyaVariantOf(uint8_t NumWindows, uint8_t Model, uint8_t Rev) {
    const uint32_t key = uint32_t{NumWindows} << 16 | uint32_t{Model} << 8 | Rev;
    const DeviceRow* row = FindMultiviewerModel(NumWindows, Model);
    return {key, SyaModelBits(NumWindows, Model), row ? &FirmwareOf(*row) : nullptr};
}

TSYA_Panel::TSYA_Panel(QWidget* AOwner, TUSB& Ausb, QComboBox* ADevicesComboBox, QWidget* AGPIImage,
                       PanelHost& Ahost)
    : TPanelBase(AOwner, Ausb, ADevicesComboBox, Ahost, "TSYA_Panel", VariantTaking::AtOnce),
      GPIImage(AGPIImage) {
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

void TSYA_Panel::TakeVariant() {
    const uint8_t Rev = Current_Rev;
    const bool big = SYA_detect || TBA_detect || HNA_detect || EWA_detect;
    SECTOR_4K = UJA_detect || UKA_detect || JUD_detect || (Rev == 1 && (big || GEA_detect));
    SECTOR_64K = JUC_detect || (Rev == 0 && big);
    SECTOR_256K = GEA_detect && Rev == 0;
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
    return RefreshPanel(index, SyaVariantOf(NumWindows, Model, Rev));
}

bool TSYA_Panel::ROM_Program(uint32_t index, uint8_t rom_num) {
    return SYA_RomProgram(usb, index, rom_num, LayoutDefaultSD43, LayoutDefaultGap);
}

}  // namespace vantrel
