#include "panels/common/byte_text.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QValidator>

namespace vantrel {

namespace {

// Drops the characters outside the byte range; never refuses (what stays is always acceptable).
class ByteTextValidator : public QValidator {
  public:
    explicit ByteTextValidator(QObject* parent) : QValidator(parent) { setObjectName("ByteTextValidator"); }

    State validate(QString& input, int& pos) const override {
        QString kept;
        kept.reserve(input.size());
        int new_pos = 0;
        for (qsizetype i = 0; i < input.size(); ++i) {
            if (!IsByteChar(input[i])) continue;
            kept.append(input[i]);
            if (i < pos) ++new_pos;
        }
        if (kept.size() != input.size()) {
            input = kept;
            pos = new_pos;
        }
        return Acceptable;
    }
};

// The standard context menu's Paste. Newer Qt names it "edit-paste"; older Qt leaves its actions
// unnamed, and its text ends in a tab and the paste shortcut whatever the language.
bool IsPasteAction(const QAction* action) {
    if (action->objectName() == QLatin1String("edit-paste")) return true;
    const qsizetype tab = action->text().lastIndexOf(QLatin1Char('\t'));
    if (tab < 0) return false;
    const QString shortcut = action->text().mid(tab + 1);
    for (const QKeySequence& keys : QKeySequence::keyBindings(QKeySequence::Paste)) {
        if (shortcut == keys.toString(QKeySequence::NativeText)) return true;
    }
    return false;
}

// Pastes the filtered clipboard (so a long paste of mostly foreign characters keeps every byte
// character that fits), for the paste shortcut, the context menu's Paste and, where the desktop has
// a selection clipboard, the middle button. The edit's own paste would cut to the length limit first
// and filter afterwards.
class BytePaste : public QObject {
  public:
    explicit BytePaste(QLineEdit* edit) : QObject(edit), edit_(edit) { setObjectName("BytePaste"); }

    void Paste() { PasteFrom(QClipboard::Clipboard); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != edit_) return false;
        if (event->type() == QEvent::KeyPress) {
            if (!static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) return false;
            Paste();
            return true;
        }
        if (event->type() == QEvent::ContextMenu) {
            auto* menu_event = static_cast<QContextMenuEvent*>(event);
            QPointer<QMenu> menu = edit_->createStandardContextMenu();
            if (!menu) return false;
            menu->setAttribute(Qt::WA_DeleteOnClose);
            for (QAction* action : menu->actions()) {
                if (!IsPasteAction(action)) continue;
                QObject::disconnect(action, &QAction::triggered, edit_, nullptr);
                connect(action, &QAction::triggered, this, &BytePaste::Paste);
            }
            menu->popup(menu_event->globalPos());
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            // The press has already placed the cursor where the button went down.
            if (static_cast<QMouseEvent*>(event)->button() != Qt::MiddleButton) return false;
            if (!QGuiApplication::clipboard()->supportsSelection()) return false;
            if (!edit_->isReadOnly()) {
                edit_->deselect();
                PasteFrom(QClipboard::Selection);
            }
            return true;
        }
        return false;
    }

  private:
    void PasteFrom(QClipboard::Mode mode) {
        if (edit_->isReadOnly()) return;
        edit_->insert(ByteText(QGuiApplication::clipboard()->text(mode)));
    }

    QLineEdit* edit_;
};

}  // namespace

QString ByteText(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text) {
        if (IsByteChar(c)) kept.append(c);
    }
    return kept;
}

void MakeByteTextEdit(QLineEdit* edit, int max_length) {
    if (max_length > 0) edit->setMaxLength(max_length);
    if (edit->findChild<QObject*>(QStringLiteral("BytePaste"), Qt::FindDirectChildrenOnly)) return;
    edit->setValidator(new ByteTextValidator(edit));
    edit->installEventFilter(new BytePaste(edit));
}

}  // namespace vantrel
