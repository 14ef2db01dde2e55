// What assistive technology is offered of a tab control whose tabs SetTabShown shows and hides: the
// shown tabs only, each with its name, place, state and press action, on a small tab control and on
// the multiviewer panel of models that hide tabs (Flip on a VGRD-6W); interfaces that stay while
// their tab does and go with it.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "../multiviewer/sya_bench_fixture.h"
#include "panels/common/cutils.h"
#include "panels/multiviewer/sya_panel_layout.h"

namespace vantrel::test {
namespace {

QAccessibleInterface* Of(QTabBar* bar) {
    return QAccessible::queryAccessibleInterface(bar);
}

using Names = std::vector<std::string>;

Names ChildNames(QAccessibleInterface* list) {
    Names names;
    for (int i = 0; i < list->childCount(); ++i)
        names.push_back(list->child(i)->text(QAccessible::Name).toStdString());
    return names;
}

QAccessibleActionInterface* Actions(QAccessibleInterface* tab) {
    return tab->actionInterface();
}

// The child of `list` read out as `name`, or none.
QAccessibleInterface* Named(QAccessibleInterface* list, const QString& name) {
    for (int i = 0; i < list->childCount(); ++i)
        if (list->child(i)->text(QAccessible::Name) == name) return list->child(i);
    return nullptr;
}

// Every child is a page tab, shown, in place on the bar, and its own parent's child at its position.
void ExpectChildrenInPlace(QAccessibleInterface* list, QTabBar* bar) {
    const QRect on_screen(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* tab = list->child(i);
        ASSERT_NE(tab, nullptr) << i;
        const QString name = tab->text(QAccessible::Name);
        EXPECT_EQ(tab->role(), QAccessible::PageTab) << name.toStdString();
        EXPECT_EQ(list->indexOfChild(tab), i) << name.toStdString();
        EXPECT_EQ(tab->parent(), list) << name.toStdString();
        EXPECT_FALSE(tab->state().invisible) << name.toStdString();
        EXPECT_FALSE(tab->rect().isEmpty()) << name.toStdString();
        EXPECT_TRUE(on_screen.contains(tab->rect())) << name.toStdString();
        EXPECT_EQ(list->childAt(tab->rect().center().x(), tab->rect().center().y()), tab)
            << name.toStdString();
    }
    EXPECT_EQ(list->child(list->childCount()), nullptr);
    EXPECT_EQ(list->child(-1), nullptr);
}

// A tab control of five tabs as a panel builds it (every tab handed to SetTabShown), "Flip" hidden.
class TabAccessibility : public ::testing::Test {
  protected:
    static constexpr int kFlip = 2;

    void SetUp() override {
        tabs = new QTabWidget(&window);
        for (const char* text : {"&Status", "Con&trol", "Flip", "A && B", "Setup"})
            tabs->addTab(new QLabel(text), text);
        tabs->resize(600, 200);
        window.resize(600, 200);
        window.show();
        for (int i = 0; i < tabs->count(); ++i) SetTabShown(tabs, i, true);
        SetTabShown(tabs, kFlip, false);
        QApplication::processEvents();
    }

    QAccessibleInterface* List() { return Of(tabs->tabBar()); }

    QWidget window;
    QTabWidget* tabs = nullptr;
};

TEST_F(TabAccessibility, OffersTheShownTabsOnlyByTheirNames) {
    QAccessibleInterface* list = List();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::PageTabList);
    EXPECT_EQ(ChildNames(list), (Names{"Status", "Control", "A & B", "Setup"}));
    ExpectChildrenInPlace(list, tabs->tabBar());
    for (int i = 0; i < list->childCount(); ++i) EXPECT_FALSE(list->child(i)->state().disabled) << i;
    // the hidden tab keeps its index in the tab control
    EXPECT_EQ(tabs->count(), 5);
    EXPECT_EQ(tabs->tabText(kFlip), "Flip");
}

TEST_F(TabAccessibility, ATabShownAgainComesBackAndTheOthersKeepTheirInterfaces) {
    QAccessibleInterface* list = List();
    QAccessibleInterface* setup = list->child(3);
    QAccessibleInterface* status = list->child(0);

    SetTabShown(tabs, kFlip, true);
    EXPECT_EQ(ChildNames(list), (Names{"Status", "Control", "Flip", "A & B", "Setup"}));
    EXPECT_FALSE(list->child(2)->state().disabled);
    EXPECT_EQ(list->child(4), setup);
    EXPECT_EQ(list->child(0), status);
    ExpectChildrenInPlace(list, tabs->tabBar());

    SetTabShown(tabs, kFlip, false);
    EXPECT_EQ(ChildNames(list), (Names{"Status", "Control", "A & B", "Setup"}));
    EXPECT_EQ(list->child(3), setup);
}

// A client that held a tab's interface while the tab was shown finds it hidden, disabled and out of
// the list, with nothing to press.
TEST_F(TabAccessibility, AHeldInterfaceOfATabHiddenSinceSaysSo) {
    SetTabShown(tabs, kFlip, true);
    QAccessibleInterface* list = List();
    QAccessibleInterface* flip = list->child(kFlip);
    ASSERT_EQ(flip->text(QAccessible::Name).toStdString(), "Flip");

    SetTabShown(tabs, kFlip, false);
    EXPECT_TRUE(flip->isValid());
    EXPECT_TRUE(flip->state().invisible);
    EXPECT_TRUE(flip->state().disabled);
    EXPECT_TRUE(flip->rect().isEmpty());
    EXPECT_EQ(list->indexOfChild(flip), -1);
    EXPECT_TRUE(Actions(flip)->actionNames().isEmpty());
    Actions(flip)->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(tabs->currentIndex(), 0);
}

TEST_F(TabAccessibility, PressSelectsATabButNotADisabledOne) {
    QAccessibleInterface* list = List();
    QAccessibleInterface* setup = Named(list, "Setup");
    QAccessibleInterface* both = Named(list, "A & B");
    ASSERT_TRUE(setup && both);
    EXPECT_TRUE(list->child(0)->state().selected);

    ASSERT_EQ(Actions(setup)->actionNames().join(u',').toStdString(),
              QAccessibleActionInterface::pressAction().toStdString());
    Actions(setup)->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(tabs->currentIndex(), 4);
    EXPECT_TRUE(setup->state().selected);
    EXPECT_FALSE(list->child(0)->state().selected);

    // disabled but shown: listed, said to be disabled, nothing to press
    tabs->setTabEnabled(3, false);
    EXPECT_EQ(list->indexOfChild(both), 2);
    EXPECT_TRUE(both->state().disabled);
    EXPECT_FALSE(both->state().invisible);
    EXPECT_TRUE(Actions(both)->actionNames().isEmpty());
    Actions(both)->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(tabs->currentIndex(), 4);
}

// Removing a tab shifts the indexes: interfaces made before turn invalid (never into another tab) and
// are released when the list is next read; destroying the tab control releases the rest.
TEST_F(TabAccessibility, RemovedTabsAndADestroyedTabControlReleaseTheirInterfaces) {
    QAccessibleInterface* list = List();
    std::vector<QAccessible::Id> before;
    for (int i = 0; i < list->childCount(); ++i) before.push_back(QAccessible::uniqueId(list->child(i)));
    QAccessibleInterface* control = list->child(1);
    ASSERT_EQ(control->text(QAccessible::Name).toStdString(), "Control");

    tabs->removeTab(0);
    EXPECT_FALSE(control->isValid());
    EXPECT_TRUE(control->text(QAccessible::Name).isEmpty());
    EXPECT_TRUE(control->state().invalid);

    EXPECT_EQ(list->childCount(), 3);
    for (QAccessible::Id id : before) EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr) << id;
    EXPECT_EQ(ChildNames(list), (Names{"Control", "A & B", "Setup"}));
    ExpectChildrenInPlace(list, tabs->tabBar());

    std::vector<QAccessible::Id> held{QAccessible::uniqueId(list)};
    for (int i = 0; i < list->childCount(); ++i) held.push_back(QAccessible::uniqueId(list->child(i)));
    QPointer<QTabBar> bar = tabs->tabBar();
    delete tabs;
    EXPECT_TRUE(bar.isNull());
    for (QAccessible::Id id : held) EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr) << id;
}

// Qt made its own interface for the tab bar before the first SetTabShown (as it does when assistive
// technology listens while a panel is built): ours replaces it.
TEST(TabAccessibilityScope, ReplacesTheInterfaceQtMadeBefore) {
    QTabWidget tabs;
    for (const char* text : {"A", "B", "C"}) tabs.addTab(new QLabel(text), text);
    tabs.resize(300, 100);
    tabs.show();
    QAccessibleInterface* before = Of(tabs.tabBar());
    ASSERT_NE(before, nullptr);
    ASSERT_GE(before->childCount(), 3);

    SetTabShown(&tabs, 1, false);
    QApplication::processEvents();
    EXPECT_EQ(ChildNames(Of(tabs.tabBar())), (Names{"A", "C"}));
}

// --- the multiviewer panel: the tabs the model has, as the bench's units show them ---

struct PanelCase {
    const char* serial;
    Names shown;  // the tab list as read out
};

class ShownTabsOnThePanel : public ::testing::TestWithParam<PanelCase> {};

TEST_P(ShownTabsOnThePanel, OfferTheModelsTabsOnly) {
    const PanelCase& c = GetParam();
    SyaBench b({{.serial = c.serial}});
    b.window.show();
    ASSERT_TRUE(b.Poll());
    QApplication::processEvents();
    QTabWidget* tabs = b.panel->MainTabControl;
    QAccessibleInterface* list = Of(tabs->tabBar());
    ASSERT_NE(list, nullptr);

    EXPECT_EQ(ChildNames(list), c.shown);
    ExpectChildrenInPlace(list, tabs->tabBar());
    for (int i = 0; i < list->childCount(); ++i) EXPECT_FALSE(list->child(i)->state().disabled) << i;

    // Colours comes after the hidden tabs: pressing it selects the Colours tab
    QAccessibleInterface* colours = Named(list, "Colours");
    ASSERT_NE(colours, nullptr);
    Actions(colours)->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(tabs->currentIndex(), int(sya::kColoursTab));
    EXPECT_TRUE(colours->state().selected);
    EXPECT_EQ(list->indexOfChild(colours),
              std::find(c.shown.begin(), c.shown.end(), "Colours") - c.shown.begin());
}

INSTANTIATE_TEST_SUITE_P(Models, ShownTabsOnThePanel,
                         ::testing::Values(
                             // VGRD-6W: no Flip
                             PanelCase{"SYA20001",
                                       {"Status", "Control", "M.V.", "Layouts", "Routing", "UMDs", "A.M.",
                                        "Grat.", "Colours", "GPI", "Setup"}},
                             // RV-FOLD 3: no Grat.
                             PanelCase{"JUC00011",
                                       {"Status", "Control", "M.V.", "Layouts", "Routing", "UMDs", "A.M.",
                                        "Flip", "Colours", "GPI", "Setup"}},
                             // the lite model without meters: no A.M., Grat., Flip or GPI
                             PanelCase{"EWA00016",
                                       {"Status", "Control", "M.V.", "Layouts", "Routing", "UMDs", "Colours",
                                        "Setup"}}),
                         [](const auto& info) { return std::string(info.param.serial).substr(0, 3); });

}  // namespace
}  // namespace vantrel::test
