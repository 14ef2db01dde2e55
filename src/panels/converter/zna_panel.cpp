#include "panels/converter/zna_panel.h"

#include <QComboBox>
#include <algorithm>

#include "panels/common/design_geometry.h"
#include "panels/converter/zna_format.h"
#include "panels/converter/zna_registers.h"

namespace vantrel {

namespace {

using zna::Kind;

// Widths of the controls in design units.
constexpr float kComboW = 440, kEditW = 200, kBarW = 120, kCheckW = 22, kRadioW = 100, kRadioGap = 5;
constexpr float kButtonW = 140, kButtonGap = 5;
constexpr float kNoteX = RowGeometry::kControlX + 30, kNoteW = 420;

// Tabs with sixteen rows stand closer so that the last row fits the page.
float RowY(const zna::TabDef& tab, int row) {
    const float pitch = tab.rows.size() > 15 ? 24 : RowGeometry::kPitch;
    return RowGeometry::kFirstY + row * pitch;
}

QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QStringList Items(zna::ItemList items) {
    QStringList list;
    for (std::string_view s : items) list << Q(s);
    return list;
}

}  // namespace

TZNA_Panel::TZNA_Panel(QWidget* AOwner, TUSB& Ausb, QComboBox* ADevicesComboBox, PanelHost& Ahost)
    : TPanelBase(AOwner, Ausb, ADevicesComboBox, Ahost, "TZNA_Panel") {
    labels_ = {Status_Labels.data(), Control_Labels.data(),     Scaling_Labels.data(),
               Audio_Labels.data(),  AudioMeters_Labels.data(), Graticules_Labels.data(),
               Text_Labels.data(),   Setup_Labels.data()};
    for (int t = 0; t < int(zna::kTabs.size()); ++t) BuildTab(t);

    auto page = [this](int t) { return MainTabControl->widget(t); };
    Control_TabItem = page(zna::kControlTab);
    Scaling_TabItem = page(zna::kScalingTab);
    Audio_TabItem = page(zna::kAudioTab);
    AudioMeters_TabItem = page(zna::kAudioMetersTab);
    Graticules_TabItem = page(zna::kGraticulesTab);
    Text_TabItem = page(zna::kTextTab);
    Setup_TabItem = page(zna::kSetupTab);
    Status_SI_StatusEdit = MainTabControl->findChild<QLineEdit*>("Status_SI_StatusEdit");
    Status_HI_StatusEdit = MainTabControl->findChild<QLineEdit*>("Status_HI_StatusEdit");
    Text_UMDEdit = MainTabControl->findChild<QLineEdit*>("Text_UMDEdit");
    Graticules_DEFAULT_Button = MainTabControl->findChild<QPushButton*>("Graticules_DEFAULT_Button");
    Graticules_LB_Button = MainTabControl->findChild<QPushButton*>("Graticules_LB_Button");
    Graticules_PB_Button = MainTabControl->findChild<QPushButton*>("Graticules_PB_Button");

    DeclareFields(zna::kRegisterMap);
    DeclareTextField(Text_UMDEdit, zna::kUmdAddress, zna::kUmdLength, zna::kBitTWINE);
    for (size_t row = 0; row < Fields().size(); ++row) {
        const BoundField& f = Fields()[row];
        if (zna::FindGraticulePair(f.row.control)) {
            connect(f.bar, &TComboTrackBar::Change, this, [this, row] { GraticuleBarChange(row); });
        }
    }
    QPushButton* presets[] = {Graticules_DEFAULT_Button, Graticules_LB_Button, Graticules_PB_Button};
    for (int p = 0; p < 3; ++p) {
        connect(presets[p], &QPushButton::clicked, this, [this, p] { Graticules_ButtonClick(p); });
    }
}

void TZNA_Panel::BuildTab(int t) {
    const zna::TabDef& tab = zna::kTabs[t];
    QWidget* page = t == zna::kStatusTab ? Status_TabItem : NewTab(Q(tab.name), Q(tab.caption));
    std::vector<BuiltRow>& built = rows_[t];
    built.resize(tab.rows.size());
    for (int r = 0; r < int(tab.rows.size()); ++r) {
        const zna::RowDef& row = tab.rows[r];
        const QString labelName = QString("%1[%2]").arg(Q(tab.labels)).arg(r);
        BuiltRow& out = built[r];
        // The frame built the first two Status rows (custom name, firmware version).
        if (t == zna::kStatusTab && r < 2) {
            out.label = page->findChild<QLabel*>(labelName);
            out.controls = {r == 0 ? Status_CustomNameEdit : Status_FirmwareVersionEdit};
            labels_[t][r] = out.label;
            continue;
        }
        const QString name = Q(row.control);
        const float x = RowGeometry::kControlX, h = RowGeometry::kHeight;
        const float y = RowY(tab, row.beside >= 0 ? row.beside : r);
        switch (row.kind) {
            case Kind::Edit:
            case Kind::ReadOnlyEdit:
                out.controls = {NewEdit(page, name, "", x, y, kEditW, h, row.kind == Kind::ReadOnlyEdit,
                                        row.max_length, 0)};
                break;
            case Kind::ComboBox:
                out.controls = {NewComboBox(page, name, x, y, kComboW, h, 0, Items(row.items), 0)};
                break;
            case Kind::RadioButtons: {
                TRadioButtonArray buttons;
                NewRadioButtonArray(page, name, x, y, kRadioW, h, kRadioGap, Q(row.group), 0,
                                    Items(row.items), 0, false, buttons);
                out.controls.assign(buttons.begin(), buttons.end());
                break;
            }
            case Kind::CheckBox:
                out.controls = {NewCheckBox(page, name, x, y, kCheckW, h, "", false, 0)};
                break;
            case Kind::IntBar:
                out.controls = {NewComboTrackBar(page, name, x, y, kBarW, h, row.min, row.max, row.min, 0)};
                break;
            case Kind::DecimalBar:
                out.controls = {
                    NewComboTrackBarFloat(page, name, x, y, kBarW, h, row.min, row.max, row.min, 1, 0)};
                break;
            case Kind::Buttons:
                for (size_t b = 0; b < row.button_names.size(); ++b) {
                    out.controls.push_back(NewButton(page, Q(row.button_names[b]), Q(row.items[b]),
                                                     x + b * (kButtonW + kButtonGap), y, kButtonW, h, 0));
                }
                break;
            case Kind::Note:
                break;
        }
        if (row.kind == Kind::Note) {
            out.label = NewLabelEx(page, labelName, Q(row.caption), kNoteX, y, kNoteW, h, TextAlign::Leading,
                                   kLabelColour);
        } else {
            out.label =
                NewLabel(page, labelName, Q(row.caption), RowGeometry::kLabelX, y, RowGeometry::kLabelW, h);
            out.label->setBuddy(out.controls.front());
        }
        labels_[t][r] = out.label;
    }
}

zna::VariantFlags TZNA_Panel::Flags() const {
    zna::VariantFlags f;
    f.PQ = dev_PQ, f.PQ_V1 = dev_PQ_V1, f.PQ_V2 = dev_PQ_V2;
    f.TWINE = dev_TWINE, f.TWINE_V1 = dev_TWINE_V1, f.TWINE_V2 = dev_TWINE_V2, f.TWINE_V3 = dev_TWINE_V3;
    f.KJ = dev_KJ;
    return f;
}

void TZNA_Panel::SetVariantFlags(const zna::VariantFlags& f) {
    dev_PQ = f.PQ, dev_PQ_V1 = f.PQ_V1, dev_PQ_V2 = f.PQ_V2;
    dev_TWINE = f.TWINE, dev_TWINE_V1 = f.TWINE_V1, dev_TWINE_V2 = f.TWINE_V2, dev_TWINE_V3 = f.TWINE_V3;
    dev_KJ = f.KJ;
}

uint32_t TZNA_Panel::VariantBits() const {
    return zna::VariantBits(Flags());
}

bool TZNA_Panel::using_dev_UMDEdit() const {
    return TextFieldInUse(Text_UMDEdit);
}

QString TZNA_Panel::CalcFormatString(uint8_t a, uint8_t b) const {
    return QString::fromStdString(zna::CalcFormatString(a, b));
}

void TZNA_Panel::ClearStatusEdits() {
    Status_SI_StatusEdit->clear();
    Status_HI_StatusEdit->clear();
}

void TZNA_Panel::ArrangeVariant(uint32_t) {
    const zna::VariantFlags v = Flags();

    // Captions: the PQ has a scaler only, the TWINE a test pattern generator too; the KJ keeps them.
    if (v.PQ || v.TWINE) {
        const zna::VariantCaptions& c = v.PQ ? zna::kPQCaptions : zna::kTWINECaptions;
        MainTabControl->setTabText(zna::kScalingTab, Q(c.scaling_tab));
        Control_Labels[zna::kScalerSourceRow]->setText(Q(c.scaler_source_row));
        Control_Labels[zna::kScalerRefRow]->setText(Q(c.scaler_ref_row));
    }

    // Visibility of the tabs and of every row (caption and controls together).
    for (size_t t = 0; t < zna::kTabs.size(); ++t) {
        MainTabControl->setTabVisible(int(t), zna::IsShown(zna::kTabs[t].shown, v));
        for (size_t r = 0; r < rows_[t].size(); ++r) {
            const bool shown = zna::IsShown(zna::kTabs[t].rows[r].shown, v);
            rows_[t][r].label->setVisible(shown);
            for (QWidget* w : rows_[t][r].controls) w->setVisible(shown);
        }
    }

    // Control tab: rows 0 to 2 stay; the shown rows after them follow without gaps.
    const std::vector<BuiltRow>& control = rows_[zna::kControlTab];
    int slot = zna::kControlRestackRows.front();
    for (int r : zna::kControlRestackRows) {
        if (!zna::IsShown(zna::kTabs[zna::kControlTab].rows[r].shown, v)) continue;
        const float y = RowGeometry::Y(slot++);
        MoveDesign(control[r].label, DesignRect(control[r].label).x(), y);
        for (QWidget* w : control[r].controls) MoveDesign(w, DesignRect(w).x(), y);
    }

    // Keyboard tab order: the shown rows' controls from the top down (Control tab), and the Scaling
    // tab's controls in its own order.
    auto chain = [&v](const zna::TabDef& tab, const std::vector<BuiltRow>& built, auto rows) {
        QWidget* previous = nullptr;
        for (int r : rows) {
            if (!zna::IsShown(tab.rows[r].shown, v)) continue;
            for (QWidget* w : built[r].controls) {
                if (previous) QWidget::setTabOrder(previous, w);
                previous = w;
            }
        }
    };
    std::array<int, 10> controlRows{};
    for (int r = 0; r < int(controlRows.size()); ++r) controlRows[r] = r;
    chain(zna::kTabs[zna::kControlTab], control, controlRows);
    chain(zna::kTabs[zna::kScalingTab], rows_[zna::kScalingTab], zna::kScalingTabOrderRows);
}

TComboTrackBar* TZNA_Panel::Bar(std::string_view control) const {
    return MainTabControl->findChild<TComboTrackBar*>(Q(control));
}

void TZNA_Panel::SetPartnerLimit(std::string_view control, double value) {
    bool is_start = false;
    const zna::GraticulePair* pair = zna::FindGraticulePair(control, &is_start);
    if (!pair) return;
    // Kept inside the bars' 0 to 100 % so that a unit holding an edge closer than the gap to the far
    // side does not widen the partner's range.
    if (is_start) {
        Bar(pair->end)->SetMin(std::min(value + zna::kGraticuleGap, 100.0));
    } else {
        Bar(pair->start)->SetMax(std::max(value - zna::kGraticuleGap, 0.0));
    }
}

void TZNA_Panel::RefreshControls() {
    const uint32_t variant = VariantBits();
    const uint8_t* block = usb.rx_reg.data();
    auto held = [block](std::string_view control) {
        const RegisterField& f = *zna::FindField(control);
        return f.codec.decode(FieldRaw(f, block));
    };
    for (size_t i = 0; i < Fields().size(); ++i) {
        const BoundField& f = Fields()[i];
        if (!f.row.AppliesTo(variant)) continue;
        bool is_start = false;
        const zna::GraticulePair* pair = zna::FindGraticulePair(f.row.control, &is_start);
        if (pair && !f.bar->HasFocus()) {
            // The partner's limit from this bar's value, and this bar's own limit from the partner's
            // value, before the value is set: a value is never held back by a limit that the partner's
            // refresh is about to change.
            const std::string_view partner = is_start ? pair->end : pair->start;
            SetPartnerLimit(f.row.control, held(f.row.control));
            if (!Bar(partner)->HasFocus()) SetPartnerLimit(partner, held(partner));
        }
        RefreshField(i);
    }
    RefreshTextFields();
}

bool TZNA_Panel::UpdateControls(uint32_t index, uint8_t unit_version) {
    if (unit_version != dev_VERSION) Panel_Off();
    const zna::Variant variant = zna::VariantOf(unit_version);
    SetVariantFlags(variant.flags);
    ShowFrame();
    RefreshCustomName(index);
    const FIRMWARE_TYPE* expected =
        variant.firmware_record ? &FIRMWARE_TABLE.at(*variant.firmware_record) : nullptr;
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
    const auto& reg = usb.rx_reg;
    const QString si = CalcFormatString(reg[16], reg[17]);
    const QString hi = CalcFormatString(reg[18], reg[19]);
    if (Status_SI_StatusEdit->text() != si) Status_SI_StatusEdit->setText(si);
    if (Status_HI_StatusEdit->text() != hi) Status_HI_StatusEdit->setText(hi);
    RefreshControls();
    EnableAfterRefresh();
    dev_loading = false;
    return true;
}

void TZNA_Panel::GraticuleBarChange(size_t row) {
    const BoundField& f = Fields()[row];
    // The value the device will hold (half-percent steps) limits the partner before it is written, so
    // the limits hold even when no unit is listed.
    const double shown = f.row.codec.decode(f.row.codec.encode(f.bar->Value()) & 0xFF);
    SetPartnerLimit(f.row.control, shown);
    f.bar->SetValue(shown);
    FieldChange(row);
}

void TZNA_Panel::Graticules_ButtonClick(int preset) {
    const auto& b = zna::kGraticulePresets.at(preset).bytes;
    Graticule_Set(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
}

void TZNA_Panel::Graticule_Set(uint8_t sa_xs, uint8_t sa_ys, uint8_t sa_xe, uint8_t sa_ye, uint8_t st_xs,
                               uint8_t st_ys, uint8_t st_xe, uint8_t st_ye) {
    const uint8_t bytes[8] = {sa_xs, sa_ys, sa_xe, sa_ye, st_xs, st_ys, st_xe, st_ye};
    const bool ran = WriteProcedure([&](uint32_t index) {
        WriteBytes(index, zna::kSafeActionAddress, bytes, 4, true);
        WriteBytes(index, zna::kSafeTitleAddress, bytes + 4, 4, true);
    });
    if (!ran) return;
    // Limits first (each start bar's maximum from its end value, each end bar's minimum from its start
    // value), then the values.
    for (size_t i = 0; i < zna::kGraticuleBars.size(); ++i) {
        SetPartnerLimit(zna::kGraticuleBars[i], bytes[i] / 2.0);
    }
    for (size_t i = 0; i < zna::kGraticuleBars.size(); ++i)
        Bar(zna::kGraticuleBars[i])->SetValue(bytes[i] / 2.0);
}

}  // namespace vantrel
