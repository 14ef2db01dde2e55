// The Units window (View > Units): one row per listed unit with its model, serial, custom name, the
// firmware it runs against the container's, its input status in words and, during and after "Update All
// Devices", how far its update came. Selecting a row selects the unit in the main window's device list.
// Not modal: it follows the polling and the update while the main window is used.
#pragma once

#include <QTableWidget>
#include <QWidget>

namespace vantrel {

class TMainForm;

class TUnitsWindow : public QWidget {
    Q_OBJECT
  public:
    // The columns, in order.
    enum Column { ColModel, ColSerial, ColCustomName, ColFirmware, ColContainer, ColStanding, ColInput, ColUpdate,
                  ColumnCount };

    explicit TUnitsWindow(TMainForm& form);

    // Rebuilds the rows from the main window's device list and its units overview, and selects the row of
    // the unit selected there.
    void Refresh();

    QTableWidget* Units_Table = nullptr;

  private:
    // A row picked by the user: the same unit selected in the main window.
    void RowSelected();

    TMainForm& form_;
    bool filling_ = false;
};

}  // namespace vantrel
