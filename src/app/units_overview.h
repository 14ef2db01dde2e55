// The overview of every listed unit behind the Units window: per unit its model, serial and custom name,
// the firmware version it runs against the one the container holds, its input status in words, and,
// while "Update All Devices" runs and after it, how far its update came.
//
// No widget here. The polling reads only the selected unit's register block, so the overview keeps the
// last block read of every unit it has seen (by serial) and the versions an update's account names; a
// unit of which nothing has been read yet says so. The input status comes from the family's own format
// decoders, the ones the panels show.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/update_safety.h"
#include "link/tusb.h"

namespace vantrel {

class ImageSource;

struct UnitRow {
    QString model;
    QString serial;
    QString custom_name;
    QString firmware;   // "1.0", "no signature" or "not read yet"
    QString container;  // the container's version for the unit's type, or "not in the catalogue"
    QString standing;   // "older", "same", "newer", "no signature" or "" while unknown
    QString input;      // the input status in words, or why it is not known
    QString update;     // the unit's part in the running or last "Update All Devices"; "" without one
};

// A text field of the device list (serial, model name, custom name): its bytes up to the first zero or
// `size`, one character each.
QString DeviceListText(const char* field, size_t size);

// The words for an input status block of a unit with device code `code` (a serial's first three
// characters), decoded as the family's panel decodes it; nullopt for a code no panel shows.
std::optional<QString> InputStatusText(std::string_view code, std::span<const uint8_t, kRegisterBlockSize> block);

class TUnitsOverview {
  public:
    // The polling handed over the register block of `unit` with the worker's read result (0: read with
    // its signature, 3: read without; any other: not read, nothing is kept).
    void BlockRead(const USB_DEVICE_LIST_TYPE& unit, std::span<const uint8_t, kRegisterBlockSize> block,
                   uint8_t read_result);

    // "Update All Devices" reports its account so far; `serial` is the unit it is at and `step` what it
    // does there ("" for neither, e.g. at the end). `running` is false once the command has ended.
    void UpdateProgress(const UpdateAccount& account, const QString& serial, const QString& step, bool running);

    // One row per listed unit, in the list's order. `images`: where the container's versions come from
    // (nullptr: the catalogue's).
    std::vector<UnitRow> Rows(std::span<const USB_DEVICE_LIST_TYPE> units, ImageSource* images) const;

  private:
    struct Known {
        std::optional<FirmwareVersionNumber> version;  // from the last block read or the update
        bool no_signature = false;
        bool have_block = false;
        std::array<uint8_t, kRegisterBlockSize> block{};
    };
    std::map<std::string, Known> known_;
    std::map<QString, QString> update_;  // serial -> the update's words for it
    bool run_open_ = false;              // an update is reporting
};

}  // namespace vantrel
