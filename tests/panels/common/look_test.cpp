// The program's look (the application palette and style the main window applies) as the user sees it:
// every drop-down list of every family panel, and a menu, drawn and measured. Each item's text must
// stand out from the item's own background by a contrast ratio of at least 4.5:1 (relative luminance
// as the web content accessibility guidelines define it).
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QTabWidget>
#include <algorithm>
#include <cmath>
#include <map>

#include "../converter/zna_bench_fixture.h"
#include "../extended/yra_bench_fixture.h"
#include "../multiviewer/sya_bench_fixture.h"
#include "app/artwork.h"

namespace vantrel::test {
namespace {

double Channel(int c) {
    const double s = c / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}
double Luminance(QRgb c) {
    return 0.2126 * Channel(qRed(c)) + 0.7152 * Channel(qGreen(c)) + 0.0722 * Channel(qBlue(c));
}
double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ContrastRatio, MatchesTheKnownPairs) {
    EXPECT_NEAR(Contrast(qRgb(0, 0, 0), qRgb(255, 255, 255)), 21.0, 1e-9);
    EXPECT_NEAR(Contrast(qRgb(0x76, 0x76, 0x76), qRgb(255, 255, 255)), 4.54, 0.01);
    EXPECT_NEAR(Contrast(qRgb(0x23, 0x26, 0x2b), qRgb(0, 0, 0)), 1.38, 0.01);
}

// An item row as drawn: its background is the commonest colour of the row, its text the colour that
// stands out most from that background.
double TextContrast(const QImage& image, const QRect& row) {
    std::map<QRgb, int> counts;
    const QRect r = row.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
    if (counts.empty()) return 0;
    const QRgb background =
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    double best = 1;
    for (const auto& [colour, n] : counts) best = std::max(best, Contrast(colour, background));
    return best;
}

// Opens the list and measures every item row in view: the selected one and the others.
void ExpectLegiblePopup(QComboBox* combo, const std::string& where) {
    if (combo->count() == 0) return;
    combo->showPopup();
    QApplication::processEvents();
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(view->isVisible()) << where;
    const QImage drawn = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int measured = 0;
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i).trimmed().isEmpty()) continue;
        // the rows wholly in view (a row may reach past the viewport's side)
        const QRect row = view->visualRect(view->model()->index(i, combo->modelColumn(), view->rootIndex()))
                              .intersected(view->viewport()->rect());
        if (row.isEmpty() || row.height() < view->sizeHintForRow(i)) continue;
        ++measured;
        EXPECT_GE(TextContrast(drawn, row), 4.5) << where << " item " << i << " \"" << combo->itemText(i).toStdString()
                                                 << "\"";
    }
    EXPECT_GT(measured, 0) << where;
    combo->hidePopup();
    QApplication::processEvents();
}

// Every combo box on every tab of a panel, its tab shown.
void ExpectLegiblePanelLists(QTabWidget* tabs, const std::string& family) {
    ASSERT_TRUE(tabs->isVisible()) << family;
    int lists = 0;
    for (int t = 0; t < tabs->count(); ++t) {
        if (!tabs->isTabVisible(t)) continue;
        tabs->setCurrentIndex(t);
        QApplication::processEvents();
        for (QComboBox* combo : tabs->widget(t)->findChildren<QComboBox*>()) {
            if (!combo->isVisible()) continue;
            ++lists;
            ExpectLegiblePopup(combo, family + " " + tabs->tabText(t).toStdString() + " " +
                                          combo->objectName().toStdString());
        }
    }
    EXPECT_GT(lists, 0) << family;
}

class LookTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ApplyVantrelLook();
        QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
    }
    void TearDown() override {
        QApplication::setPalette(QPalette());
        QApplication::setPalette(QPalette(), "QMenu");
    }
};

TEST_F(LookTest, ConverterListsAreLegible) {
    ZnaBench b({{.serial = "ZNA10001"}});
    b.window.show();
    ASSERT_TRUE(b.Poll());
    ExpectLegiblePanelLists(b.panel->MainTabControl, "converter");
}

TEST_F(LookTest, ExtendedConverterListsAreLegible) {
    YraBench b({{.serial = "YRB00001"}});
    b.window.show();
    ASSERT_TRUE(b.Poll());
    ExpectLegiblePanelLists(b.panel->MainTabControl, "extended converter");
}

TEST_F(LookTest, MultiviewerListsAreLegible) {
    SyaBench b({{.serial = "SYA00001"}});
    b.window.show();
    ASSERT_TRUE(b.Poll());
    ExpectLegiblePanelLists(b.panel->MainTabControl, "multiviewer");
}

// The device list and the other lists outside the panels, and the menus, share the look.
TEST_F(LookTest, APlainListAndAMenuAreLegible) {
    QWidget window;
    auto* combo = new QComboBox(&window);
    combo->addItems({"ZNA10001", "SYA00001", "YRB00001"});
    combo->setCurrentIndex(1);
    window.resize(300, 80);
    window.show();
    ExpectLegiblePopup(combo, "plain list");

    QMenu menu;
    menu.addAction("Load Settings...");
    menu.addAction("Save Settings...")->setEnabled(false);
    menu.popup(QPoint(0, 0));
    QApplication::processEvents();
    const QImage drawn = menu.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (QAction* action : menu.actions()) {
        const QRect row = menu.actionGeometry(action);
        EXPECT_GE(TextContrast(drawn, row), 4.5) << action->text().toStdString();
    }
}

}  // namespace
}  // namespace vantrel::test
