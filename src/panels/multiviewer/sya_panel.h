// The multiviewer panel: RV-FOLD 3 (JUC), VGRD-FOLD (JUD), VGRD-4W (GEA, GEB), VGRD-6W (SYA, SYB),
// VGRD-12W (TBA, TBB), VGRD-16W (HNA, HNB), VGRD-16WL (EWA, EWB), ZB-VGRD-9W (UJA) and ZB-VGRD-FOLD
// (UKA). The main window passes every polled block of such a unit with three numbers taken from its
// code: the window count, the model number within that count and the hardware revision.
//
// The plain tabs are built from the layout description (sya_panel_layout.h), the per-window grids
// and the GPI pins by the panel; every plain control is a row of the register field table
// (sya_format.h), the UMD texts are text fields, and named handlers cover what behaves differently:
// the "All" buttons, the graticule bars and presets, the TSL test transmit and the GPI configuration.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "panels/common/panel_base.h"
#include "panels/multiviewer/sya_items.h"
#include "panels/multiviewer/sya_layout.h"
#include "panels/multiviewer/sya_layout_flash.h"
#include "panels/multiviewer/sya_layout_rom.h"
#include "panels/multiviewer/sya_layout_editor.h"

namespace vantrel {

// One bit per model flag, for the register field table's conditions (the data's model bits).
enum SyaModelBits : uint32_t {
    kSyaSYA = sya::kSYA,
    kSyaTBA = sya::kTBA,
    kSyaHNA = sya::kHNA,
    kSyaEWA = sya::kEWA,
    kSyaGEA = sya::kGEA,
    kSyaJUC = sya::kJUC,
    kSyaJUD = sya::kJUD,
    kSyaUJA = sya::kUJA,
    kSyaUKA = sya::kUKA,
};

// The model the main window's numbers name: its bit (0 for a model the family does not know) and the
// catalogue code whose firmware it runs (a B unit runs its A's; empty when unknown). For 6, 9 and 12
// windows the model number is not examined.
struct SyaModel {
    uint32_t bits = 0;
    std::string_view firmware;
};
SyaModel SyaModelOf(uint8_t NumWindows, uint8_t Model);
// The model's bit alone.
uint32_t SyaModelBits(uint8_t NumWindows, uint8_t Model);

// The panel's variant for the three numbers the main window passes: key windows, model and revision;
// the model's bit; the firmware of the model's catalogue entry (none for an unknown model).
PanelVariant SyaVariantOf(uint8_t NumWindows, uint8_t Model, uint8_t Rev);

class TSYA_Panel : public TPanelBase {
    Q_OBJECT
  public:
    static constexpr int kMaxWindows = 16;
    static constexpr int kGpiPins = 37;

    // AGPIImage is the main window's GPI connector picture; the panel shows it on its GPI tab and
    // does not own it.
    TSYA_Panel(QWidget* AOwner, PanelUnits units, QComboBox* ADevicesComboBox, QWidget* AGPIImage, PanelHost& host);

    // Refreshes the panel from the register mirror for device `index`; false when the unit's firmware
    // does not match the catalogue.
    bool UpdateControls(uint32_t index, uint8_t NumWindows, uint8_t Model, uint8_t Rev);

    // Also selects mode 1920x1080, all windows and the first layout in the layout editor's lists.
    void Panel_Off() override;
    // Enables or disables the tab control (a layout command or write runs as a command meanwhile).
    void Panel_Enable(bool enable);

    // The text of one input's status pair (a: format byte, b: standard byte).
    QString CalcFormatString(uint8_t a, uint8_t b) const;

    // Labels the GPI pins for the window count held and configuration `New_Config`.
    void GPI_Update(uint8_t New_Config);

    // Writes the factory-default layouts of ROM set `rom_num` (1..6) into unit `index` during a firmware
    // update: the unit is open from USB_FLASH_PROGRAM, its FPGA held in reset and its flash erased.
    bool ROM_Program(uint32_t index, uint8_t rom_num);

    // The user is editing the UMD text of window n (0-based): refreshes leave that edit alone.
    bool using_dev_UMDEdit(int n) const;

    // What the layout editor's "Default SD Output Aspect" and "Default Gap Size" hold; the factory
    // defaults are computed with them. A new panel starts with "4:3" and a gap of 2 pixels.

    // The model the panel holds: its three numbers and its flag, read from the variant.
    const VariantByte Num_Windows{variant_key_, 16}, Current_Model{variant_key_, 8}, Current_Rev{variant_key_, 0};
    const VariantFlag SYA_detect{variant_bits_, kSyaSYA}, TBA_detect{variant_bits_, kSyaTBA},
        HNA_detect{variant_bits_, kSyaHNA}, EWA_detect{variant_bits_, kSyaEWA}, GEA_detect{variant_bits_, kSyaGEA};
    const VariantFlag JUC_detect{variant_bits_, kSyaJUC}, JUD_detect{variant_bits_, kSyaJUD},
        UJA_detect{variant_bits_, kSyaUJA}, UKA_detect{variant_bits_, kSyaUKA};
    bool SECTOR_4K = false, SECTOR_64K = false, SECTOR_256K = false;
    uint8_t GPI_Current_Config = 255;
    uint8_t GPI_Current_Windows = 255;

    // The layout editor on the Layouts tab: it reads, shows, edits and writes the layout the three lists
    // select (Panel_On reads the selection while holding the link).
    TSYA_LayoutEditor* LayoutEditor = nullptr;

    QWidget* GPIImage = nullptr;

    // Tab pages.
    QWidget* Control_TabItem = nullptr;
    QWidget* MultiView_TabItem = nullptr;
    QWidget* Layouts_TabItem = nullptr;
    QWidget* Routing_TabItem = nullptr;
    QWidget* UMDs_TabItem = nullptr;
    QWidget* AudioMeters_TabItem = nullptr;
    QWidget* Graticules_TabItem = nullptr;
    QWidget* Flip_TabItem = nullptr;
    QWidget* Colours_TabItem = nullptr;
    QWidget* GPI_TabItem = nullptr;
    QWidget* Setup_TabItem = nullptr;

    std::array<QLabel*, 2> Status_Labels{};
    std::array<QLabel*, kMaxWindows> Status_InputStatusLabels{};
    std::array<QLineEdit*, kMaxWindows> Status_InputStatusEdits{};
    std::array<QLabel*, 14> Control_Labels{};
    std::array<QLabel*, 11> MultiView_Labels{};
    std::array<QLabel*, 10> Colours_Labels{};
    std::array<QLabel*, 5> Setup_Labels{};

    // The layout editor's three lists (the editor itself is placed on Layouts_TabItem).
    QComboBox* Layouts_ModeComboBox = nullptr;
    QComboBox* Layouts_WindowsComboBox = nullptr;
    QComboBox* Layouts_LayoutsComboBox = nullptr;

    // Lists filled for the model by Panel_On.
    QComboBox* MultiView_OutputSelectComboBox = nullptr;
    QComboBox* MultiView_OutFormatComboBox = nullptr;
    QComboBox* MultiView_NumWindowsComboBox = nullptr;
    QComboBox* MultiView_AudioSourceComboBox = nullptr;
    QComboBox* MultiView_ApplyTallyToComboBox = nullptr;
    std::array<QComboBox*, kMaxWindows> Routing_WindowSourceComboBox{};

    // UMDs.
    QPushButton* UMDs_All_On_Button = nullptr;
    QPushButton* UMDs_All_Off_Button = nullptr;
    std::array<QLineEdit*, kMaxWindows> UMDs_TextEdit{};
    std::array<QPushButton*, kMaxWindows> UMDs_TSL_TX_Button{};

    // Audio meters: the "All" buttons (tags 0 to 9).
    std::array<QPushButton*, 5> AudioMeters_Left_Button{};
    std::array<QPushButton*, 5> AudioMeters_Right_Button{};

    // Graticules (inside a scroll box).
    QScrollArea* Graticules_ScrollBox = nullptr;
    QPushButton *Graticules_All_SA_On_Button = nullptr, *Graticules_All_SA_Off_Button = nullptr;
    QPushButton *Graticules_All_ST_On_Button = nullptr, *Graticules_All_ST_Off_Button = nullptr;
    QPushButton *Graticules_All_CC_On_Button = nullptr, *Graticules_All_CC_Off_Button = nullptr;
    QPushButton *Graticules_All_AN_Button = nullptr, *Graticules_All_LB_Button = nullptr,
                *Graticules_All_PB_Button = nullptr;
    std::array<QPushButton*, kMaxWindows> Graticules_AN_Button{}, Graticules_LB_Button{}, Graticules_PB_Button{};

    // Flip: "All" buttons tags 0 (H on), 1 (V on), 2 (H off), 3 (V off).
    std::array<QPushButton*, 4> Flip_All_Buttons{};

    // GPI.
    QLabel* GPI_Labels = nullptr;
    QComboBox* GPI_ConfigComboBox = nullptr;
    QLabel* GPI_NoteLabel = nullptr;
    // The 8-pin terminal block of the RV-FOLD 3 and VGRD-FOLD, drawn with the pins' present labels (the
    // main window's picture, GPIImage, is the 37-pin connector of the 6-, 12- and 16-window models).
    QWidget* GPI_TerminalBlockImage = nullptr;
    std::array<QLabel*, kGpiPins> GPI_PinNameLabels{};
    std::array<QLabel*, kGpiPins> GPI_PinDescLabels{};

    // --- handlers of the controls that are not plain table rows ---
    void UMDs_All_On_Off_ButtonClick(int tag);
    void UMDs_TSL_TX_ButtonClick(int tag);
    void AudioMeters_All_ButtonClick(int tag);
    void Graticules_All_On_Off_ButtonClick(int tag);
    void Graticules_All_Aspect_ButtonClick(int tag);
    void Graticules_Aspect_ButtonClick(int tag);
    void Flip_All_On_Off_ButtonClick(int tag);
    void GPI_ConfigComboBoxChange();

  protected:
    // The erase-sector size of the unit's serial flash, from the model and its revision.
    void TakeVariant() override;
    // Panel_On's part: the lists that depend on the window count and model, the window rows, the
    // rows restacked, the GPI tab and the editor's first layout read from the unit.
    void ArrangeVariant(uint32_t index) override;
    // The input-status texts of the model's windows.
    void RefreshStatus() override;
    // A graticule bar takes its limits from its partner's held value before its own value is set.
    void BeforeFieldRefresh(size_t row) override;
    // The GPI configuration.
    void RefreshNamed() override;
    void ClearStatusEdits() override;
    void ClearUsingFlags() override;

  private:
    // --- building (sya_panel_build.cpp) ---
    void BuildLayoutsTab();
    void BuildUMDsTab();
    void BuildAudioMetersTab();
    void BuildGraticulesTab();
    void BuildFlipTab();
    void BuildGPITab();
    void ConnectHandlers();
    // A control built by hand that is shown for the models ShownOf names and, when `window` is 1 to
    // 16, only when the model has that many windows.
    void ShowFor(QWidget* w, std::string_view name, int window = 0);
    void ShowFor(QWidget* w, sya::Shown shown, int window = 0);
    // Shows or hides the hand-built controls for the model held.
    void ShowHandBuilt();
    void FillModelLists();
    void ArrangeGPI();

    // --- handlers (sya_panel_handlers.cpp) ---
    // Sets controls as the program (no handler writes), whatever dev_loading held before.
    template <class F>
    void Quietly(F&& f);
    // Window n's check box of a window bit set checked or cleared, for every shown window.
    void CheckWindows(std::string_view base, bool on);
    // Writes both bytes of a window bit set (255 or 0), always.
    void WriteAllWindows(uint16_t first, bool on);
    void GraticuleBarChange(size_t row);
    // Window n's eight bars set to `bytes` (half-percent) with their limits.
    void ShowGraticuleWindow(int n, const uint8_t* bytes);
    TComboTrackBar* GraticuleBar(int n, int k) const;

    struct HandBuilt {
        QWidget* widget;
        uint32_t when_any;
        uint32_t when_none;
    };
    std::vector<HandBuilt> hand_built_;
    std::array<std::array<TComboTrackBar*, 8>, kMaxWindows> graticule_bars_{};
    std::array<QLabel*, kMaxWindows> graticule_numbers_{};
    std::vector<int> bar_tag_of_row_;  // a graticule bar's tag 8 (n - 1) + k by field row, else -1
};

}  // namespace vantrel

namespace vantrel {

template <class F>
void TSYA_Panel::Quietly(F&& f) {
    const bool was = dev_loading;
    dev_loading = true;
    f();
    dev_loading = was;
}

}  // namespace vantrel
