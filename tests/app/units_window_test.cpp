// The Units window (View > Units) on the demo bench and during "Update All Devices": one row per listed
// unit, what each runs against the container, its inputs in the panels' own words, the selection shared
// with the main window's device list, and each unit's part in an update as it goes.
#include <QTableWidget>

#include "../common/demo_bench.h"
#include "app/units_window.h"
#include "commands_test_base.h"

namespace vantrel::testing_support {
namespace {

using Col = TUnitsWindow::Column;

class UnitsWindowTest : public CommandsTest {
  public:
    QTableWidget* OpenUnits() {
        form->MM_Units->trigger();
        auto* window = form->findChild<QWidget*>("Units_Window");
        EXPECT_NE(window, nullptr);
        if (!window) return nullptr;
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->isModal());
        return window->findChild<QTableWidget*>("Units_Table");
    }
    static QString Cell(const QTableWidget* t, int row, Col c) {
        const QTableWidgetItem* item = t->item(row, c);
        return item ? item->text() : QString("<no item>");
    }
    static int RowOf(const QTableWidget* t, const QString& serial) {
        for (int r = 0; r < t->rowCount(); ++r)
            if (Cell(t, r, Col::ColSerial) == serial) return r;
        return -1;
    }
    emu::Device* DeviceOf(const QString& serial) {
        for (size_t i = 0; i < bench().Size(); ++i)
            if (QString::fromStdString(bench().At(i).Serial()) == serial) return &bench().At(i);
        return nullptr;
    }
    static QString Text(emu::FirmwareVersion v) { return QString("%1.%2").arg(v.major).arg(v.minor); }
};

TEST_F(UnitsWindowTest, DemoBenchShowsEveryUnitAndSharesTheSelection) {
    FromBenchFile(test_common::CopyDemoBench(VANTREL_DEMO_BENCH, scratch.Path()));
    Start();
    QTableWidget* table = OpenUnits();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(form->session->NumDevices, 8u);
    ASSERT_EQ(table->rowCount(), 8);

    // Model, serial and custom name read as the device list's entries; only the selected unit has been
    // read yet, and the others say so.
    for (int r = 0; r < 8; ++r) {
        SCOPED_TRACE(r);
        const QString name = Cell(table, r, Col::ColCustomName);
        EXPECT_EQ(Cell(table, r, Col::ColModel) + " (" + Cell(table, r, Col::ColSerial) +
                      (name.isEmpty() ? QString() : " / " + name) + ")",
                  form->DevicesComboBox->itemText(r));
        if (r != 0) {
            EXPECT_EQ(Cell(table, r, Col::ColFirmware), "not read yet");
            EXPECT_EQ(Cell(table, r, Col::ColInput), "not read yet");
        }
    }
    EXPECT_EQ(table->currentRow(), 0);

    // Picking each row selects its unit in the main window; once read, the row shows the firmware the
    // unit runs against the catalogue's and its inputs as the panel shows them.
    for (int r = 7; r >= 0; --r) {
        const QString serial = Cell(table, r, Col::ColSerial);
        SCOPED_TRACE(serial.toStdString());
        table->selectRow(r);
        ASSERT_EQ(form->DevicesComboBox->currentIndex(), r);
        Cycles(1);
        emu::Device* device = DeviceOf(serial);
        ASSERT_NE(device, nullptr);
        const std::optional<emu::FirmwareVersion> runs = Running(*device);
        ASSERT_TRUE(runs.has_value());
        const emu::FirmwareVersion latest = Latest(serial.left(3).toStdString());
        EXPECT_EQ(Cell(table, r, Col::ColFirmware), Text(*runs));
        EXPECT_EQ(Cell(table, r, Col::ColContainer), Text(latest));
        const int order = runs->major != latest.major ? int(runs->major) - int(latest.major)
                                                      : int(runs->minor) - int(latest.minor);
        EXPECT_EQ(Cell(table, r, Col::ColStanding), order < 0 ? "older" : order > 0 ? "newer" : "same");
        // Every locked input the shown panel names is named in the row with the panel's text; like the
        // panel, the row decodes no status of a unit on another firmware than its type's.
        const QString input = Cell(table, r, Col::ColInput);
        if (order != 0) {
            EXPECT_EQ(input, "not decoded: the firmware is not the container's");
            continue;
        }
        int edits = 0;
        for (TPanelBase* p : std::initializer_list<TPanelBase*>{form->ZNA_Panel, form->SYA_Panel, form->YRA_Panel}) {
            if (p->MainTabControl->isHidden()) continue;
            for (QLineEdit* edit : p->MainTabControl->findChildren<QLineEdit*>(QRegularExpression("^Status_.*StatusEdit"))) {
                ++edits;
                const QString text = edit->text().trimmed();
                if (text.isEmpty() || text.startsWith("Unlocked")) continue;
                EXPECT_TRUE(input.contains(text)) << input.toStdString() << " lacks " << text.toStdString();
            }
        }
        EXPECT_GT(edits, 0) << "no panel shown";
    }
    // The status the bench file gives two units, in words.
    EXPECT_EQ(Cell(table, RowOf(table, "ZNA10234"), Col::ColInput), "SDI: HD 1920x1080i59.94, HDMI: Unlocked");
    EXPECT_EQ(Cell(table, RowOf(table, "SYA20117"), Col::ColInput),
              "1: HD 1920x1080i59.94, 2: HD 1920x1080i59.94, 3: HD 1920x1080i60, 5: HD 1920x1080i50, "
              "6: SD 720x576i50; 1 of 6 Unlocked");
    EXPECT_EQ(Cell(table, RowOf(table, "ZNA10234"), Col::ColCustomName), "Studio A");

    // A unit selected in the main window is the table's selected row.
    form->DevicesComboBox->setCurrentIndex(5);
    EXPECT_EQ(table->currentRow(), 5);
    Cycles(1);
    EXPECT_EQ(table->currentRow(), 5);
    EXPECT_EQ(table->rowCount(), 8);
}

TEST_F(UnitsWindowTest, RowsFollowUpdateAllAndEndOnItsAccount) {
    VANTREL_SKIP_UNDER_SANITIZERS();
    // Two old units, the first of which fails its FPGA image, and one on the container's version left
    // alone ("only devices with different versions").
    emu::Device& failing = Unit("KJB20001", kOld);
    Unit("KJB20002", kOld);
    Unit("KJA30001");
    Start();
    QTableWidget* table = OpenUnits();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 3);
    ASSERT_EQ(RowOf(table, "KJB20002"), 1);
    EXPECT_EQ(Cell(table, 0, Col::ColFirmware), Text(kOld));
    EXPECT_EQ(Cell(table, 0, Col::ColStanding), "older");
    for (int r = 0; r < 3; ++r) EXPECT_EQ(Cell(table, r, Col::ColUpdate), "");

    // Every text the second unit's row shows, in order.
    QStringList second;
    QObject::connect(table, &QTableWidget::itemChanged, [&](QTableWidgetItem* item) {
        if (item->row() == 1 && item->column() == Col::ColUpdate && (second.isEmpty() || second.back() != item->text()))
            second << item->text();
    });
    // At the failure's question: the rows as they stand mid-run, and a row picked meanwhile changes no
    // selection.
    QStringList midRun;
    dialogs.onShow = [&](const QString& text) {
        if (!text.startsWith("PROGRAMMING OF FPGA KJB20001 FAILED!")) return;
        for (int r = 0; r < 3; ++r) midRun << Cell(table, r, Col::ColUpdate);
        table->selectRow(2);
        QCoreApplication::processEvents();
        EXPECT_EQ(form->DevicesComboBox->currentIndex(), 0);
        EXPECT_EQ(table->currentRow(), 0);
    };
    // The version read, the backup and the erase open the failing unit; the program's open fails.
    failing.FailCalls("FT_OpenEx", {.skip = 3, .count = 1});
    // Only the units of other versions; go on after the failed image; go on after it does not start.
    dialogs.answers = {Button::No, Button::Yes, Button::Yes};

    Commands().MM_UpdateAllDevicesClick();

    const QString latest = Text(Latest("KJB"));
    EXPECT_EQ(midRun, (QStringList{"FAILED at the FPGA image", "erasing", "not updated"}));
    EXPECT_EQ(second, (QStringList{"waiting", "saving settings", "waiting", "erasing", "programming", "starting",
                                   Text(kOld) + " -> " + latest}));
    EXPECT_EQ(Cell(table, 0, Col::ColUpdate), "FAILED at the FPGA image (was " + Text(kOld) + ")");
    EXPECT_EQ(Cell(table, 2, Col::ColUpdate), "not updated");
    // What the units run now as the update's account has it: the failed unit is not known until read.
    EXPECT_EQ(Cell(table, 0, Col::ColFirmware), "not read yet");
    EXPECT_EQ(Cell(table, 1, Col::ColFirmware), latest);
    EXPECT_EQ(Cell(table, 1, Col::ColStanding), "same");
    EXPECT_EQ(Cell(table, 2, Col::ColFirmware), Text(Latest("KJA")));
    ASSERT_NE(Account(), nullptr);
    ExpectReleased();

    // After the update the rows are the main window's selection again.
    table->selectRow(1);
    EXPECT_EQ(form->DevicesComboBox->currentIndex(), 1);
}

}  // namespace
}  // namespace vantrel::testing_support
