// CUTILS: the control builders every panel uses, and the 8-bit text routines that move names and
// overlay strings between the register block and the controls.
//
// Builders create the control as a child of Parent, give it its objectName, place it at (x, y) with
// size w x h in design units of the 720 x 526 surface (see design_geometry.h) and store the tag, where
// one is given, in the "tag" property. Every panel control is built by one of them.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QString>
#include <QStringList>
#include <QTabWidget>
#include <cstdint>
#include <vector>

#include "panels/common/combo_track_bar.h"

namespace vantrel {

// One radio-button array acts as one control: the buttons share a group (exclusive among
// themselves only) and the index of the checked button is the control's value.
using TRadioButtonArray = std::vector<QRadioButton*>;

// Colour of caption labels (alpha, red, green, blue).
constexpr uint32_t kLabelColour = 0xFFF9DDA2;

enum class TextAlign { Centre = 0, Leading = 1, Trailing = 2 };

// --- tags ---
void SetTag(QObject* control, int tag);
int Tag(const QObject* control);

// --- builders ---
QLabel* NewLabel(QWidget* Parent, const QString& name, const QString& text, float x, float y, float w,
                 float h);
QLabel* NewLabelEx(QWidget* Parent, const QString& name, const QString& text, float x, float y, float w,
                   float h, TextAlign align, uint32_t colour);
QPushButton* NewButton(QWidget* Parent, const QString& name, const QString& text, float x, float y, float w,
                       float h, int tag);
QLineEdit* NewEdit(QWidget* Parent, const QString& name, const QString& text, float x, float y, float w,
                   float h, bool readOnly, int maxLength, int tag);
QCheckBox* NewCheckBox(QWidget* Parent, const QString& name, float x, float y, float w, float h,
                       const QString& text, bool checked, int tag);
TComboTrackBar* NewComboTrackBar(QWidget* Parent, const QString& name, float x, float y, float w, float h,
                                 double min, double max, double value, int tag);
TComboTrackBar* NewComboTrackBarFloat(QWidget* Parent, const QString& name, float x, float y, float w,
                                      float h, double min, double max, double value, int digits, int tag);
// Integer spin box that commits on Enter, focus loss or its arrows, never on each typed digit.
QSpinBox* NewSpinBox(QWidget* Parent, const QString& name, float x, float y, float w, float h, int min,
                     int max, int value, int tag);
QComboBox* NewComboBox(QWidget* Parent, const QString& name, float x, float y, float w, float h,
                       int itemIndex, const QStringList& items, int tag);
// Buttons named name + "[i]", left to right, x advancing by w + gap; tag firstTag (+ i when
// incrementTag); button checkedIndex checked.
void NewRadioButtonArray(QWidget* Parent, const QString& name, float x, float y, float w, float h, float gap,
                         const QString& groupName, int checkedIndex, const QStringList& captions,
                         int firstTag, bool incrementTag, TRadioButtonArray& array);
QFrame* NewRectangle(QWidget* Parent, const QString& name, float x, float y, float w, float h);
QScrollArea* NewScrollBox(QWidget* Parent, const QString& name, float x, float y, float w, float h);

// Shows or hides tab `index` of `tabs`. A hidden tab is also disabled, so neither Ctrl+Tab nor the tab
// bar's arrow keys reach it, and the tab control never stays on a hidden tab whoever selects it (an
// accessibility client's press included): it goes to the first shown tab. Assistive technology is
// offered the tab control's shown tabs only (UseTabAccessibility in tab_accessibility.h).
void SetTabShown(QTabWidget* tabs, int index, bool shown);

// Index of the first checked button, or the last index when none is checked.
int CheckedIndex(const TRadioButtonArray& array);
// Checks button `index` (clamped to the array) unless it already is.
void CheckIndex(const TRadioButtonArray& array, int index);

// Value of an integer or one-decimal number as the program shows it (the user's number format).
QString FormatNumber(double value, int digits);

// Tooltip of a numeric control: "0.0 to 100.0 %, in steps of 0.5" (the step named unless it is 1,
// the unit only when there is one), numbers as the control shows them.
QString RangeToolTip(double min, double max, int digits, double step, const QString& unit);
// The unit a row caption names in its closing parentheses ("Margin (%)" gives "%"); empty for none.
QString CaptionUnit(const QString& caption);
// Gives a spin box its range tooltip (integer steps) with `unit`.
void SetSpinRangeTip(QSpinBox* spin, const QString& unit = {});

// --- 8-bit text (one byte per character, ended by a zero byte) ---
// The characters up to the first zero byte, at most n.
QString BytesToStr(const uint8_t* p, int n);
inline QString BytesToStr(const char* p, int n) {
    return BytesToStr(reinterpret_cast<const uint8_t*>(p), n);
}
// Writes exactly n bytes: the low 8 bits of the first `count` characters, then zero bytes.
void StrToBytes(const QString& s, uint8_t* dest, int count, int n);
inline void StrToBytes(const QString& s, char* dest, int count, int n) {
    StrToBytes(s, reinterpret_cast<uint8_t*>(dest), count, n);
}
// True when a and b agree up to and including a's terminating zero, comparing at most n characters.
bool SameBytesText(const uint8_t* a, const uint8_t* b, int n);
inline bool SameBytesText(const char* a, const char* b, int n) {
    return SameBytesText(reinterpret_cast<const uint8_t*>(a), reinterpret_cast<const uint8_t*>(b), n);
}
// A new array of high + 1 bytes copied from source.
std::vector<uint8_t> CopyToBytes(const uint8_t* source, int high);
// Splits s into words of 0-9, a-z, A-Z, '_' and '$'; stores at most `maximum` of them in `words`
// (which it replaces) and returns how many words the text holds.
int SplitIdentifiers(const QString& s, QStringList& words, int maximum);

}  // namespace vantrel
