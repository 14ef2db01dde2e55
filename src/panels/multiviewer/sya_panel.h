// The multiviewer panel: RV-FOLD 3 (JUC), VGRD-FOLD (JUD), VGRD-4W (GEA, GEB), VGRD-6W (SYA, SYB),
// VGRD-12W (TBA, TBB), VGRD-16W (HNA, HNB), VGRD-16WL (EWA, EWB), ZB-VGRD-9W (UJA) and ZB-VGRD-FOLD
// (UKA). The main window passes every polled block of such a unit with three numbers taken from its
// code: the window count, the model number within that count and the hardware revision.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <array>
#include <cstdint>

#include "panels/common/panel_base.h"

namespace vantrel {

// One bit per model flag, for the register field table's conditions.
enum SyaModelBits : uint32_t {
    kSyaSYA = 1u << 0,
    kSyaTBA = 1u << 1,
    kSyaHNA = 1u << 2,
    kSyaEWA = 1u << 3,
    kSyaGEA = 1u << 4,
    kSyaJUC = 1u << 5,
    kSyaJUD = 1u << 6,
    kSyaUJA = 1u << 7,
    kSyaUKA = 1u << 8,
};

// Variant bits of (NumWindows, Model): the model's bit, 0 for a model the family does not know. For
// 6, 9 and 12 windows the model number is not examined.
uint32_t SyaModelBits(uint8_t NumWindows, uint8_t Model);

// The panel's variant for the three numbers the main window passes: key windows, model and revision;
// the model's bit; the firmware of the model's catalogue entry (none for an unknown model).
PanelVariant SyaVariantOf(uint8_t NumWindows, uint8_t Model, uint8_t Rev);

class TSYA_Panel : public TPanelBase {
    Q_OBJECT
  public:
    static constexpr int kMaxWindows = 16;

    // AGPIImage is the main window's GPI connector picture; the panel shows it on its GPI tab and
    // does not own it.
    TSYA_Panel(QWidget* AOwner, TUSB& Ausb, QComboBox* ADevicesComboBox, QWidget* AGPIImage, PanelHost& host);

    // Refreshes the panel from the register mirror for device `index`; false when the unit's firmware
    // does not match the catalogue.
    bool UpdateControls(uint32_t index, uint8_t NumWindows, uint8_t Model, uint8_t Rev);

    // Writes the factory-default layouts of ROM set `rom_num` (1..6) into unit `index` during a firmware
    // update: the unit is open from USB_FLASH_PROGRAM, its FPGA held in reset and its flash erased.
    bool ROM_Program(uint32_t index, uint8_t rom_num);

    // What the layout editor's "Default SD Output Aspect" and "Default Gap Size" hold; the factory
    // defaults are computed with them. A new panel starts with "4:3" and a gap of 2 pixels.
    bool LayoutDefaultSD43 = true;
    uint32_t LayoutDefaultGap = 2;

    // The model the panel holds: its three numbers and its flag, read from the variant.
    const VariantByte Num_Windows{variant_key_, 16}, Current_Model{variant_key_, 8}, Current_Rev{variant_key_, 0};
    const VariantFlag SYA_detect{variant_bits_, kSyaSYA}, TBA_detect{variant_bits_, kSyaTBA},
        HNA_detect{variant_bits_, kSyaHNA}, EWA_detect{variant_bits_, kSyaEWA}, GEA_detect{variant_bits_, kSyaGEA};
    const VariantFlag JUC_detect{variant_bits_, kSyaJUC}, JUD_detect{variant_bits_, kSyaJUD},
        UJA_detect{variant_bits_, kSyaUJA}, UKA_detect{variant_bits_, kSyaUKA};
    bool SECTOR_4K = false, SECTOR_64K = false, SECTOR_256K = false;
    std::array<bool, kMaxWindows> using_dev_UMDEdit{};
    bool using_dev_layout = false;

    QWidget* GPIImage = nullptr;
    std::array<QLabel*, 2> Status_Labels{};
    std::array<QLabel*, kMaxWindows> Status_InputStatusLabels{};
    std::array<QLineEdit*, kMaxWindows> Status_InputStatusEdits{};

  protected:
    void ArrangeVariant(uint32_t index) override;
    void ClearStatusEdits() override;
    void ClearUsingFlags() override;

    // The erase-sector size of the unit's serial flash, from the model and its revision.
    void TakeVariant() override;
};

}  // namespace vantrel
