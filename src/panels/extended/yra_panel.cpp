#include "panels/extended/yra_panel.h"

#include <QAbstractItemView>
#include <QPainter>
#include <algorithm>
#include <iterator>

#include "firmware/device_table.h"
#include "panels/common/design_geometry.h"
#include "panels/converter/zna_registers.h"
#include "panels/extended/yra_layout.h"
#include "panels/extended/yra_rom.h"

namespace vantrel {

namespace {

using namespace yra;

QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

void SetText(QLineEdit* edit, const QString& text) {
    if (edit->text() != text) edit->setText(text);
}

// Aspect tab geometry in design units: two halves of 355, each with a caption column and a list column.
constexpr float kHalf = kPreviewHalfWidth, kCaptionX = 5, kCaptionW = 150, kListX = 160, kListW = 190;
constexpr float kRowH = 22, kCaptionsY = 68, kBelowPreviewY = kPreviewTop + kPreviewHeight + 12;
// The image aspect rows have short captions and long items ("Fit (Letter/Pillar Box or Anamorphic)"):
// a narrower caption column and a wider list, ending where the others end.
constexpr float kImageCaptionW = 90, kImageListX = 100, kImageListW = kListX + kListW - kImageListX;
struct AspectPlace {
    int row;
    int half;  // 0 input side, 1 output side
    float y;
    float caption_w = kCaptionW, list_x = kListX, list_w = kListW;
};
constexpr AspectPlace kAspectPlaces[] = {
    {kSdInputRow, 0, 8},
    {kSdOutputRow, 1, 8},
    {kInputModeRow, 0, 34},
    {kOutputModeRow, 1, 34},
    {kInputImageAspectRow, 0, kBelowPreviewY, kImageCaptionW, kImageListX, kImageListW},
    {kOutputAspectRow, 1, kBelowPreviewY, kImageCaptionW, kImageListX, kImageListW},
    {kPreviewRow, 0, kBelowPreviewY + 26},
};

// The "Use Always" boxes stand after the widest radio row (three buttons with gaps of 5).
constexpr float kUseAlwaysX = kColourControlX + 3 * (kColourRadioWidth + 5) + 10, kUseAlwaysW = 120;

}  // namespace

PanelVariant YraVariantOf(uint8_t unit_version) {
    const uint32_t bits = VariantBitsOf(unit_version);
    const DeviceRow* row = FindVariantRow(PanelFamily::Extended, unit_version);
    return {unit_version, bits, row ? &FirmwareOf(*row) : nullptr};
}

void TAspectPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(kPreviewBackground));
    const double f = DesignScale(this);
    painter.scale(f, f);
    if (OnPaint) OnPaint(painter);
}

TYRA_Panel::TYRA_Panel(QWidget* AOwner, PanelUnits units, QComboBox* ADevicesComboBox, PanelHost& Ahost)
    : TGraticulePanel(AOwner, units, ADevicesComboBox, Ahost, "TYRA_Panel") {
    BuildTabs(kTabs);
    CollectLabels(kStatusTab, Status_Labels);
    CollectLabels(kControlTab, Control_Labels);
    CollectLabels(kScalingTab, Scaling_Labels);
    CollectLabels(kAspectTab, Aspect_Labels);
    CollectLabels(kAudioTab, Audio_Labels);
    CollectLabels(kAudioMetersTab, AudioMeters_Labels);
    CollectLabels(kGraticulesTab, Graticules_Labels);
    CollectLabels(kTextTab, Text_Labels);
    CollectLabels(kColourTab, Colour_Labels);
    CollectLabels(kSetupTab, Setup_Labels);

    auto page = [this](int t) { return MainTabControl->widget(t); };
    Control_TabItem = page(kControlTab);
    Scaling_TabItem = page(kScalingTab);
    Aspect_TabItem = page(kAspectTab);
    Audio_TabItem = page(kAudioTab);
    AudioMeters_TabItem = page(kAudioMetersTab);
    Graticules_TabItem = page(kGraticulesTab);
    Text_TabItem = page(kTextTab);
    Colour_TabItem = page(kColourTab);
    Setup_TabItem = page(kSetupTab);
    auto find = [this](const char* name) { return MainTabControl->findChild<QWidget*>(name); };
    Status_SI_StatusEdit = qobject_cast<QLineEdit*>(find("Status_SI_StatusEdit"));
    Status_HI_StatusEdit = qobject_cast<QLineEdit*>(find("Status_HI_StatusEdit"));
    Status_HI_TypeEdit = qobject_cast<QLineEdit*>(find("Status_HI_TypeEdit"));
    Status_GI_StatusEdit = qobject_cast<QLineEdit*>(find("Status_GI_StatusEdit"));
    Text_UMDEdit = qobject_cast<QLineEdit*>(find("Text_UMDEdit"));
    Graticules_DEFAULT_Button = qobject_cast<QPushButton*>(find("Graticules_DEFAULT_Button"));
    Graticules_LB_Button = qobject_cast<QPushButton*>(find("Graticules_LB_Button"));
    Graticules_PB_Button = qobject_cast<QPushButton*>(find("Graticules_PB_Button"));

    BuildAspectTab();
    BuildUseAlwaysBoxes();
    DeclareFields(RegisterMap());
    DeclareTextField(Text_UMDEdit, kUmdAddress, kUmdLength, kBitPQ_3G);
    ConnectNamedHandlers();
}

void TYRA_Panel::BuildAspectTab() {
    auto list = [this](int row) { return qobject_cast<QComboBox*>(Built(kAspectTab, row).controls.front()); };
    Aspect_SD_Input_ComboBox = list(kSdInputRow);
    Aspect_SD_Output_ComboBox = list(kSdOutputRow);
    Aspect_IM_ComboBox = list(kInputModeRow);
    Aspect_OM_ComboBox = list(kOutputModeRow);
    Aspect_IA_ComboBox = list(kInputImageAspectRow);
    Aspect_OA_ComboBox = list(kOutputAspectRow);
    Aspect_Current_Input_Output_CheckBox =
        qobject_cast<QCheckBox*>(Built(kAspectTab, kPreviewRow).controls.front());
    Aspect_IM_ComboBox->setEnabled(false);
    Aspect_OM_ComboBox->setEnabled(false);

    // Each side of the tab: captions and lists in its half, its preview below them.
    for (const AspectPlace& p : kAspectPlaces) {
        const BuiltRow& row = Built(kAspectTab, p.row);
        const float x0 = p.half * kHalf;
        PlaceDesign(row.label, x0 + kCaptionX, p.y, p.caption_w, kRowH);
        QWidget* control = row.controls.front();
        const bool check = p.row == kPreviewRow;
        PlaceDesign(control, x0 + p.list_x, p.y, check ? kRowH : p.list_w, kRowH);
    }
    for (int half = 0; half < 2; ++half) {
        QLabel* caption = Built(kAspectTab, half == 0 ? kInputCaptionRow : kOutputCaptionRow).label;
        PlaceDesign(caption, half * kHalf, kCaptionsY, kHalf, kRowH);
        caption->setAlignment(Qt::AlignCenter);
    }

    Aspect_In_Rectangle = new TAspectPreview(Aspect_TabItem);
    Aspect_In_Rectangle->setObjectName("Aspect_In_Rectangle");
    Aspect_In_Rectangle->OnPaint = [this](QPainter& p) { Aspect_In_RectanglePaint(p); };
    Aspect_Out_Rectangle = new TAspectPreview(Aspect_TabItem);
    Aspect_Out_Rectangle->setObjectName("Aspect_Out_Rectangle");
    Aspect_Out_Rectangle->OnPaint = [this](QPainter& p) { Aspect_Out_RectanglePaint(p); };
    PlaceDesign(Aspect_In_Rectangle, 0, kPreviewTop, kPreviewHeight, kPreviewHeight);
    PlaceDesign(Aspect_Out_Rectangle, kHalf, kPreviewTop, kPreviewHeight, kPreviewHeight);
    Aspect_Resize_Preview_Windows();
}

void TYRA_Panel::BuildUseAlwaysBoxes() {
    for (const UseAlwaysBox& box : kUseAlwaysBoxes) {
        const float y = DesignRect(Colour_Labels[box.row]).y();
        NewCheckBox(Colour_TabItem, Q(box.control), kUseAlwaysX, y, kUseAlwaysW, RowGeometry::kHeight,
                    Q(kUseAlwaysText), false, 0);
    }
}

void TYRA_Panel::ConnectNamedHandlers() {
    const std::pair<QComboBox*, AspectSetting> settings[] = {
        {Aspect_SD_Input_ComboBox, AspectSetting::SdInput},
        {Aspect_SD_Output_ComboBox, AspectSetting::SdOutput},
        {Aspect_IA_ComboBox, AspectSetting::ImageAspect},
        {Aspect_OA_ComboBox, AspectSetting::OutputAspect},
    };
    for (const auto& [list, setting] : settings) {
        connect(list, &QComboBox::currentIndexChanged, this,
                [this, list, setting] { AspectSettingChange(setting, list); });
    }
    for (QComboBox* list : {Aspect_IM_ComboBox, Aspect_OM_ComboBox})
        connect(list, &QComboBox::currentIndexChanged, this, [this] { AspectModeChange(); });

    ConnectGraticules({Graticules_DEFAULT_Button, Graticules_LB_Button, Graticules_PB_Button});
}

bool TYRA_Panel::using_dev_UMDEdit() const {
    return TextFieldInUse(Text_UMDEdit);
}

QString TYRA_Panel::CalcFormatString(uint8_t a, uint8_t b, bool& locked, uint8_t& format_index) const {
    return QString::fromStdString(yra::CalcFormatString(a, b, Layout(), locked, format_index));
}

void TYRA_Panel::ClearStatusEdits() {
    for (QLineEdit* edit : {Status_SI_StatusEdit, Status_HI_StatusEdit, Status_HI_TypeEdit, Status_GI_StatusEdit})
        edit->clear();
}

void TYRA_Panel::Refill(QComboBox* list, ItemList items) {
    list->clear();
    for (std::string_view item : items) list->addItem(Q(item));
    list->setCurrentIndex(0);
}

void TYRA_Panel::ArrangeVariant(uint32_t) {
    const VariantCaptions& c = dev_KJ ? kKJCaptions : kScalerCaptions;
    MainTabControl->setTabText(kScalingTab, Q(c.scaling_tab));
    Control_Labels[kSourceRow]->setText(Q(c.source_row));
    Control_Labels[kReferenceRow]->setText(Q(c.reference_row));

    // Control tab: rows 0 to 4 stay; the shown rows after them follow without gaps, in tab order.
    StackShownRows(kControlTab, kControlRestackRows, kControlRestackRows.front());
    ChainTabOrder(kControlTab, kControlTabOrderRows);

    // The lists of the unit's form, each on its first item; the preview follows them.
    auto combo = [this](const char* name) { return MainTabControl->findChild<QComboBox*>(name); };
    Refill(combo("Scaling_DUCFormatComboBox"), OutputFormatItems(dev_PQ_3G));
    Refill(Aspect_IM_ComboBox, InputModeItems(dev_PQ_3G));
    Refill(Aspect_OM_ComboBox, OutputModeItems(dev_PQ_3G));
    Aspect_Resize_Preview_Windows();
}

void TYRA_Panel::RefreshStatus() {
    const auto& reg = mirror;
    sdi_ = DecodeInputFormat(reg[kSdiStatusAddress], reg[kSdiStatusAddress + 1], Layout());
    hdmi_ = DecodeInputFormat(reg[kHdmiStatusAddress], reg[kHdmiStatusAddress + 1], Layout());
    SetText(Status_SI_StatusEdit, QString::fromStdString(sdi_.text));
    SetText(Status_HI_StatusEdit, QString::fromStdString(hdmi_.text));
    if (dev_PQ_3G) return;
    SetText(Status_HI_TypeEdit, QString::fromStdString(HdmiInputTypeText(hdmi_.locked, reg[kHdmiInputTypeAddress])));
    const InputFormat genlock =
        DecodeInputFormat(reg[kGenlockStatusAddress], reg[kGenlockStatusAddress + 1], Layout());
    SetText(Status_GI_StatusEdit, QString::fromStdString(genlock.text));
}

void TYRA_Panel::RefreshNamed() {
    const uint8_t* reg = mirror.data();
    bool recompute = false;
    // Selects `item` (no selection for an item the list does not hold); true when that is a change.
    auto select = [](QComboBox* list, int item) {
        if (item >= list->count()) item = -1;
        if (list->currentIndex() == item) return false;
        list->setCurrentIndex(item);
        return true;
    };
    const bool follow = Aspect_Current_Input_Output_CheckBox->isChecked();
    Aspect_IM_ComboBox->setEnabled(!follow);
    Aspect_OM_ComboBox->setEnabled(!follow);
    if (follow) {
        recompute |= select(Aspect_IM_ComboBox, PreviewInputMode(reg, sdi_, hdmi_));
        recompute |= select(Aspect_OM_ComboBox, PreviewOutputMode(reg));
    }
    for (QComboBox* list : {Aspect_SD_Input_ComboBox, Aspect_SD_Output_ComboBox, Aspect_IA_ComboBox,
                            Aspect_OA_ComboBox}) {
        if (list->view()->isVisible()) continue;
        const RegisterField& field = Fields()[FieldRow(list->objectName())].row;
        recompute |= select(list, static_cast<int>(field.codec.decode(FieldRaw(field, reg))));
    }
    if (recompute) Aspect_Resize_Preview_Windows();
}

// --- Aspect tab ---

void TYRA_Panel::Aspect_Resize_Preview_Windows() {
    if (!Calc_Aspect_Conversion(acv, dev_PQ_3G, Aspect_IM_ComboBox->currentIndex(),
                                Aspect_OM_ComboBox->currentIndex(), Aspect_IA_ComboBox->currentIndex(),
                                Aspect_OA_ComboBox->currentIndex())) {
        return;
    }
    const PreviewPlacement place = PlacePreviews(acv);
    PlaceDesign(Aspect_In_Rectangle, place.in.left, place.in.top, place.in.width, place.in.height);
    PlaceDesign(Aspect_Out_Rectangle, place.out.left, place.out.top, place.out.width, place.out.height);
    Aspect_In_Rectangle->update();
    Aspect_Out_Rectangle->update();
}

void TYRA_Panel::AspectSettingChange(AspectSetting setting, QComboBox* list) {
    const int item = list->currentIndex();
    const bool ran = WriteProcedure([&](uint32_t index) {
        const std::optional<AspectWrite> w = AspectSettingWrite(setting, item, mirror.data());
        if (w && w->needed) WriteBytes(index, w->address, &w->value, 1, true);
    });
    if (ran) Aspect_Resize_Preview_Windows();
}

void TYRA_Panel::AspectModeChange() {
    if (dev_loading) return;  // the refresh recomputes once the lists are set
    Aspect_Resize_Preview_Windows();
}

void TYRA_Panel::Aspect_In_RectanglePaint(QPainter& canvas) const {
    PaintAspectPreview(canvas, AspectInPreview(acv));
}

void TYRA_Panel::Aspect_Out_RectanglePaint(QPainter& canvas) const {
    PaintAspectPreview(canvas, AspectOutPreview(acv));
}

// --- graticules, as on the converter ---

const RegisterField& TYRA_Panel::GraticuleField(std::string_view control) const {
    return *yra::FindField(control);
}

// --- the contract ---

bool TYRA_Panel::ROM_Program(uint32_t index, uint8_t rom_num) {
    return YraRomProgram(io, index, rom_num, host.Messages());
}

bool TYRA_Panel::UpdateControls(uint32_t index, uint8_t unit_version) {
    return RefreshPanel(index, YraVariantOf(unit_version));
}

}  // namespace vantrel
