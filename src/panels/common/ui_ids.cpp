#include "panels/common/ui_ids.h"

#include <QApplication>
#include <QEvent>

namespace vantrel {

namespace {

void ApplyOne(QWidget* w) {
    if (!w->objectName().isEmpty() && w->accessibleDescription() != w->objectName()) {
        w->setAccessibleDescription(w->objectName());
    }
}

class UiIdsFilter : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Polish) {
            if (auto* w = qobject_cast<QWidget*>(watched)) ApplyOne(w);
        }
        return false;
    }
};

}  // namespace

bool UiIdsEnabled() {
    return qEnvironmentVariable("VANTREL_UI_IDS") == "1";
}

void ApplyUiIds(QWidget* root) {
    if (!UiIdsEnabled() || !root) return;
    ApplyOne(root);
    for (QWidget* w : root->findChildren<QWidget*>()) ApplyOne(w);
}

void InstallUiIds() {
    if (!UiIdsEnabled() || !qApp) return;
    static UiIdsFilter* filter = nullptr;
    if (filter) return;
    filter = new UiIdsFilter(qApp);
    qApp->installEventFilter(filter);
}

}  // namespace vantrel
