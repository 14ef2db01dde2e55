#include "panels/common/panel_base.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "panels/common/byte_text.h"
#include "panels/common/design_geometry.h"

namespace vantrel {

namespace {

constexpr int kEnter = 13;

bool IsEnterKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Widths of the built rows' controls in design units.
constexpr float kComboW = 440, kEditW = 260, kBarW = 120, kCheckW = 22, kRadioW = 100, kRadioGap = 5;
constexpr float kButtonW = 140, kButtonGap = 5;
constexpr float kNoteX = RowGeometry::kControlX + 30, kNoteW = 420;

// Tabs with sixteen rows stand closer so that the last row fits the page.
float RowY(const TabDef& tab, int row) {
    const float pitch = tab.rows.size() > 15 ? 24 : RowGeometry::kPitch;
    return RowGeometry::kFirstY + row * pitch;
}

QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QStringList Items(ItemList items) {
    QStringList list;
    for (std::string_view s : items) list << Q(s);
    return list;
}

}  // namespace

FirmwareCheckResult CheckFirmwareBlock(const uint8_t* block, const FIRMWARE_TYPE* expected) {
    if (block[0] != 'G' || block[1] != 'W') {
        return {QStringLiteral("UNKNOWN, UPDATE REQUIRED!"), false, kFirmwareUpdateColour};
    }
    const uint32_t major = block[2] * 256u + block[3];
    const uint32_t minor = block[4] * 256u + block[5];
    const QString version = QString("%1.%2").arg(major).arg(minor);
    if (expected && major == expected->fw_major && minor == expected->fw_minor) {
        return {version, true, kFirmwareOkColour};
    }
    return {version + ", UPDATE REQUIRED!", false, kFirmwareUpdateColour};
}

QWidget* TPanelBase::BoundField::Widget() const {
    if (combo) return combo;
    if (check) return check;
    if (bar) return bar;
    if (spin) return spin;
    return radios.empty() ? nullptr : radios.front();
}

TPanelBase::TPanelBase(QWidget* AOwner, PanelUnits units, QComboBox* ADevicesComboBox, PanelHost& Ahost,
                       const QString& family, VariantTaking taking)
    : QObject(AOwner),
      session(units.session),
      io(units.io),
      mirror(units.session.rx_reg),
      registers(units.io, units.session),
      DevicesComboBox(ADevicesComboBox), host(Ahost), taking_(taking) {
    setObjectName(family);
    // The panel's frame carries the family's name, so the three panels' like-named controls can be told
    // apart by path; it covers exactly the tab control and is shown and hidden with it.
    Frame = new QWidget(AOwner);
    Frame->setObjectName(family);
    PlaceDesign(Frame, 5, 95, 710, 428);
    MainTabControl = new QTabWidget(Frame);
    MainTabControl->setObjectName("MainTabControl");
    PlaceDesign(MainTabControl, 0, 0, 710, 428);
    MainTabControl->setEnabled(false);
    MainTabControl->hide();
    Frame->hide();

    Status_TabItem = NewTab("Status_TabItem", "Status");
    Status_CustomNameEdit =
        NewEdit(Status_TabItem, "Status_CustomNameEdit", "", RowGeometry::kControlX, RowGeometry::Y(0), 200,
                RowGeometry::kHeight, false, kCustomNameLength, 0);
    NewRowLabel(Status_TabItem, "Status_Labels[0]", "Custom Name", 0, Status_CustomNameEdit);
    Status_FirmwareVersionEdit =
        NewEdit(Status_TabItem, "Status_FirmwareVersionEdit", "", RowGeometry::kControlX, RowGeometry::Y(1),
                200, RowGeometry::kHeight, true, 0, 0);
    NewRowLabel(Status_TabItem, "Status_Labels[1]", "Firmware Version", 1, Status_FirmwareVersionEdit);
    MakeByteTextEdit(Status_CustomNameEdit, kCustomNameLength);
    Status_CustomNameEdit->installEventFilter(this);
}

TPanelBase::~TPanelBase() = default;

// --- the layout ---

void TPanelBase::BuildTabs(std::span<const TabDef> tabs) {
    tabs_ = tabs;
    built_.assign(tabs.size(), {});
    for (size_t t = 0; t < tabs.size(); ++t) {
        const TabDef& tab = tabs[t];
        QWidget* page = MainTabControl->findChild<QWidget*>(Q(tab.name));
        if (!page) page = NewTab(Q(tab.name), Q(tab.caption));
        std::vector<BuiltRow>& built = built_[t];
        built.resize(tab.rows.size());
        for (int r = 0; r < int(tab.rows.size()); ++r) {
            const RowDef& row = tab.rows[r];
            const QString labelName = QString("%1[%2]").arg(Q(tab.labels)).arg(r);
            const QString name = Q(row.control);
            BuiltRow& out = built[r];
            // A row the frame built already (custom name, firmware version).
            if (!row.control.empty()) {
                if (QWidget* existing = page->findChild<QWidget*>(name)) {
                    out.label = page->findChild<QLabel*>(labelName);
                    out.controls = {existing};
                    continue;
                }
            }
            const float caption_w = tab.caption_width > 0 ? tab.caption_width : RowGeometry::kLabelW;
            const float x = RowGeometry::kLabelX + caption_w + (RowGeometry::kControlX - RowGeometry::kLabelX -
                                                                RowGeometry::kLabelW);
            const float radio_w = tab.radio_width > 0 ? tab.radio_width : kRadioW;
            const float h = RowGeometry::kHeight;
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
                    NewRadioButtonArray(page, name, x, y, radio_w, h, kRadioGap, Q(row.group), 0,
                                        Items(row.items), 0, false, buttons);
                    out.controls.assign(buttons.begin(), buttons.end());
                    break;
                }
                case Kind::CheckBox:
                    out.controls = {NewCheckBox(page, name, x, y, kCheckW, h, "", false, 0)};
                    break;
                case Kind::IntBar:
                    out.controls = {
                        NewComboTrackBar(page, name, x, y, kBarW, h, row.min, row.max, row.min, 0)};
                    break;
                case Kind::SpinBox:
                    out.controls = {NewSpinBox(page, name, x, y, kBarW, h, int(row.min), int(row.max),
                                               int(row.min), 0)};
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
                out.label = NewLabelEx(page, labelName, Q(row.caption), kNoteX, y, kNoteW, h,
                                       TextAlign::Leading, kLabelColour);
            } else {
                out.label = NewLabel(page, labelName, Q(row.caption), RowGeometry::kLabelX, y, caption_w, h);
                out.label->setBuddy(out.controls.front());
            }
        }
    }
}

bool TPanelBase::RowShown(int tab, int row) const {
    return tabs_[tab].rows[row].AppliesTo(variant_bits_);
}

void TPanelBase::ShowRowsForVariant() {
    for (size_t t = 0; t < tabs_.size(); ++t) {
        SetTabShown(MainTabControl, int(t), tabs_[t].AppliesTo(variant_bits_));
        for (size_t r = 0; r < built_[t].size(); ++r) {
            const bool shown = RowShown(int(t), int(r));
            if (built_[t][r].label) built_[t][r].label->setVisible(shown);
            for (QWidget* w : built_[t][r].controls) w->setVisible(shown);
        }
    }
}

void TPanelBase::StackShownRows(int tab, std::span<const int> rows, int first_slot) {
    int slot = first_slot;
    for (int r : rows) {
        if (!RowShown(tab, r)) continue;
        const float y = RowGeometry::Y(slot++);
        const BuiltRow& row = built_[tab][r];
        MoveDesign(row.label, DesignRect(row.label).x(), y);
        for (QWidget* w : row.controls) MoveDesign(w, DesignRect(w).x(), y);
    }
}

void TPanelBase::ChainTabOrder(int tab, std::span<const int> rows) {
    QWidget* previous = nullptr;
    for (int r : rows) {
        if (!RowShown(tab, r)) continue;
        for (QWidget* w : built_[tab][r].controls) {
            if (previous) QWidget::setTabOrder(previous, w);
            previous = w;
        }
    }
}

// --- the refresh flow ---

bool TPanelBase::RefreshPanel(uint32_t index, const PanelVariant& variant) {
    if (variant.key != variant_key_) Panel_Off();
    if (taking_ == VariantTaking::AtOnce) variant_key_ = variant.key;
    variant_bits_ = variant.bits;
    TakeVariant();
    ShowFrame();
    RefreshCustomName(index);
    if (!CheckFirmware(variant.firmware)) {
        FirmwareMismatch();
        return false;
    }
    const bool arrange = taking_ == VariantTaking::OnMatch ? variant.key != variant_key_
                                                           : !MainTabControl->isEnabled();
    if (arrange) {
        variant_key_ = variant.key;
        Panel_On(index);
    }
    if (dev_loading) return true;
    dev_loading = true;
    RefreshStatus();
    RefreshFields();
    RefreshTextFields();
    RefreshNamed();
    EnableAfterRefresh();
    dev_loading = false;
    return true;
}

QWidget* TPanelBase::NewTab(const QString& name, const QString& caption) {
    auto* page = new QWidget();
    page->setObjectName(name);
    MainTabControl->addTab(page, caption);
    return page;
}

QLabel* TPanelBase::NewRowLabel(QWidget* tab, const QString& labelName, const QString& caption, int row,
                                QWidget* control, float x, float w) {
    QLabel* label = NewLabel(tab, labelName, caption, x, RowGeometry::Y(row), w, RowGeometry::kHeight);
    if (control) label->setBuddy(control);
    return label;
}

uint32_t TPanelBase::SelectedDevice() const {
    const int i = DevicesComboBox ? DevicesComboBox->currentIndex() : 0;
    return i > 0 ? static_cast<uint32_t>(i) : 0u;
}

void TPanelBase::Panel_Off() {
    MainTabControl->hide();
    Frame->hide();
    MainTabControl->setCurrentIndex(0);
    MainTabControl->setEnabled(false);
    Status_FirmwareVersionEdit->clear();
    ClearStatusEdits();
    ClearUsingFlags();
    dev_init = true;
    dev_loading = false;
}

void TPanelBase::Panel_On(uint32_t index) {
    if (dev_init) {
        dev_loading = true;
        ShowRowsForVariant();
        ArrangeVariant(index);
        dev_init = false;
    }
    dev_init = false;
    dev_loading = false;
}

void TPanelBase::ClearUsingFlags() {
    using_Status_CustomNameEdit = false;
    for (TextField& t : text_fields_) t.in_use = false;
}

void TPanelBase::ShowFrame() {
    if (MainTabControl->isHidden()) MainTabControl->show();
    if (Frame->isHidden()) Frame->show();
}

void TPanelBase::RefreshCustomName(uint32_t index) {
    if (using_Status_CustomNameEdit || index >= session.DevInfo.size()) return;
    const QString name = ByteText(BytesToStr(session.DevInfo[index].CustomName, kCustomNameLength));
    if (Status_CustomNameEdit->text() != name) Status_CustomNameEdit->setText(name);
}

bool TPanelBase::CheckFirmware(const FIRMWARE_TYPE* expected) {
    const FirmwareCheckResult r = CheckFirmwareBlock(mirror.data(), expected);
    if (Status_FirmwareVersionEdit->text() != r.text) Status_FirmwareVersionEdit->setText(r.text);
    if (firmware_colour_ != r.colour || !Status_FirmwareVersionEdit->property("fontColor").isValid()) {
        firmware_colour_ = r.colour;
        QPalette pal = Status_FirmwareVersionEdit->palette();
        pal.setColor(QPalette::Text, QColor::fromRgba(r.colour));
        Status_FirmwareVersionEdit->setPalette(pal);
        Status_FirmwareVersionEdit->setProperty("fontColor", QVariant::fromValue<uint>(r.colour));
    }
    return r.match;
}

void TPanelBase::FirmwareMismatch() {
    MainTabControl->setCurrentIndex(0);
    MainTabControl->setEnabled(false);
    ClearStatusEdits();
    ClearUsingFlags();
    dev_init = true;
    dev_loading = false;
}

void TPanelBase::EnableAfterRefresh() {
    if (!MainTabControl->isEnabled()) {
        MainTabControl->setCurrentIndex(0);
        MainTabControl->setEnabled(true);
    }
}

void TPanelBase::ReportError(const std::exception& e) {
    host.Dialogs().Error(QString::fromLocal8Bit(e.what()));
}

bool TPanelBase::WriteBytes(uint32_t index, uint32_t address, const uint8_t* bytes, uint32_t count,
                            bool always, const uint8_t* compare) {
    return registers.Write(index, address, bytes, count, always, compare);
}

// --- custom name ---

void TPanelBase::Status_CustomNameEditEnter() {
    using_Status_CustomNameEdit = true;
}

void TPanelBase::Status_CustomNameEditKeyUp(int key) {
    if (dev_loading || session.Busy().UnitHeld()) return;
    try {
        const LinkHold hold(session);
        const uint32_t index = SelectedDevice();
        if (session.NumDevices != 0 && key == kEnter && index < session.DevInfo.size()) {
            USB_DEVICE_LIST_TYPE& entry = session.DevInfo[index];
            // The edit shows a stored name without the characters it cannot hold; leaving such a name
            // untouched stores nothing.
            const QString text = ByteText(Status_CustomNameEdit->text()).left(kCustomNameLength);
            if (ByteText(BytesToStr(entry.CustomName, kCustomNameLength)) != text) {
                StrToBytes(text, entry.CustomName, static_cast<int>(text.size()), kCustomNameLength + 1);
                io.USB_Write_CustomName(entry.Serial, entry.CustomName);
                session.NoteCustomNameWritten();
            }
        }
    } catch (const std::exception& e) {
        ReportError(e);  // the link is given back by now
    }
}

void TPanelBase::Status_CustomNameEditExit() {
    Status_CustomNameEditKeyUp(kEnter);
    using_Status_CustomNameEdit = false;
}

// --- field table ---

void TPanelBase::DeclareFields(std::span<const RegisterField> rows) {
    QHash<const QWidget*, QString> captions;
    for (const QLabel* label : MainTabControl->findChildren<QLabel*>()) {
        if (label->buddy()) captions.insert(label->buddy(), label->text());
    }
    for (const RegisterField& row : rows) {
        BoundField f;
        f.row = row;
        const QString name = QString::fromLatin1(row.control);
        QWidget* w = MainTabControl->findChild<QWidget*>(name);
        if (w) {
            f.combo = qobject_cast<QComboBox*>(w);
            f.check = qobject_cast<QCheckBox*>(w);
            f.bar = qobject_cast<TComboTrackBar*>(w);
            f.spin = qobject_cast<QSpinBox*>(w);
        } else {
            for (int i = 0;; ++i) {
                auto* b = MainTabControl->findChild<QRadioButton*>(QString("%1[%2]").arg(name).arg(i));
                if (!b) break;
                f.radios.push_back(b);
            }
        }
        if (!f.Widget() || (w && !f.combo && !f.check && !f.bar && !f.spin)) {
            throw std::logic_error("register field without a usable control: " + name.toStdString());
        }
        if (row.size < 1 || row.size > 4)
            throw std::logic_error("register field size: " + name.toStdString());
        DescribeRange(f, captions);
        fields_.push_back(std::move(f));
        if (!(row.flags & kFieldOwnHandler)) ConnectField(fields_.size() - 1);
    }
}

void TPanelBase::DescribeRange(BoundField& f, const QHash<const QWidget*, QString>& captions) {
    if (!f.bar && !f.spin) return;
    const QString unit = CaptionUnit(captions.value(f.Widget()));
    if (f.spin) {
        SetSpinRangeTip(f.spin, unit);
        // What the user typed, kept until the edit ends: a number the box had to correct is reported.
        QSpinBox* spin = f.spin;
        auto typed = std::make_shared<QString>();
        if (auto* edit = spin->findChild<QLineEdit*>())
            connect(edit, &QLineEdit::textEdited, this, [typed](const QString& text) { *typed = text.trimmed(); });
        connect(spin, &QSpinBox::editingFinished, this, [this, spin, typed] {
            bool number = false;
            const int value = typed->toInt(&number);
            if (!typed->isEmpty() && (!number || value != spin->value()))
                host.ShowStatus(QString("%1 is out of range, %2 was set").arg(*typed).arg(spin->value()));
            typed->clear();
        });
        return;
    }
    // One step of the encoding: a field in half units moves by 0.5.
    f.bar->SetStep(std::abs(f.row.codec.decode(1) - f.row.codec.decode(0)));
    f.bar->SetUnit(unit);
    connect(f.bar, &TComboTrackBar::Adjusted, this, [this](const QString& typed, const QString& held) {
        host.ShowStatus(QString("%1 is out of range, %2 was set").arg(typed, held));
    });
}

void TPanelBase::ConnectField(size_t row) {
    BoundField& f = fields_[row];
    if (f.combo) {
        connect(f.combo, &QComboBox::currentIndexChanged, this, [this, row] { FieldChange(row); });
    } else if (f.check) {
        connect(f.check, &QCheckBox::toggled, this, [this, row] { FieldChange(row); });
    } else if (f.bar) {
        connect(f.bar, &TComboTrackBar::Change, this, [this, row] { FieldChange(row); });
    } else if (f.spin) {
        connect(f.spin, &QSpinBox::valueChanged, this, [this, row] { FieldChange(row); });
    } else {
        for (QRadioButton* b : f.radios) {
            connect(b, &QRadioButton::toggled, this, [this, row](bool checked) {
                if (checked) FieldChange(row);
            });
        }
    }
}

size_t TPanelBase::FieldRow(const QString& control) const {
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (control == QLatin1String(fields_[i].row.control)) return i;
    }
    throw std::out_of_range("no register field for " + control.toStdString());
}

double TPanelBase::ControlValue(size_t row) const {
    const BoundField& f = fields_.at(row);
    if (f.combo) return f.combo->currentIndex() < 0 ? 0 : f.combo->currentIndex();
    if (f.check) return f.check->isChecked() ? 1 : 0;
    if (f.bar) return f.bar->Value();
    if (f.spin) return f.spin->value();
    return CheckedIndex(f.radios);
}

void TPanelBase::SetFieldControl(BoundField& f, double value) {
    if (f.combo) {
        if (f.combo->view()->isVisible()) return;  // leave an open list alone
        const int i = static_cast<int>(value);
        if (f.combo->currentIndex() != i) f.combo->setCurrentIndex(i < f.combo->count() ? i : -1);
    } else if (f.check) {
        const bool on = value != 0;
        if (f.check->isChecked() != on) f.check->setChecked(on);
    } else if (f.bar) {
        if (f.bar->HasFocus()) return;
        if ((f.row.flags & kFieldSkipHovered) && f.bar->IsHovered()) return;
        if (f.bar->Value() != value ||
            f.bar->Text() != FormatNumber(f.bar->Value(), f.bar->DecimalDigits())) {
            f.bar->SetValue(value);
        }
    } else if (f.spin) {
        if (f.spin->hasFocus()) return;
        if (f.spin->value() != static_cast<int>(value)) f.spin->setValue(static_cast<int>(value));
    } else {
        CheckIndex(f.radios, static_cast<int>(value));
    }
}

void TPanelBase::RefreshField(size_t row) {
    BoundField& f = fields_.at(row);
    if (f.row.flags & kFieldNoRefresh) return;
    if (f.row.address + f.row.size > mirror.size()) return;  // write-only address
    SetFieldControl(f, f.row.codec.decode(FieldRaw(f.row, mirror.data())));
}

void TPanelBase::RefreshFields() {
    const uint32_t variant = VariantBits();
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (!fields_[i].row.AppliesTo(variant)) continue;
        BeforeFieldRefresh(i);
        RefreshField(i);
    }
}

void TPanelBase::WriteField(uint32_t index, size_t row, double value) {
    BoundField& f = fields_.at(row);
    const RegisterField& r = f.row;
    const bool mirrored = r.address + r.size <= mirror.size();
    const uint32_t old_word = mirrored ? ReadWord(mirror.data(), r.address, r.size) : 0;
    const uint32_t word = FieldWord(r, old_word, value);
    uint8_t bytes[4];
    uint8_t compare[4];
    WordToBytes(word, r.size, bytes);
    WordToBytes(r.CompareMask(), r.size, compare);
    WriteBytes(index, r.address, bytes, r.size, (r.flags & kFieldAlwaysWrite) != 0, compare);
    // A bar or spin box shows exactly what the device now holds.
    const double shown = r.codec.decode((word & r.mask) >> r.Shift());
    if (f.bar) f.bar->SetValue(shown);
    if (f.spin && f.spin->value() != static_cast<int>(shown)) {
        const QSignalBlocker block(f.spin);
        f.spin->setValue(static_cast<int>(shown));
    }
}

void TPanelBase::FieldChange(size_t row) {
    if (!fields_.at(row).row.AppliesTo(variant_bits_)) return;
    if (fields_[row].combo && fields_[row].combo->currentIndex() < 0) return;
    const double value = ControlValue(row);
    const bool ran = WriteProcedure([&](uint32_t index) { WriteField(index, row, value); });
    BoundField& f = fields_.at(row);
    if (ran && session.NumDevices == 0 && f.bar && (f.row.flags & kFieldNormaliseAlways)) {
        f.bar->SetValue(f.row.codec.decode(f.row.codec.encode(value) & (f.row.mask >> f.row.Shift())));
    }
}

// --- free-text edits ---

void TPanelBase::DeclareTextField(QLineEdit* edit, uint32_t address, uint32_t length, uint32_t when_any,
                                  uint32_t when_none) {
    text_fields_.push_back({edit, address, length, when_any, when_none});
    MakeByteTextEdit(edit, static_cast<int>(length));
    edit->installEventFilter(this);
}

bool TPanelBase::TextFieldInUse(const QLineEdit* edit) const {
    for (const TextField& t : text_fields_) {
        if (t.edit == edit) return t.in_use;
    }
    return false;
}

void TPanelBase::RefreshTextFields() {
    const uint32_t variant = VariantBits();
    for (TextField& t : text_fields_) {
        if (!VariantApplies(variant, t.when_any, t.when_none) || t.in_use || t.address + t.length > mirror.size()) continue;
        const QString text = ByteText(BytesToStr(mirror.data() + t.address, static_cast<int>(t.length)));
        if (t.edit->text() != text) t.edit->setText(text);
    }
}

void TPanelBase::TextFieldKeyUp(QLineEdit* edit, int key) {
    if (key != kEnter) return;
    for (TextField& t : text_fields_) {
        if (t.edit != edit) continue;
        WriteProcedure([&](uint32_t index) {
            const QString stored =
                ByteText(BytesToStr(mirror.data() + t.address, static_cast<int>(t.length)));
            const QString text = ByteText(edit->text()).left(static_cast<int>(t.length));
            if (stored == text) return;
            std::vector<uint8_t> bytes(t.length);
            StrToBytes(text, bytes.data(), static_cast<int>(text.size()), static_cast<int>(t.length));
            WriteBytes(index, t.address, bytes.data(), t.length, true);
        });
        return;
    }
}

bool TPanelBase::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit) return QObject::eventFilter(watched, event);
    const bool isName = edit == Status_CustomNameEdit;
    TextField* text = nullptr;
    for (TextField& t : text_fields_) {
        if (t.edit == edit) text = &t;
    }
    if (!isName && !text) return QObject::eventFilter(watched, event);

    switch (event->type()) {
        case QEvent::FocusIn:
            if (isName) Status_CustomNameEditEnter();
            if (text) text->in_use = true;
            break;
        case QEvent::FocusOut:
            // A context menu of the edit is not leaving it.
            if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) break;
            if (isName) Status_CustomNameEditExit();
            if (text) {
                TextFieldKeyUp(edit, kEnter);
                text->in_use = false;
            }
            break;
        case QEvent::KeyRelease:
            if (IsEnterKey(static_cast<QKeyEvent*>(event)->key())) {
                if (isName) Status_CustomNameEditKeyUp(kEnter);
                if (text) TextFieldKeyUp(edit, kEnter);
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vantrel
