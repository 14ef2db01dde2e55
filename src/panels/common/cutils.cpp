#include "panels/common/cutils.h"

#include <QButtonGroup>
#include <QLocale>
#include <QPalette>
#include <algorithm>
#include <cmath>

#include "panels/common/design_geometry.h"
#include "panels/common/tab_accessibility.h"

namespace vantrel {

namespace {

QColor Argb(uint32_t c) {
    return QColor::fromRgba(c);
}

void Place(QWidget* w, const QString& name, float x, float y, float width, float height) {
    w->setObjectName(name);
    PlaceDesign(w, x, y, width, height);
}

Qt::Alignment HorizontalAlignment(TextAlign align) {
    switch (align) {
        case TextAlign::Centre:
            return Qt::AlignHCenter;
        case TextAlign::Leading:
            return Qt::AlignLeft;
        case TextAlign::Trailing:
            return Qt::AlignRight;
    }
    return Qt::AlignRight;
}

}  // namespace

void SetTag(QObject* control, int tag) {
    control->setProperty("tag", tag);
}
int Tag(const QObject* control) {
    return control->property("tag").toInt();
}

QLabel* NewLabel(QWidget* Parent, const QString& name, const QString& text, float x, float y, float w,
                 float h) {
    return NewLabelEx(Parent, name, text, x, y, w, h, TextAlign::Trailing, kLabelColour);
}

QLabel* NewLabelEx(QWidget* Parent, const QString& name, const QString& text, float x, float y, float w,
                   float h, TextAlign align, uint32_t colour) {
    auto* label = new QLabel(text, Parent);
    Place(label, name, x, y, w, h);
    label->setAlignment(HorizontalAlignment(align) | Qt::AlignVCenter);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Argb(colour));
    label->setPalette(pal);
    label->setProperty("fontColor", QVariant::fromValue<uint>(colour));
    return label;
}

QPushButton* NewButton(QWidget* Parent, const QString& name, const QString& text, float x, float y, float w,
                       float h, int tag) {
    auto* button = new QPushButton(text, Parent);
    Place(button, name, x, y, w, h);
    SetTag(button, tag);
    return button;
}

QLineEdit* NewEdit(QWidget* Parent, const QString& name, const QString& text, float x, float y, float w,
                   float h, bool readOnly, int maxLength, int tag) {
    auto* edit = new QLineEdit(Parent);
    Place(edit, name, x, y, w, h);
    SetTag(edit, tag);
    if (maxLength > 0) edit->setMaxLength(maxLength);
    edit->setText(text);
    edit->setReadOnly(readOnly);
    return edit;
}

QCheckBox* NewCheckBox(QWidget* Parent, const QString& name, float x, float y, float w, float h,
                       const QString& text, bool checked, int tag) {
    auto* box = new QCheckBox(text, Parent);
    Place(box, name, x, y, w, h);
    SetTag(box, tag);
    box->setChecked(checked);
    return box;
}

TComboTrackBar* NewComboTrackBar(QWidget* Parent, const QString& name, float x, float y, float w, float h,
                                 double min, double max, double value, int tag) {
    auto* bar = new TComboTrackBar(Parent);
    Place(bar, name, x, y, w, h);
    SetTag(bar, tag);
    bar->SetValueType(TComboTrackBar::ValueType::Integer);
    bar->SetMax(max);
    bar->SetMin(min);
    bar->SetValue(value);
    return bar;
}

TComboTrackBar* NewComboTrackBarFloat(QWidget* Parent, const QString& name, float x, float y, float w,
                                      float h, double min, double max, double value, int digits, int tag) {
    auto* bar = new TComboTrackBar(Parent);
    Place(bar, name, x, y, w, h);
    SetTag(bar, tag);
    bar->SetValueType(TComboTrackBar::ValueType::Float);
    bar->SetDecimalDigits(digits);
    bar->SetMax(max);
    bar->SetMin(min);
    bar->SetValue(value);
    return bar;
}

QSpinBox* NewSpinBox(QWidget* Parent, const QString& name, float x, float y, float w, float h, int min,
                     int max, int value, int tag) {
    auto* spin = new QSpinBox(Parent);
    Place(spin, name, x, y, w, h);
    SetTag(spin, tag);
    spin->setKeyboardTracking(false);
    // A typed number outside the range (below it: above it cannot be typed) becomes the nearest end
    // instead of silently going back to the previous value.
    spin->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    spin->setRange(min, max);
    spin->setValue(value);
    SetSpinRangeTip(spin);
    return spin;
}

QComboBox* NewComboBox(QWidget* Parent, const QString& name, float x, float y, float w, float h,
                       int itemIndex, const QStringList& items, int tag) {
    auto* combo = new QComboBox(Parent);
    Place(combo, name, x, y, w, h);
    SetTag(combo, tag);
    combo->addItems(items);
    combo->setCurrentIndex(itemIndex);
    return combo;
}

void NewRadioButtonArray(QWidget* Parent, const QString& name, float x, float y, float w, float h, float gap,
                         const QString& groupName, int checkedIndex, const QStringList& captions,
                         int firstTag, bool incrementTag, TRadioButtonArray& array) {
    auto* group = new QButtonGroup(Parent);
    group->setObjectName(groupName);
    group->setExclusive(true);
    array.clear();
    for (int i = 0; i < captions.size(); ++i) {
        auto* button = new QRadioButton(captions[i], Parent);
        Place(button, QString("%1[%2]").arg(name).arg(i), x + i * (w + gap), y, w, h);
        SetTag(button, incrementTag ? firstTag + i : firstTag);
        button->setProperty("groupName", groupName);
        group->addButton(button, i);
        array.push_back(button);
    }
    if (checkedIndex >= 0 && checkedIndex < static_cast<int>(array.size()))
        array[checkedIndex]->setChecked(true);
}

QFrame* NewRectangle(QWidget* Parent, const QString& name, float x, float y, float w, float h) {
    auto* frame = new QFrame(Parent);
    Place(frame, name, x, y, w, h);
    return frame;
}

QScrollArea* NewScrollBox(QWidget* Parent, const QString& name, float x, float y, float w, float h) {
    auto* box = new QScrollArea(Parent);
    Place(box, name, x, y, w, h);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return box;
}

namespace {

// Moves a tab control that shows a hidden tab to its first shown tab.
void LeaveHiddenTab(QTabWidget* tabs) {
    const int current = tabs->currentIndex();
    if (current < 0 || tabs->isTabVisible(current)) return;
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->isTabVisible(i)) {
            tabs->setCurrentIndex(i);
            return;
        }
    }
}

}  // namespace

void SetTabShown(QTabWidget* tabs, int index, bool shown) {
    static const char* const kGuarded = "hiddenTabGuard";
    if (!tabs->property(kGuarded).toBool()) {
        tabs->setProperty(kGuarded, true);
        QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [tabs] { LeaveHiddenTab(tabs); });
    }
    // assistive technology is offered the shown tabs only (tab_accessibility.h)
    UseTabAccessibility(tabs->tabBar());
    const bool was_shown = tabs->isTabVisible(index);
    tabs->setTabEnabled(index, shown);
    tabs->setTabVisible(index, shown);
    LeaveHiddenTab(tabs);
    if (was_shown != shown) TabsShownChanged(tabs->tabBar());
}

int CheckedIndex(const TRadioButtonArray& array) {
    for (size_t i = 0; i < array.size(); ++i) {
        if (array[i]->isChecked()) return static_cast<int>(i);
    }
    return static_cast<int>(array.size()) - 1;
}

void CheckIndex(const TRadioButtonArray& array, int index) {
    if (array.empty()) return;
    index = std::clamp(index, 0, static_cast<int>(array.size()) - 1);
    if (!array[index]->isChecked()) array[index]->setChecked(true);
}

QString FormatNumber(double value, int digits) {
    if (digits <= 0) return QString::number(static_cast<long long>(std::llround(value)));
    return QLocale().toString(value, 'f', digits);
}

QString RangeToolTip(double min, double max, int digits, double step, const QString& unit) {
    QString tip = QString("%1 to %2").arg(FormatNumber(min, digits), FormatNumber(max, digits));
    if (!unit.isEmpty()) tip += ' ' + unit;
    if (std::abs(step - 1) > 1e-9) tip += ", in steps of " + FormatNumber(step, digits);
    return tip;
}

QString CaptionUnit(const QString& caption) {
    const QString c = caption.trimmed();
    if (!c.endsWith(')')) return {};
    const qsizetype open = c.lastIndexOf('(');
    if (open < 0) return {};
    return c.mid(open + 1, c.size() - open - 2).trimmed();
}

void SetSpinRangeTip(QSpinBox* spin, const QString& unit) {
    spin->setToolTip(RangeToolTip(spin->minimum(), spin->maximum(), 0, 1, unit));
}

QString BytesToStr(const uint8_t* p, int n) {
    QString s;
    for (int i = 0; i < n && p[i] != 0; ++i) s.append(QChar(static_cast<char16_t>(p[i])));
    return s;
}

void StrToBytes(const QString& s, uint8_t* dest, int count, int n) {
    for (int i = 0; i < n; ++i) {
        dest[i] = (i < count && i < s.size()) ? static_cast<uint8_t>(s[i].unicode() & 0xFF) : 0;
    }
}

bool SameBytesText(const uint8_t* a, const uint8_t* b, int n) {
    for (int i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == 0) return true;
    }
    return true;
}

std::vector<uint8_t> CopyToBytes(const uint8_t* source, int high) {
    if (high < 0) return {};
    return std::vector<uint8_t>(source, source + high + 1);
}

int SplitIdentifiers(const QString& s, QStringList& words, int maximum) {
    words.clear();
    int found = 0;
    QString word;
    auto flush = [&] {
        if (word.isEmpty()) return;
        if (found < maximum) words.append(word);
        ++found;
        word.clear();
    };
    for (QChar c : s) {
        const char16_t u = c.unicode();
        const bool part = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                          u == '_' || u == '$';
        if (part) {
            word.append(c);
        } else {
            flush();
        }
    }
    flush();
    return found;
}

}  // namespace vantrel
