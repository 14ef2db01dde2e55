// The extended converter panel: 12G-TWINE (YRA, YRB) and the 3G-capable RV-PQ / RW-PQ (RHD, RHE,
// RHF). Built and driven like the converter panel, with its own variant table: the variant number the
// main window passes selects the flags below and the firmware record the unit must run.
//
// The tabs and rows are built from the layout description (yra_layout.h), the plain controls are rows
// of the register field table (yra_items.h), the text overlay string is a text field. Named handlers
// remain where a control does more than its register: the graticule bars and presets (as on the
// converter) and the Aspect tab, whose settings and lists also redraw the conversion preview.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "panels/converter/graticule_panel.h"
#include "panels/extended/yra_aspect.h"
#include "panels/extended/yra_format.h"
#include "panels/extended/yra_items.h"

namespace vantrel {

// The variant of unit_version (0 to 7 set flags; larger numbers set none): key the unit_version, the
// flags, and the firmware of the catalogue code handed that number (none for a number no code has).
PanelVariant YraVariantOf(uint8_t unit_version);

// A preview rectangle of the Aspect tab: filled opaque black, then painted by its paint handler.
class TAspectPreview : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;
    // Paint handler: draws on the rectangle's own coordinates in design units.
    std::function<void(QPainter&)> OnPaint;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

class TYRA_Panel : public TGraticulePanel {
    Q_OBJECT
  public:
    TYRA_Panel(QWidget* AOwner, PanelUnits units, QComboBox* ADevicesComboBox, PanelHost& host);

    bool UpdateControls(uint32_t index, uint8_t unit_version);
    // Writes ROM set rom_num (7 or 8) into unit `index`, which a firmware update holds open with its
    // flash erased; messages go to the host's error box. False when no unit is listed or a write fails.
    bool ROM_Program(uint32_t index, uint8_t rom_num);

    // Text of an input's status pair in this unit's layout; `locked` and `format_index` as the
    // decoding gives them (an unknown format reads "Unlocked " and is not locked).
    QString CalcFormatString(uint8_t a, uint8_t b, bool& locked, uint8_t& format_index) const;

    // Recomputes the converter record from the four lists' selections, sizes and places the two
    // previews and repaints them. A list without a selection (while it is refilled) leaves the record
    // and the previews as they were.
    void Aspect_Resize_Preview_Windows();

    // The user is editing the text overlay string: refreshes leave the edit alone.
    bool using_dev_UMDEdit() const;

    // The variant flags and number, read from the variant the panel holds.
    const VariantFlag dev_KJ{variant_bits_, yra::kBitKJ}, dev_PQ{variant_bits_, yra::kBitPQ},
        dev_PQ_3G{variant_bits_, yra::kBitPQ_3G}, dev_TWINE{variant_bits_, yra::kBitTWINE},
        dev_OG_TWINE{variant_bits_, yra::kBitOG_TWINE};
    const VariantByte dev_VERSION{variant_key_, 0};

    QWidget *Control_TabItem = nullptr, *Scaling_TabItem = nullptr, *Aspect_TabItem = nullptr,
            *Audio_TabItem = nullptr, *AudioMeters_TabItem = nullptr, *Graticules_TabItem = nullptr,
            *Text_TabItem = nullptr, *Colour_TabItem = nullptr, *Setup_TabItem = nullptr;

    std::array<QLabel*, 6> Status_Labels{};
    std::array<QLabel*, 11> Control_Labels{};
    std::array<QLabel*, 11> Scaling_Labels{};
    std::array<QLabel*, 9> Aspect_Labels{};
    std::array<QLabel*, 12> Audio_Labels{};
    std::array<QLabel*, 16> AudioMeters_Labels{};
    std::array<QLabel*, 16> Graticules_Labels{};
    std::array<QLabel*, 8> Text_Labels{};
    std::array<QLabel*, 13> Colour_Labels{};
    std::array<QLabel*, 3> Setup_Labels{};

    QLineEdit* Status_SI_StatusEdit = nullptr;
    QLineEdit* Status_HI_StatusEdit = nullptr;
    QLineEdit* Status_HI_TypeEdit = nullptr;
    QLineEdit* Status_GI_StatusEdit = nullptr;
    QLineEdit* Text_UMDEdit = nullptr;
    QPushButton* Graticules_DEFAULT_Button = nullptr;
    QPushButton* Graticules_LB_Button = nullptr;
    QPushButton* Graticules_PB_Button = nullptr;

    QComboBox *Aspect_SD_Input_ComboBox = nullptr, *Aspect_SD_Output_ComboBox = nullptr,
              *Aspect_IM_ComboBox = nullptr, *Aspect_OM_ComboBox = nullptr, *Aspect_IA_ComboBox = nullptr,
              *Aspect_OA_ComboBox = nullptr;
    QCheckBox* Aspect_Current_Input_Output_CheckBox = nullptr;
    TAspectPreview* Aspect_In_Rectangle = nullptr;
    TAspectPreview* Aspect_Out_Rectangle = nullptr;
    // The aspect converter's record behind the previews.
    yra::YRA_ASPECT_CONVERT_TYPE acv;

  protected:
    void ArrangeVariant(uint32_t index) override;
    void RefreshStatus() override;
    // The Aspect tab from the mirror.
    void RefreshNamed() override;
    void ClearStatusEdits() override;

  private:
    void BuildAspectTab();
    void BuildUseAlwaysBoxes();
    void ConnectNamedHandlers();
    // Refills a list with `items`, item 0 selected (the panel is arranging itself: nothing is written).
    static void Refill(QComboBox* list, yra::ItemList items);

    // The four setting handlers (Aspect_SD_Input_ComboBoxChange and its kin): write the setting, then
    // recompute the preview.
    void AspectSettingChange(yra::AspectSetting setting, QComboBox* list);
    // Aspect_IM_ComboBoxChange, Aspect_OM_ComboBoxChange: the preview only.
    void AspectModeChange();
    void Aspect_In_RectanglePaint(QPainter& canvas) const;
    void Aspect_Out_RectanglePaint(QPainter& canvas) const;

    const RegisterField& GraticuleField(std::string_view control) const override;

    yra::StatusLayout Layout() const { return yra::LayoutOf(dev_PQ_3G); }

    // The SDI and HDMI inputs as the last refresh decoded them.
    yra::InputFormat sdi_, hdmi_;
};

}  // namespace vantrel
