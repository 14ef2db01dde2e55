#include "panels/extended/yra_panel.h"

#include <iterator>

#include "panels/extended/yra_rom.h"

namespace vantrel {

namespace {

constexpr YraVariant kYraVariants[] = {
    {kYraTWINE, 17},                 // 0 YRA
    {kYraTWINE, 18},                 // 1 YRB
    {kYraPQ, -1},                    // 2
    {kYraKJ, -1},                    // 3
    {kYraTWINE | kYraOG_TWINE, -1},  // 4
    {kYraPQ_3G, 2},                  // 5 RHD
    {kYraPQ_3G, 2},                  // 6 RHE
    {kYraPQ_3G, 3},                  // 7 RHF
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

YraVariant YraVariantOf(uint8_t unit_version) {
    if (unit_version < std::size(kYraVariants)) return kYraVariants[unit_version];
    return {0, -1};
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

void TYRA_Panel::SetVariantFlags(uint32_t bits) {
    dev_KJ = bits & kYraKJ;
    dev_PQ = bits & kYraPQ;
    dev_PQ_3G = bits & kYraPQ_3G;
    dev_TWINE = bits & kYraTWINE;
    dev_OG_TWINE = bits & kYraOG_TWINE;
}

uint32_t TYRA_Panel::VariantBits() const {
    return (dev_KJ ? uint32_t{kYraKJ} : 0u) | (dev_PQ ? uint32_t{kYraPQ} : 0u) |
           (dev_PQ_3G ? uint32_t{kYraPQ_3G} : 0u) | (dev_TWINE ? uint32_t{kYraTWINE} : 0u) |
           (dev_OG_TWINE ? uint32_t{kYraOG_TWINE} : 0u);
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
    if (unit_version != dev_VERSION) Panel_Off();
    const YraVariant variant = YraVariantOf(unit_version);
    SetVariantFlags(variant.flags);
    ShowFrame();
    RefreshCustomName(index);
    const FIRMWARE_TYPE* expected =
        variant.firmware_record >= 0 ? &FIRMWARE_TABLE[variant.firmware_record] : nullptr;
    if (!CheckFirmware(expected)) {
        FirmwareMismatch();
        return false;
    }
    if (unit_version != dev_VERSION) {
        dev_VERSION = unit_version;
        Panel_On(index);
    }
    if (dev_loading) return true;
    dev_loading = true;
    RefreshFields();
    RefreshTextFields();
    EnableAfterRefresh();
    dev_loading = false;
    return true;
}

}  // namespace vantrel
