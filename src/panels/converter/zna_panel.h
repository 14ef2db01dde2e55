// The converter panel: RV-PQ (RHA, RHB, RHC), RV-TWINE (ZNA), RV-TWINE 2 (ZNB, ZNC, ZNE) and RV-KJ
// (KJA to KJD). The main window hands it every polled register block of such a unit together with the
// unit's variant number; the variant selects the flags below, the tabs and rows shown and the firmware
// record the unit must run.
//
// The tabs and rows are built from the layout description (zna_layout.h), the plain controls are rows
// of the register field table (zna_registers.h), the text overlay string is a text field; the
// graticule bars and the graticule presets have handlers of their own.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "panels/converter/graticule_panel.h"
#include "panels/converter/zna_layout.h"
#include "panels/converter/zna_variant.h"

namespace vantrel {

class TZNA_Panel : public TGraticulePanel {
    Q_OBJECT
  public:
    TZNA_Panel(QWidget* AOwner, PanelUnits units, QComboBox* ADevicesComboBox, PanelHost& host);

    // Refreshes the panel from the register mirror for device `index` of DevInfo; false when the
    // unit's firmware does not match the catalogue.
    bool UpdateControls(uint32_t index, uint8_t unit_version);

    // Name of the format an input's status bytes report (a: format byte, b: standard byte).
    QString CalcFormatString(uint8_t a, uint8_t b) const;

    // The user is editing the text overlay string: refreshes leave the edit alone.
    bool using_dev_UMDEdit() const;

    // The variant flags and number, read from the variant the panel holds.
    const VariantFlag dev_PQ{variant_bits_, zna::kBitPQ}, dev_PQ_V1{variant_bits_, zna::kBitPQ_V1},
        dev_PQ_V2{variant_bits_, zna::kBitPQ_V2};
    const VariantFlag dev_TWINE{variant_bits_, zna::kBitTWINE}, dev_TWINE_V1{variant_bits_, zna::kBitTWINE_V1},
        dev_TWINE_V2{variant_bits_, zna::kBitTWINE_V2}, dev_TWINE_V3{variant_bits_, zna::kBitTWINE_V3};
    const VariantFlag dev_KJ{variant_bits_, zna::kBitKJ};
    const VariantByte dev_VERSION{variant_key_, 0};

    QWidget* Control_TabItem = nullptr;
    QWidget* Scaling_TabItem = nullptr;
    QWidget* Audio_TabItem = nullptr;
    QWidget* AudioMeters_TabItem = nullptr;
    QWidget* Graticules_TabItem = nullptr;
    QWidget* Text_TabItem = nullptr;
    QWidget* Setup_TabItem = nullptr;

    std::array<QLabel*, 4> Status_Labels{};
    std::array<QLabel*, 10> Control_Labels{};
    std::array<QLabel*, 15> Scaling_Labels{};
    std::array<QLabel*, 12> Audio_Labels{};
    std::array<QLabel*, 16> AudioMeters_Labels{};
    std::array<QLabel*, 16> Graticules_Labels{};
    std::array<QLabel*, 8> Text_Labels{};
    std::array<QLabel*, 3> Setup_Labels{};

    QLineEdit* Status_SI_StatusEdit = nullptr;
    QLineEdit* Status_HI_StatusEdit = nullptr;
    QLineEdit* Text_UMDEdit = nullptr;
    QPushButton* Graticules_DEFAULT_Button = nullptr;
    QPushButton* Graticules_LB_Button = nullptr;
    QPushButton* Graticules_PB_Button = nullptr;

  protected:
    // Panel_On's part for this family: captions, Control tab rows and keyboard tab order.
    void ArrangeVariant(uint32_t index) override;
    // The SDI and HDMI input formats.
    void RefreshStatus() override;
    void ClearStatusEdits() override;

  private:
    const RegisterField& GraticuleField(std::string_view control) const override;
};

}  // namespace vantrel
