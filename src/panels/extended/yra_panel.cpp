#include "panels/extended/yra_panel.h"

#include <iterator>

#include "firmware/device_table.h"
#include "panels/extended/yra_rom.h"

namespace vantrel {

namespace {

// Index = unit_version.
constexpr uint32_t kYraVariantBits[] = {
    kYraTWINE, kYraTWINE, kYraPQ, kYraKJ, kYraTWINE | kYraOG_TWINE, kYraPQ_3G, kYraPQ_3G, kYraPQ_3G,
};

struct StatusRow {
    const char* edit;
    const char* caption;
};

// Rows 2 to 5 of the Status tab, all read-only.
constexpr StatusRow kStatusRows[] = {
    {"Status_SI_StatusEdit", "SDI Input Status"},
    {"Status_HI_StatusEdit", "HDMI Input Status"},
    {"Status_HI_TypeEdit", "HDMI Input Type"},
    {"Status_GI_StatusEdit", "Genlock Input Status"},
};

}  // namespace

PanelVariant YraVariantOf(uint8_t unit_version) {
    const uint32_t bits = unit_version < std::size(kYraVariantBits) ? kYraVariantBits[unit_version] : 0;
    const DeviceRow* row = FindVariantRow(PanelFamily::Extended, unit_version);
    return {unit_version, bits, row ? &FirmwareOf(*row) : nullptr};
}

TYRA_Panel::TYRA_Panel(QWidget* AOwner, TUSB& Ausb, QComboBox* ADevicesComboBox, PanelHost& Ahost)
    : TPanelBase(AOwner, Ausb, ADevicesComboBox, Ahost, "TYRA_Panel") {
    Status_Labels[0] = Status_TabItem->findChild<QLabel*>("Status_Labels[0]");
    Status_Labels[1] = Status_TabItem->findChild<QLabel*>("Status_Labels[1]");
    std::array<QLineEdit*, 4> edits{};
    for (int i = 0; i < 4; ++i) {
        edits[i] = NewEdit(Status_TabItem, kStatusRows[i].edit, "", RowGeometry::kControlX,
                           RowGeometry::Y(2 + i), 250, RowGeometry::kHeight, true, 0, 0);
        Status_Labels[2 + i] = NewRowLabel(Status_TabItem, QString("Status_Labels[%1]").arg(2 + i),
                                           kStatusRows[i].caption, 2 + i, edits[i]);
    }
    Status_SI_StatusEdit = edits[0];
    Status_HI_StatusEdit = edits[1];
    Status_HI_TypeEdit = edits[2];
    Status_GI_StatusEdit = edits[3];
}

void TYRA_Panel::ArrangeVariant(uint32_t) {
    // "HDMI Input Type" and "Genlock Input Status" do not exist on the 3G-only units.
    for (int row : {4, 5}) {
        Status_Labels[row]->setVisible(!dev_PQ_3G);
        Status_Labels[row]->buddy()->setVisible(!dev_PQ_3G);
    }
}

void TYRA_Panel::ClearStatusEdits() {
    Status_SI_StatusEdit->clear();
    Status_HI_StatusEdit->clear();
    Status_HI_TypeEdit->clear();
    Status_GI_StatusEdit->clear();
}

void TYRA_Panel::ClearUsingFlags() {
    TPanelBase::ClearUsingFlags();
    using_dev_UMDEdit = false;
}

bool TYRA_Panel::ROM_Program(uint32_t index, uint8_t rom_num) {
    return YraRomProgram(usb, index, rom_num, host.Messages());
}

bool TYRA_Panel::UpdateControls(uint32_t index, uint8_t unit_version) {
    return RefreshPanel(index, YraVariantOf(unit_version));
}

}  // namespace vantrel
