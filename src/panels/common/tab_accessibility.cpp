#include "panels/common/tab_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QWindow>
#include <vector>

namespace vantrel {

namespace {

// Dynamic property that marks a tab bar handed to UseTabAccessibility.
constexpr char kShownTabsProperty[] = "shownTabsAccessible";

QTabBar* HandedTabBar(QObject* object) {
    auto* bar = qobject_cast<QTabBar*>(object);
    return bar && bar->property(kShownTabsProperty).toBool() ? bar : nullptr;
}

// The page of tab `index` when the bar belongs to a tab control: what tells one tab from another while
// indexes shift. None for a bar of its own.
QWidget* PageOf(const QTabBar* bar, int index) {
    auto* tabs = qobject_cast<const QTabWidget*>(bar->parentWidget());
    return tabs && tabs->tabBar() == bar ? tabs->widget(index) : nullptr;
}

// Indexes of the shown tabs, left to right.
std::vector<int> ShownTabs(const QTabBar* bar) {
    std::vector<int> shown;
    for (int i = 0; i < bar->count(); ++i)
        if (bar->isTabVisible(i)) shown.push_back(i);
    return shown;
}

// Place of tab `index` among the shown tabs; -1 when it is hidden or out of range.
int ShownPosition(const QTabBar* bar, int index) {
    if (index < 0 || index >= bar->count() || !bar->isTabVisible(index)) return -1;
    int position = 0;
    for (int i = 0; i < index; ++i)
        if (bar->isTabVisible(i)) ++position;
    return position;
}

// A tab's text as read out: "&Status" is "Status", "A && B" is "A & B".
QString WithoutMnemonics(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&') {
                out += u'&';
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

// One tab of a tab bar. It has no object of its own: it holds the bar (guarded, the bar may go first)
// and the tab's index, and knows the tab's page so that it turns invalid, not into another tab, when
// tabs are removed or moved before the bar's interface releases it.
class TabAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    TabAccessible(QTabBar* bar, int index)
        : bar_(bar), index_(index), page_(PageOf(bar, index)), paged_(!page_.isNull()) {}

    int Index() const { return index_; }
    const QTabBar* Bar() const { return bar_.data(); }

    bool isValid() const override {
        if (!bar_ || index_ >= bar_->count()) return false;
        QWidget* page = PageOf(bar_, index_);
        return paged_ ? page_ && page == page_.data() : page == nullptr;
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return bar_ && bar_->window() ? bar_->window()->windowHandle() : nullptr;
    }

    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return bar_ ? QAccessible::queryAccessibleInterface(bar_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        switch (t) {
            case QAccessible::Name: {
                const QString named = bar_->accessibleTabName(index_);
                return named.isEmpty() ? WithoutMnemonics(bar_->tabText(index_)) : named;
            }
            case QAccessible::Description:
                return bar_->tabToolTip(index_);
            case QAccessible::Help:
                return bar_->tabWhatsThis(index_);
            default:
                return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}  // a tab's name is the program's

    QRect rect() const override {
        if (!isValid() || !bar_->isTabVisible(index_)) return {};
        const QRect r = bar_->tabRect(index_);
        return r.isEmpty() ? QRect() : QRect(bar_->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.selectable = true;
        s.selected = bar_->currentIndex() == index_;
        s.focused = s.selected && bar_->hasFocus();
        s.disabled = !bar_->isTabEnabled(index_) || !bar_->isEnabled();
        s.invisible = !bar_->isTabVisible(index_) || !bar_->isVisible();
        // hidden, or scrolled out of the bar's view
        s.offscreen = s.invisible || !bar_->rect().intersects(bar_->tabRect(index_));
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    // Press makes the tab current; a disabled or hidden tab offers nothing.
    QStringList actionNames() const override {
        return Pressable() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& actionName) override {
        if (actionName == pressAction() && Pressable()) bar_->setCurrentIndex(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    bool Pressable() const {
        return isValid() && bar_->isEnabled() && bar_->isTabEnabled(index_) && bar_->isTabVisible(index_);
    }

    QPointer<QTabBar> bar_;
    int index_;
    QPointer<QWidget> page_;
    bool paged_;
};

// The tab bar: a page tab list of its shown tabs. The tabs' interfaces are made when first asked for,
// registered with Qt's cache (which hands out their ids) and kept by index until the set of tabs
// changes (a count or a page at some index differs) or this interface goes with its bar.
class ShownTabsAccessible final : public QAccessibleWidget {
  public:
    explicit ShownTabsAccessible(QTabBar* bar)
        : QAccessibleWidget(bar, QAccessible::PageTabList), bar_(bar) {}
    ~ShownTabsAccessible() override { Release(); }  // the bar may be half destroyed: ids only

    int childCount() const override { return int(Shown().size()); }
    QAccessibleInterface* child(int position) const override {
        const std::vector<int> shown = Shown();
        return position >= 0 && position < int(shown.size()) ? Tab(shown[size_t(position)]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* tab = dynamic_cast<const TabAccessible*>(child);
        if (!bar_ || !tab || tab->Bar() != bar_.data() || !tab->isValid()) return -1;
        return ShownPosition(bar_, tab->Index());
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i : Shown()) {
            QAccessibleInterface* tab = Tab(i);
            if (tab->rect().contains(x, y)) return tab;
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        if (bar_ && bar_->hasFocus() && ShownPosition(bar_, bar_->currentIndex()) >= 0)
            return Tab(bar_->currentIndex());
        return QAccessibleWidget::focusChild();
    }

  private:
    struct Made {
        QAccessible::Id id = 0;
        TabAccessible* tab = nullptr;
    };

    // Indexes of the shown tabs (none once the bar is gone), after dropping what a change of the set of
    // tabs left stale.
    std::vector<int> Shown() const {
        if (!bar_) return {};
        Sync();
        return ShownTabs(bar_);
    }

    // The interface of tab `index` (in range), made and registered on first use.
    TabAccessible* Tab(int index) const {
        Sync();
        Made& made = made_[size_t(index)];
        if (!made.tab || QAccessible::accessibleInterface(made.id) != made.tab) {
            made.tab = new TabAccessible(bar_, index);
            made.id = QAccessible::registerAccessibleInterface(made.tab);
        }
        return made.tab;
    }

    // Drops the tabs' interfaces when the set of tabs is no longer the one they were made for.
    void Sync() const {
        const int n = bar_->count();
        bool same = int(pages_.size()) == n;
        for (int i = 0; same && i < n; ++i) same = pages_[size_t(i)].data() == PageOf(bar_, i);
        if (same) return;
        Release();
        pages_.assign(size_t(n), {});
        for (int i = 0; i < n; ++i) pages_[size_t(i)] = PageOf(bar_, i);
        made_.assign(size_t(n), {});
    }

    // Deletes the tabs' interfaces still in the cache (at exit the cache may have deleted some already).
    void Release() const {
        for (Made& made : made_) {
            if (made.tab && QAccessible::accessibleInterface(made.id) == made.tab)
                QAccessible::deleteAccessibleInterface(made.id);
            made = {};
        }
    }

    QPointer<QTabBar> bar_;
    mutable std::vector<QPointer<QWidget>> pages_;
    mutable std::vector<Made> made_;
};

QAccessibleInterface* ShownTabsFactory(const QString&, QObject* object) {
    QTabBar* bar = HandedTabBar(object);
    return bar ? new ShownTabsAccessible(bar) : nullptr;
}

// Qt's tab bar announces a new current tab (focus when the bar has it, and selection) naming the tab
// by its index in the bar, which assistive technology takes as the index of a child: after a hidden
// tab that names the wrong tab, or none. Once Qt has sent its events, the tab is named again by its
// place among the shown tabs. (Renumbering Qt's events on their way out would take an accessibility
// update handler, and events passed on from one are processed twice: a table's model change would
// shift its cells twice.)
void NameCurrentTabAgain(QTabBar* bar, int index) {
    if (!QAccessible::isActive()) return;
    const int position = ShownPosition(bar, index);
    if (position < 0 || position == index) return;  // hidden (the tab control moves on), or named right
    if (bar->hasFocus()) {
        QAccessibleEvent focus(bar, QAccessible::Focus);
        focus.setChild(position);
        QAccessible::updateAccessibility(&focus);
    }
    QAccessibleEvent selection(bar, QAccessible::Selection);
    selection.setChild(position);
    QAccessible::updateAccessibility(&selection);
}

}  // namespace

void UseTabAccessibility(QTabBar* bar) {
    static const bool installed = (QAccessible::installFactory(ShownTabsFactory), true);
    (void)installed;
    if (!bar || bar->property(kShownTabsProperty).toBool()) return;
    bar->setProperty(kShownTabsProperty, true);
    QObject::connect(bar, &QTabBar::currentChanged, bar,
                     [bar](int index) { NameCurrentTabAgain(bar, index); });
    // Qt may have made its interface for the bar already (when assistive technology listened while the
    // tab control was built); the cache hands that one out until it is deleted.
    QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(bar);
    if (existing && !dynamic_cast<ShownTabsAccessible*>(existing))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

void TabsShownChanged(QTabBar* bar) {
    if (!bar || !QAccessible::isActive()) return;
    QAccessibleEvent reorder(bar, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reorder);
}

}  // namespace vantrel
