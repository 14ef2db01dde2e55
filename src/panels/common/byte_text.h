// Free-text edits whose text the unit stores one byte per character (the custom name, the overlay and
// UMD texts). Such an edit takes only characters a byte can hold as they are shown, U+0020 to U+00FF,
// and no more of them than the unit keeps, so what the edit shows is exactly what gets stored: typed,
// pasted, dropped and input-method text alike is filtered the same way, before the length limit cuts.
#pragma once

#include <QLineEdit>
#include <QString>

namespace vantrel {

// First and last character a unit stores as one byte.
inline constexpr char16_t kFirstByteChar = 0x20;
inline constexpr char16_t kLastByteChar = 0xFF;

inline bool IsByteChar(QChar c) {
    return c.unicode() >= kFirstByteChar && c.unicode() <= kLastByteChar;
}

// `text` without the characters a unit cannot store as one byte (a character outside the plane, being
// two UTF-16 units above 0xFF, goes whole).
QString ByteText(const QString& text);

// Makes `edit` a byte-text edit of at most `max_length` characters: sets its maximum length, a
// validator that drops every other character, and a paste that filters the clipboard before the
// length limit applies (keyboard shortcut and context menu). Idempotent.
void MakeByteTextEdit(QLineEdit* edit, int max_length);

}  // namespace vantrel
