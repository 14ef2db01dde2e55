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

struct YraVariant {
    uint32_t flags;       // YraVariantBits
    int firmware_record;  // FIRMWARE_TABLE record the unit must run; -1: none (always an update)
};

// The variant of unit_version (0 to 7 name a variant; larger numbers set no flag and no record).
YraVariant YraVariantOf(uint8_t unit_version);

class TYRA_Panel : public TPanelBase {
    Q_OBJECT
  public:
    TYRA_Panel(QWidget* AOwner, TUSB& Ausb, QComboBox* ADevicesComboBox, PanelHost& host);

    bool UpdateControls(uint32_t index, uint8_t unit_version);
    // Writes ROM set rom_num (7 or 8) into unit `index`, which a firmware update holds open with its
    // flash erased; messages go to the host's error box. False when no unit is listed or a write fails.
    bool ROM_Program(uint32_t index, uint8_t rom_num);

    uint32_t VariantBits() const override;

    bool dev_KJ = false, dev_PQ = false, dev_PQ_3G = false, dev_TWINE = false, dev_OG_TWINE = false;
    uint8_t dev_VERSION = 255;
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

  private:
    void SetVariantFlags(uint32_t bits);
};

}  // namespace vantrel
