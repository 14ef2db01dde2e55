// The multiviewer layout editor on the panel's Layouts tab: six sub-tabs with one row per window
// ("Windows", "Aspects", "UMDs", "Status", "Tallies", "Meters"), a scaled preview of the whole output
// picture, and the buttons that read, write, compute and reset layouts in the unit's flash.
//
// The panel that hosts it keeps the three lists that select a layout (output mode, window count, layout
// number) and the model; the editor asks for them through its Host. The editor shows and draws a layout
// only while the three lists select the layout last read from the unit; every edit is pulled back
// inside the output raster, and "Write" is enabled only while no two windows (window 1 excepted) and no
// two text boxes overlap. "Write" and "Reset All" hand their flash work to the panel host as an operation
// (PanelHost::RunOperation: off the window's thread in the main window); the controls and the editor's
// state are read before and changed after it, on the window's thread.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRectF>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "panels/common/combo_track_bar.h"
#include "panels/common/cutils.h"
#include "panels/common/panel_host.h"
#include "panels/common/panel_units.h"
#include "panels/multiviewer/sya_layout.h"
#include "panels/multiviewer/sya_layout_edit.h"
#include "panels/multiviewer/sya_layout_flash.h"

namespace vantrel {

class TSYA_PreviewDrag;

class TSYA_LayoutEditor : public QWidget {
    Q_OBJECT
  public:
    // The unit the panel holds.
    struct Model {
        uint32_t num_windows = 16;  // Num_Windows
        bool lite = false;          // GEA or EWA: no tallies
        bool juc = false;           // JUC_detect: layouts at the RV-FOLD 3's flash base
        bool sector_4k = false;     // SECTOR_4K
        bool sector_256k = false;   // SECTOR_256K
    };
    // What the editor reads from (and tells) the panel.
    struct Host {
        std::function<uint32_t()> selected_device;  // the device list's index (0 when 0 or less)
        std::function<uint32_t()> mode;             // Layouts_ModeComboBox item (0..3)
        std::function<uint32_t()> windows;  // window count selected (Layouts_WindowsComboBox item + 1)
        std::function<uint32_t()> layout;   // Layouts_LayoutsComboBox item (0..31)
        std::function<Model()> model;
        std::function<bool()> dev_loading;       // the panel is setting its own controls
        std::function<bool()> tab_enabled;       // the panel's tab control is enabled
        std::function<void(bool)> panel_enable;  // Panel_Enable: the tab control
        // Sets the three lists to (mode, windows, layout) without reading (the user kept unwritten edits).
        std::function<void(uint32_t, uint32_t, uint32_t)> select;
    };

    // Design area of the editor on the Layouts tab, below the panel's three lists.
    static constexpr QRectF kArea{0, 36, 700, 360};

    // Builds the editor on `page` (the Layouts tab) at `area` (design units).
    TSYA_LayoutEditor(QWidget* page, PanelUnits units, PanelHost& panel_host, Host host, QRectF area = kArea);

    // --- what the panel calls ---
    // The three lists and "Read": reads the selected layout from the unit and shows it (nothing while the
    // tab control is disabled, the panel refreshes itself or the link is held).
    void Layouts_Change();
    // Reads the selected layout and shows it; the caller holds the link (Panel_On, after loading a
    // layout file). `status_update`: show the read's progress.
    void LoadLayout(bool status_update);
    // Holds the link, reads the selected layout and shows it (Panel_On: without progress). Nothing while
    // the link is held by someone else.
    void ReadLayout(bool status_update);
    // The poll's refresh: ReadLayout with progress when the lists select another layout than the one
    // last read.
    void RefreshLayout();
    // Panel_On: per-window rows for the model's window count, "Tallies" hidden for LITE.
    void ArrangeModel();
    // Panel_Off and the firmware failure path.
    void ClearUsing() { using_dev_layout = false; }
    // The first sub-tab selected (a panel's refresh enabling the tab control).
    void SelectFirstSubTab();
    // "Default SD Output Aspect" is "4:3"; "Default Gap Size". The factory defaults (ROM_Program, the
    // layout files' scaler parameters) use them.
    bool DefaultSD43() const;
    uint32_t DefaultGap() const;

    // --- the editor's operations ---
    void SYA_GetLayout(std::span<SYA_LAYOUT_TYPE> records) const;
    void SYA_ShowLayout(uint32_t mode, uint32_t windows, uint32_t layout);
    void SYA_GetSDOutAspect();
    void SYA_RequestWindowRepaint();
    void Layouts_WindowsChange();
    void Layouts_UMDsChange();
    void Layouts_TalliesChange();
    void Layouts_MetersChange();
    void Layouts_WriteButtonClick();
    void Layouts_DefaultButtonClick();
    void Layouts_ResetAllButtonClick();

    // --- direct editing (the preview's mouse and keys, its context menu) and the edit history ---
    // The window selected on the preview (0-based; -1 none). Its row label in "Windows" is marked and
    // scrolled into view; a focused Windows row selects its window.
    int SelectedWindow() const { return selected_; }
    void SelectWindow(int k);
    // Window k's X, Y, Width and Height committed as typing them into its Windows row does: each
    // changed number in turn (the shrinking size before its position, else the position first), every
    // one through its bar's range and the window fit.
    void SetWindowBox(int k, uint32_t x, uint32_t y, uint32_t w, uint32_t h);
    // The edits between the two undo as one (a drag).
    void BeginGesture();
    void EndGesture();
    // Every edit since the layout was read (typed, dragged, Default) can be undone and redone; a read
    // and a Write clear the history.
    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    void Undo();
    void Redo();
    TSYA_PreviewDrag* PreviewDrag() const { return drag_; }

    // --- state ---
    SyaLayout SYA_layout{};    // the layout shown
    SyaLayout t_SYA_layout{};  // scratch of an edit
    bool using_dev_layout = false;
    bool SYA_overlap_detect = false;
    std::array<bool, kSyaMaxWindows> SYA_overlap{};
    bool SYA_TEXT_overlap_detect = false;
    std::array<bool, 2 * kSyaMaxWindows> SYA_TEXT_overlap{};
    const SyaLayoutSelection& LastRead() const { return last_read_; }
    // The layout shown has edits (or a Default) not yet written to the unit.
    bool Edited() const { return edited_; }
    // The unit stores no layout where the lists point (its records read erased) and no Default was
    // computed since: the rows and the preview stay empty and the note says so.
    bool Blank() const { return blank_; }
    // The question about unwritten edits is open.
    bool Asking() const { return asking_; }
    // What the preview draws now (empty when it draws nothing), in preview pixels of its design size.
    std::vector<SyaPreviewElement> PreviewElements() const;

    // --- controls ---
    QPushButton* Layouts_ReadButton = nullptr;
    QPushButton* Layouts_WriteButton = nullptr;
    QPushButton* Layouts_DefaultButton = nullptr;
    QPushButton* Layouts_ResetAllButton = nullptr;
    QPushButton* Layouts_UndoButton = nullptr;
    QPushButton* Layouts_RedoButton = nullptr;
    // The line under the buttons: why "Write" is off, or that the unit stores no layouts.
    QLabel* Layouts_NoteLabel = nullptr;
    QTabWidget* LayoutsTabControl = nullptr;
    QFrame* Layouts_LayoutRectangle = nullptr;
    QCheckBox* Layouts_ShowBorderCheckBox = nullptr;
    QCheckBox* Layouts_ShowAspectCheckBox = nullptr;
    TRadioButtonArray Layouts_ShowInputAspectRadioButtons;
    TRadioButtonArray Layouts_DefaultSDOutAspectRadioButtons;
    QSpinBox* Layouts_DefaultGapSpinBox = nullptr;
    std::array<TComboTrackBar*, kSyaMaxWindows> Layouts_Windows_X_ComboTrackBar{},
        Layouts_Windows_Y_ComboTrackBar{}, Layouts_Windows_W_ComboTrackBar{},
        Layouts_Windows_H_ComboTrackBar{}, Layouts_Windows_BW_ComboTrackBar{},
        Layouts_Windows_BH_ComboTrackBar{};
    std::array<QComboBox*, kSyaMaxWindows> Layouts_Aspects_HDInAspect_ComboBox{},
        Layouts_Aspects_SDInAspect_ComboBox{};
    std::array<TComboTrackBar*, kSyaMaxWindows> Layouts_UMDs_X_ComboTrackBar{},
        Layouts_UMDs_Y_ComboTrackBar{};
    std::array<QComboBox*, kSyaMaxWindows> Layouts_UMDs_Size_ComboBox{};
    std::array<TComboTrackBar*, kSyaMaxWindows> Layouts_Status_X_ComboTrackBar{},
        Layouts_Status_Y_ComboTrackBar{};
    std::array<QComboBox*, kSyaMaxWindows> Layouts_Status_Size_ComboBox{};
    std::array<TComboTrackBar*, kSyaMaxWindows> Layouts_Tallies_X_ComboTrackBar{},
        Layouts_Tallies_Y_ComboTrackBar{}, Layouts_Tallies_Size_ComboTrackBar{};
    std::array<TComboTrackBar*, kSyaMaxWindows> Layouts_AudioMeters_X1_ComboTrackBar{},
        Layouts_AudioMeters_X2_ComboTrackBar{}, Layouts_AudioMeters_Y_ComboTrackBar{},
        Layouts_AudioMeters_BarWidth_ComboTrackBar{};
    std::array<QComboBox*, kSyaMaxWindows> Layouts_AudioMeters_H_ComboBox{};

    struct Column;

  private:
    void Build(QRectF area);
    void BuildSubTab(int tab);
    // The link held around `work(index)` as every device handler holds it; false when a guard stopped it.
    template <typename Work>
    bool Held(bool with_panel_switch, Work&& work);
    void ReadSelected(bool status_update);
    // A read of the selected layout in three steps, so that the unit's part can run as an operation off
    // the window's thread: what to read and the editor's state as it is (window's thread), the read
    // itself (touches no control), and the result taken into the editor (window's thread).
    struct LayoutRead {
        Model model;
        uint32_t index = 0, mode = 0, windows = 0, layout = 0;
        SyaLayout records{};
        SyaLayoutSelection selection;
        bool ok = false;
    };
    LayoutRead PrepareRead() const;
    void RunRead(LayoutRead& r, bool status_update);
    void TakeRead(const LayoutRead& r);
    void Edit(SyaSubTab tab);
    void SetRowsShown(uint32_t windows);
    bool SelectsLastRead() const;
    void PaintPreview(QPainter& painter) const;
    void ShowFailure(bool ok);
    // Asked when the lists point away from a layout with unwritten edits: true to go on (the edits are
    // dropped), false when the user keeps them (the lists are set back).
    bool LeaveEdits();
    void UpdateNote();

    UnitSession& session_;
    UnitIo& io_;
    PanelHost& panel_host_;
    Host host_;
    SyaLayoutSelection last_read_;
    bool edited_ = false;
    bool blank_ = false;
    bool asking_ = false;  // a question is open: the poll's refresh leaves the layout alone
    QRectF preview_place_;  // design rectangle of the 288-wide preview
    std::array<std::array<QLabel*, kSyaMaxWindows>, 6> row_labels_{};
    std::array<QWidget*, 6> sub_tabs_{};

    // The edit history: what the layout was before each edit (and after each undone one).
    struct Snapshot {
        SyaLayout layout;
        bool blank;
    };
    void Remember();  // before an edit: the layout as it is now
    void ClearHistory();
    void Restore(std::vector<Snapshot>& from, std::vector<Snapshot>& to);
    void UpdateHistoryButtons();
    void MarkSelectedRow();
    std::vector<Snapshot> undo_, redo_;
    bool in_gesture_ = false, gesture_remembered_ = false;
    int selected_ = -1;
    TSYA_PreviewDrag* drag_ = nullptr;

    friend class TSYA_LayoutPreview;
    friend class TSYA_PreviewDrag;
};

}  // namespace vantrel
