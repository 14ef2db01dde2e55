#include "app/units_window.h"

#include <QHeaderView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/main_form.h"
#include "app/units_overview.h"

namespace vantrel {

TUnitsWindow::TUnitsWindow(TMainForm& form) : QWidget(&form, Qt::Window), form_(form) {
    setObjectName("Units_Window");
    setWindowTitle("Units");
    Units_Table = new QTableWidget(0, ColumnCount, this);
    Units_Table->setObjectName("Units_Table");
    Units_Table->setHorizontalHeaderLabels(
        {"Model", "Serial", "Custom Name", "Firmware", "Container", "Against Container", "Input Status", "Update"});
    Units_Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Units_Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Units_Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Units_Table->verticalHeader()->setVisible(false);
    Units_Table->horizontalHeader()->setStretchLastSection(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(Units_Table);
    resize(980, 300);
    connect(Units_Table, &QTableWidget::itemSelectionChanged, this, [this] { RowSelected(); });
}

void TUnitsWindow::Refresh() {
    if (form_.Closed() || !form_.usb || !form_.Units) return;
    const TUSB& usb = *form_.usb;
    const UnitSession& units = *form_.session;
    const uint32_t count = std::min<uint32_t>(units.NumDevices, uint32_t(units.DevInfo.size()));
    const std::vector<UnitRow> rows =
        form_.Units->Rows(std::span<const USB_DEVICE_LIST_TYPE>(units.DevInfo.data(), count), usb.Images.get());
    filling_ = true;
    Units_Table->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const UnitRow& u = rows[size_t(r)];
        const QString texts[ColumnCount] = {u.model,     u.serial,   u.custom_name, u.firmware,
                                            u.container, u.standing, u.input,       u.update};
        for (int c = 0; c < ColumnCount; ++c) {
            QTableWidgetItem* item = Units_Table->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                Units_Table->setItem(r, c, item);
            }
            if (item->text() != texts[c]) {
                item->setText(texts[c]);
                item->setToolTip(texts[c]);
            }
        }
    }
    // The main window's selection, shown here (an empty list has none).
    const int selected = form_.DevicesComboBox->currentIndex();
    if (selected >= 0 && selected < int(rows.size())) {
        if (Units_Table->currentRow() != selected) Units_Table->selectRow(selected);
    } else {
        Units_Table->clearSelection();
    }
    filling_ = false;
}

void TUnitsWindow::RowSelected() {
    if (filling_ || form_.Closed() || !form_.usb) return;
    const QList<QTableWidgetItem*> picked = Units_Table->selectedItems();
    if (picked.isEmpty()) return;
    const int row = picked.front()->row();
    // While a command holds the device list (an update among them), the list keeps its unit; the table
    // goes back to it.
    if (form_.session->Busy().CommandRunning() || !form_.DevicesComboBox->isEnabled() || row >= form_.DevicesComboBox->count() ||
        uint32_t(row) >= form_.session->NumDevices) {
        Refresh();
        return;
    }
    if (form_.DevicesComboBox->currentIndex() != row) form_.DevicesComboBox->setCurrentIndex(row);
}

}  // namespace vantrel
