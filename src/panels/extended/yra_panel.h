// The extended converter panel: 12G-TWINE (YRA, YRB) and the 3G-capable RV-PQ / RW-PQ (RHD, RHE,
// RHF). Built and driven like the converter panel, with its own variant table: the variant number the
// main window passes selects the flags below and the firmware record the unit must run.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <array>
#include <cstdint>

#include "panels/common/panel_base.h"

namespace vantrel {

enum YraVariantBits : uint32_t {
    kYraKJ = 1u << 0,
    kYraPQ = 1u << 1,
    kYraPQ_3G = 1u << 2,
    kYraTWINE = 1u << 3,
    kYraOG_TWINE = 1u << 4,
};

// The variant of unit_version (0 to 7 set flags; larger numbers set none): key the unit_version, the
// flags, and the firmware of the catalogue code handed that number (none for a number no code has).
PanelVariant YraVariantOf(uint8_t unit_version);

class TYRA_Panel : public TPanelBase {
    Q_OBJECT
  public:
    TYRA_Panel(QWidget* AOwner, TUSB& Ausb, QComboBox* ADevicesComboBox, PanelHost& host);

    bool UpdateControls(uint32_t index, uint8_t unit_version);
    // Writes ROM set rom_num (7 or 8) into unit `index`, which a firmware update holds open with its
    // flash erased; messages go to the host's error box. False when no unit is listed or a write fails.
    bool ROM_Program(uint32_t index, uint8_t rom_num);

    // The variant flags and number, read from the variant the panel holds.
    const VariantFlag dev_KJ{variant_bits_, kYraKJ}, dev_PQ{variant_bits_, kYraPQ},
        dev_PQ_3G{variant_bits_, kYraPQ_3G}, dev_TWINE{variant_bits_, kYraTWINE},
        dev_OG_TWINE{variant_bits_, kYraOG_TWINE};
    const VariantByte dev_VERSION{variant_key_, 0};
    bool using_dev_UMDEdit = false;

    std::array<QLabel*, 6> Status_Labels{};
    QLineEdit* Status_SI_StatusEdit = nullptr;
    QLineEdit* Status_HI_StatusEdit = nullptr;
    QLineEdit* Status_HI_TypeEdit = nullptr;
    QLineEdit* Status_GI_StatusEdit = nullptr;

  protected:
    void ArrangeVariant(uint32_t index) override;
    void ClearStatusEdits() override;
    void ClearUsingFlags() override;
};

}  // namespace vantrel
