// A number edit with a drop-down track bar: the value is an integer or a number with a fixed count of
// decimal digits, held between a minimum and a maximum, and shown as text in the edit.
//
// Typing does not change the value. The value is committed, and Change emitted, when the user presses
// Enter, when the edit loses the focus with edited text, or when the drop-down track bar is released;
// typing "250" therefore never commits 2 or 25 first. Setting the value from the program emits nothing.
//
// The drop-down track bar moves in steps of Step() (by default one unit of the last decimal digit; a
// field stored in half units steps by 0.5), one step per arrow key. The tooltip names the range, the
// unit and the step. A typed value that the bar or its Change handler clamped or snapped is reported
// with Adjusted once the handler has set the value actually stored.
#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>
#include <QWidget>

namespace vantrel {

class TComboTrackBar : public QWidget {
    Q_OBJECT
  public:
    enum class ValueType { Integer, Float };

    explicit TComboTrackBar(QWidget* parent = nullptr);

    ValueType valueType() const { return type_; }
    void SetValueType(ValueType type);
    int DecimalDigits() const { return digits_; }
    void SetDecimalDigits(int digits);

    double Min() const { return min_; }
    double Max() const { return max_; }
    // Limits; the value is clamped into them (and its text rewritten) without emitting Change.
    void SetMin(double min);
    void SetMax(double max);

    // Step of the drop-down track bar (and of the tooltip); 0 restores the default.
    double Step() const;
    void SetStep(double step);
    // Unit named in the tooltip after the range ("%", "-dBFS"); empty for none.
    QString Unit() const { return unit_; }
    void SetUnit(const QString& unit);

    double Value() const { return value_; }
    // Clamps, rounds to the value type and shows the value; emits nothing.
    void SetValue(double value);
    QString Text() const;
    // Shows a text without committing it (as typed text would be).
    void SetText(const QString& text);

    // The user is at the control: it (or its drop-down) has the keyboard focus, or the pointer is over it.
    bool HasFocus() const;
    bool IsHovered() const;
    bool IsDroppedDown() const;

    QLineEdit* Edit() const { return edit_; }
    // Opens the drop-down track bar under the edit.
    void DropDown();

  signals:
    // The user committed a value (Enter, focus loss after editing, track bar released).
    void Change();
    // A key was released in the edit (key code as Qt gives it; Enter arrives after Change).
    void KeyUp(int key);
    // Typed text was committed but the bar now holds another value (clamped to the range, rounded to
    // the digits, or set back by the Change handler to what the unit stores): the text as typed and
    // the text of the value held.
    void Adjusted(const QString& typed, const QString& held);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    double Normalise(double v) const;
    void ShowValue();
    void UpdateToolTip();
    // The drop-down track bar's position for the value held, without emitting anything.
    void SyncSlider();
    // Parses the edit's text; commits and emits Change when it parses (clamped) or restores the text.
    void CommitText();
    int SliderSteps() const;
    double SliderToValue(int pos) const;
    int ValueToSlider(double v) const;

    ValueType type_ = ValueType::Integer;
    int digits_ = 0;
    double min_ = 0;
    double max_ = 100;
    double value_ = 0;
    double step_ = 0;  // 0: one unit of the last digit
    QString unit_;
    bool edited_ = false;
    QLineEdit* edit_;
    QToolButton* button_;
    QFrame* popup_;
    QSlider* slider_;
};

}  // namespace vantrel
