#include "panels/common/combo_track_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "panels/common/cutils.h"

namespace vantrel {

TComboTrackBar::TComboTrackBar(QWidget* parent) : QWidget(parent) {
    edit_ = new QLineEdit(this);
    edit_->setObjectName("Edit");
    button_ = new QToolButton(this);
    button_->setObjectName("DropDownButton");
    button_->setArrowType(Qt::DownArrow);
    button_->setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(edit_, 1);
    row->addWidget(button_);
    setFocusProxy(edit_);

    popup_ = new QFrame(this, Qt::Popup);
    popup_->setObjectName("DropDown");
    popup_->setFrameShape(QFrame::Box);
    slider_ = new QSlider(Qt::Horizontal, popup_);
    slider_->setObjectName("TrackBar");
    auto* col = new QVBoxLayout(popup_);
    col->setContentsMargins(4, 4, 4, 4);
    col->addWidget(slider_);

    edit_->installEventFilter(this);
    connect(edit_, &QLineEdit::textEdited, this, [this] { edited_ = true; });
    connect(button_, &QToolButton::clicked, this, &TComboTrackBar::DropDown);
    connect(slider_, &QSlider::sliderMoved, this, [this](int pos) {
        value_ = SliderToValue(pos);
        ShowValue();
    });
    // Committed when the thumb is released or moved by keyboard or a click on the groove.
    connect(slider_, &QSlider::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderMove) return;
        value_ = Normalise(SliderToValue(slider_->sliderPosition()));
        ShowValue();
        emit Change();
    });
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        value_ = Normalise(SliderToValue(slider_->value()));
        ShowValue();
        emit Change();
    });
    ShowValue();
    UpdateToolTip();
}

void TComboTrackBar::SetValueType(ValueType type) {
    type_ = type;
    if (type_ == ValueType::Integer) digits_ = 0;
    SetValue(value_);
    UpdateToolTip();
}

void TComboTrackBar::SetDecimalDigits(int digits) {
    digits_ = std::clamp(digits, 0, 6);
    SetValue(value_);
    UpdateToolTip();
}

void TComboTrackBar::SetMin(double min) {
    min_ = min;
    if (max_ < min_) max_ = min_;
    SetValue(value_);
    UpdateToolTip();
}

void TComboTrackBar::SetMax(double max) {
    max_ = max;
    if (min_ > max_) min_ = max_;
    SetValue(value_);
    UpdateToolTip();
}

double TComboTrackBar::Step() const {
    const double unit = std::pow(10.0, -(type_ == ValueType::Integer ? 0 : digits_));
    return step_ > 0 ? std::max(step_, unit) : unit;
}

void TComboTrackBar::SetStep(double step) {
    step_ = step > 0 ? step : 0;
    SyncSlider();
    UpdateToolTip();
}

void TComboTrackBar::SetUnit(const QString& unit) {
    unit_ = unit;
    UpdateToolTip();
}

void TComboTrackBar::UpdateToolTip() {
    const int digits = type_ == ValueType::Integer ? 0 : digits_;
    setToolTip(RangeToolTip(min_, max_, digits, Step(), unit_));
}

double TComboTrackBar::Normalise(double v) const {
    if (std::isnan(v)) v = min_;
    v = std::clamp(v, min_, max_);
    const int digits = type_ == ValueType::Integer ? 0 : digits_;
    const double scale = std::pow(10.0, digits);
    return std::round(v * scale) / scale;
}

void TComboTrackBar::SetValue(double value) {
    value_ = Normalise(value);
    edited_ = false;
    ShowValue();
    if (popup_->isVisible()) SyncSlider();
}

void TComboTrackBar::ShowValue() {
    edit_->setText(FormatNumber(value_, type_ == ValueType::Integer ? 0 : digits_));
}

QString TComboTrackBar::Text() const {
    return edit_->text();
}

void TComboTrackBar::SetText(const QString& text) {
    edit_->setText(text);
    edited_ = true;
}

bool TComboTrackBar::HasFocus() const {
    return edit_->hasFocus() || popup_->isVisible();
}
bool TComboTrackBar::IsHovered() const {
    return underMouse() || edit_->underMouse();
}
bool TComboTrackBar::IsDroppedDown() const {
    return popup_->isVisible();
}

// The track bar's positions are whole steps from the minimum; the maximum is the last position even
// when the range is not a whole number of steps.
int TComboTrackBar::SliderSteps() const {
    const double steps = std::ceil((max_ - min_) / Step() - 1e-9);
    return static_cast<int>(std::clamp(steps, 0.0, 1.0e6));
}

double TComboTrackBar::SliderToValue(int pos) const {
    return std::min(max_, min_ + pos * Step());
}

int TComboTrackBar::ValueToSlider(double v) const {
    if (max_ <= min_) return 0;
    if (v >= max_) return SliderSteps();
    return std::clamp(static_cast<int>(std::lround((v - min_) / Step())), 0, SliderSteps());
}

void TComboTrackBar::SyncSlider() {
    const QSignalBlocker block(slider_);
    slider_->setRange(0, SliderSteps());
    slider_->setSingleStep(1);
    slider_->setPageStep(std::max(1, SliderSteps() / 10));
    slider_->setValue(ValueToSlider(value_));
}

void TComboTrackBar::DropDown() {
    SyncSlider();
    popup_->resize(std::max(width(), 120), popup_->sizeHint().height());
    popup_->move(mapToGlobal(QPoint(0, height())));
    popup_->show();
    slider_->setFocus();
}

void TComboTrackBar::CommitText() {
    const QString text = edit_->text().trimmed();
    bool ok = false;
    double v = QLocale().toDouble(text, &ok);
    if (!ok) v = QLocale::c().toDouble(text, &ok);
    edited_ = false;
    if (!ok) {
        ShowValue();  // not a number: the bar keeps its value
        return;
    }
    value_ = Normalise(v);
    ShowValue();
    emit Change();
    // The handler has set the value the unit holds by now.
    if (std::abs(value_ - v) > 1e-9 * std::max(1.0, std::abs(v))) emit Adjusted(text, Text());
}

bool TComboTrackBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                CommitText();
                return true;
            }
            if (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier)) {
                DropDown();
                return true;
            }
        } else if (event->type() == QEvent::KeyRelease) {
            emit KeyUp(static_cast<QKeyEvent*>(event)->key());
        } else if (event->type() == QEvent::FocusOut) {
            // Commit only text that differs from what the bar shows for its value.
            if (edited_ || edit_->text() != FormatNumber(value_, type_ == ValueType::Integer ? 0 : digits_)) {
                CommitText();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TComboTrackBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    button_->setFixedWidth(std::max(12, height() * 3 / 4));
}

}  // namespace vantrel
