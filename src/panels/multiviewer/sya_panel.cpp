#include "panels/multiviewer/sya_panel.h"

#include <QAbstractItemView>
#include <algorithm>
#include <exception>

#include "firmware/catalogue.h"
#include "firmware/device_table.h"
#include "session/link_hold.h"
#include "panels/common/design_geometry.h"
#include "panels/multiviewer/sya_format.h"
#include "panels/multiviewer/sya_gpi.h"
#include "panels/multiviewer/sya_layout_flash.h"
#include "panels/multiviewer/sya_panel_layout.h"

namespace vantrel {

namespace {

QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

template <class Strings>
QStringList List(const Strings& items) {
    QStringList list;
    for (const auto& s : items) list << Q(s);
    return list;
}

// Panel_On and the refresh run while the window hands the panel a freshly read block, inside the
// window's own refresh (the unit held). The editor's own read takes that for another holder and would
// skip the read, so the link is taken here around the read; nothing while another holder has it.
template <class Report>
void ReadEditorLayout(UnitSession& session, TSYA_LayoutEditor& editor, bool status_update, Report&& report) {
    if (session.Busy().LinkTaken()) return;
    try {
        const LinkHold hold(session, LinkHold::LinkOnly);
        if (session.NumDevices != 0) editor.LoadLayout(status_update);
    } catch (const std::exception& e) {
        report(e);  // the bus is given back by now
    }
}

// Refills a list and selects `select`, or no item when the list is shorter.
void Refill(QComboBox* combo, const QStringList& items, int select) {
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(select < combo->count() ? select : -1);
}

}  // namespace

SyaModel SyaModelOf(uint8_t NumWindows, uint8_t Model) {
    // The device table names the unit, the panel's data gives the model's bit for its catalogue code.
    const DeviceRow* row = FindMultiviewerModel(NumWindows, Model);
    if (!row) return {};
    for (const sya::ModelDef& m : sya::kModels) {
        if (m.catalogue == row->code) return {m.bit, m.catalogue};
    }
    return {};
}

uint32_t SyaModelBits(uint8_t NumWindows, uint8_t Model) {
    return SyaModelOf(NumWindows, Model).bits;
}

PanelVariant SyaVariantOf(uint8_t NumWindows, uint8_t Model, uint8_t Rev) {
    const uint32_t key = uint32_t{NumWindows} << 16 | uint32_t{Model} << 8 | Rev;
    const DeviceRow* row = FindMultiviewerModel(NumWindows, Model);
    return {key, SyaModelBits(NumWindows, Model), row ? &FirmwareOf(*row) : nullptr};
}

void TSYA_Panel::TakeVariant() {
    const sya::SectorFlags s = sya::SectorFlagsOf(VariantBits(), Current_Rev);
    SECTOR_4K = s.SECTOR_4K;
    SECTOR_64K = s.SECTOR_64K;
    SECTOR_256K = s.SECTOR_256K;
}

bool TSYA_Panel::UpdateControls(uint32_t index, uint8_t NumWindows, uint8_t Model, uint8_t Rev) {
    return RefreshPanel(index, SyaVariantOf(NumWindows, Model, Rev));
}

void TSYA_Panel::Panel_Off() {
    Quietly([this] {
        Layouts_ModeComboBox->setCurrentIndex(sya::kLayoutModePreselect);
        const int windows = Num_Windows;
        Layouts_WindowsComboBox->setCurrentIndex(windows - 1 < Layouts_WindowsComboBox->count() ? windows - 1 : -1);
        Layouts_LayoutsComboBox->setCurrentIndex(0);
    });
    TPanelBase::Panel_Off();
}

void TSYA_Panel::Panel_Enable(bool enable) {
    MainTabControl->setEnabled(enable);
}

QString TSYA_Panel::CalcFormatString(uint8_t a, uint8_t b) const {
    return QString::fromStdString(sya::CalcFormatString(a, b));
}

bool TSYA_Panel::using_dev_UMDEdit(int n) const {
    return n >= 0 && n < kMaxWindows && TextFieldInUse(UMDs_TextEdit[n]);
}

void TSYA_Panel::ClearUsingFlags() {
    TPanelBase::ClearUsingFlags();
    if (LayoutEditor) LayoutEditor->ClearUsing();
}

void TSYA_Panel::ClearStatusEdits() {
    for (QLineEdit* edit : Status_InputStatusEdits) edit->clear();
}

// --- Panel_On ---

void TSYA_Panel::FillModelLists() {
    const uint8_t windows = Num_Windows;
    const uint32_t model = VariantBits();
    Refill(MultiView_OutputSelectComboBox, List(sya::OutputSelectItems(windows)), 0);
    Refill(MultiView_NumWindowsComboBox, List(sya::NumberItems(windows)), windows - 1);
    Refill(Layouts_WindowsComboBox, List(sya::NumberItems(windows)), windows - 1);
    Layouts_ModeComboBox->setCurrentIndex(sya::kLayoutModePreselect);
    Layouts_LayoutsComboBox->setCurrentIndex(0);
    Refill(MultiView_AudioSourceComboBox, List(sya::WindowItems(windows)), 0);
    const QStringList inputs = List(sya::NumberItems(windows));
    for (int n = 0; n < kMaxWindows; ++n) Refill(Routing_WindowSourceComboBox[n], n < windows ? inputs : QStringList(), n);
    // The short list has no item where the long list's preselection lies: no item until the refresh.
    Refill(MultiView_OutFormatComboBox, List(sya::OutFormatItems(model)),
           (model & sya::kLITE) ? sya::kOutFormatShortPreselect : sya::kOutFormatLongPreselect);
    Refill(MultiView_ApplyTallyToComboBox, List(sya::ApplyTallyItems(model)), sya::kApplyTallyPreselect);
}

void TSYA_Panel::ShowHandBuilt() {
    const uint32_t model = VariantBits();
    for (const HandBuilt& h : hand_built_) h.widget->setVisible(VariantApplies(model, h.when_any, h.when_none));
}

void TSYA_Panel::ArrangeGPI() {
    const uint32_t model = VariantBits();
    const sya::GpiView view = sya::GpiViewOf(model);
    for (int p = 1; p <= kGpiPins; ++p) {
        const bool shown = p <= view.pins;
        GPI_PinNameLabels[p - 1]->setVisible(shown);
        GPI_PinDescLabels[p - 1]->setVisible(shown);
    }
    QLabel* pin7 = GPI_PinDescLabels[6];
    const QRectF r = DesignRect(pin7);
    PlaceDesign(pin7, float(r.x()), float(r.y()), float(sya::GpiPinDescWidth(7, Num_Windows)), float(r.height()));
    Refill(GPI_ConfigComboBox, List(sya::GpiConfigItems(model)), 0);
    GPI_Update(0);
}

void TSYA_Panel::ArrangeVariant(uint32_t) {
    FillModelLists();
    ShowHandBuilt();
    // Shown rows stand from the top without gaps.
    auto restack = [this](int tab, int count) {
        std::vector<int> rows(static_cast<size_t>(count));
        for (int r = 0; r < count; ++r) rows[size_t(r)] = r;
        StackShownRows(tab, rows, 0);
        ChainTabOrder(tab, rows);
    };
    restack(sya::kControlTab, int(Control_Labels.size()));
    restack(sya::kMultiViewTab, int(MultiView_Labels.size()));
    restack(sya::kColoursTab, int(Colours_Labels.size()));
    restack(sya::kSetupTab, int(Setup_Labels.size()));
    ArrangeGPI();
    // The flash belongs to the FPGA until the read asks for it: the read holds the bus meanwhile.
    LayoutEditor->ArrangeModel();
    ReadEditorLayout(session, *LayoutEditor, false, [this](const std::exception& e) {
        host.Dialogs().Error(QString::fromStdString(e.what()));
    });
}

// --- the refresh ---

void TSYA_Panel::RefreshStatus() {
    const auto& reg = mirror;
    const int windows = std::min<int>(Num_Windows, kMaxWindows);
    for (int n = 1; n <= windows; ++n) {
        const uint16_t a = sya::InputStatusAddress(n);
        const QString text = CalcFormatString(reg[a], reg[a + 1]);
        QLineEdit* edit = Status_InputStatusEdits[size_t(n - 1)];
        if (edit->text() != text) edit->setText(text);
    }
}

void TSYA_Panel::RefreshNamed() {
    if (!MainTabControl->isEnabled()) LayoutEditor->SelectFirstSubTab();
    // The lists moved on from the layout last read (by the user while the link was held): read again.
    auto selected = [](const QComboBox* list) { return uint32_t(std::max(0, list->currentIndex())); };
    const SyaLayoutSelection& last = LayoutEditor->LastRead();
    if (LayoutEditor->Asking()) {
        // The user is being asked whether to drop unwritten edits: the answer decides.
    } else if (!last.Is(selected(Layouts_ModeComboBox), selected(Layouts_WindowsComboBox) + 1,
                        selected(Layouts_LayoutsComboBox))) {
        if (LayoutEditor->Edited() && last.mode >= 0) {
            // Moved while the link was held, with edits not written: the lists go back to them.
            Quietly([&] {
                Layouts_ModeComboBox->setCurrentIndex(last.mode);
                Layouts_WindowsComboBox->setCurrentIndex(last.windows - 1);
                Layouts_LayoutsComboBox->setCurrentIndex(last.layout);
            });
        } else {
            ReadEditorLayout(session, *LayoutEditor, true, [this](const std::exception& e) {
                host.Dialogs().Error(QString::fromStdString(e.what()));
            });
        }
    }
    const uint32_t model = VariantBits();
    const std::optional<uint8_t> config = sya::GpiConfigOf(model, mirror[sya::kGpiConfigAddress]);
    if (!config || GPI_ConfigComboBox->view()->isVisible()) return;
    const int item = sya::GpiConfigItem(model, *config);
    if (GPI_ConfigComboBox->currentIndex() != item) GPI_ConfigComboBox->setCurrentIndex(item);
    // Relabelled only when the configuration changes, also for a value the list has no item for.
    if (*config != GPI_Current_Config || GPI_Current_Windows != Num_Windows) GPI_Update(*config);
}

void TSYA_Panel::GPI_Update(uint8_t New_Config) {
    GPI_Current_Config = 255;
    GPI_Current_Windows = 255;
    const std::optional<sya::GpiLabels> labels = sya::GpiPinLabels(New_Config, Num_Windows);
    if (!labels) return;
    GPI_Current_Config = New_Config;
    GPI_Current_Windows = Num_Windows;
    for (int p = 0; p < kGpiPins; ++p) {
        const QString text = QString::fromStdString((*labels)[size_t(p)]);
        if (GPI_PinDescLabels[size_t(p)]->text() != text) GPI_PinDescLabels[size_t(p)]->setText(text);
    }
    if (GPI_TerminalBlockImage) GPI_TerminalBlockImage->update();  // it draws the pins' labels
}

bool TSYA_Panel::ROM_Program(uint32_t index, uint8_t rom_num) {
    return SYA_RomProgram(io, index, rom_num, LayoutEditor->DefaultSD43(), LayoutEditor->DefaultGap());
}

}  // namespace vantrel
