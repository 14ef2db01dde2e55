#include "app/units_overview.h"

#include <QStringList>
#include <cstring>

#include "firmware/device_table.h"
#include "link/image_source.h"
#include "panels/converter/zna_format.h"
#include "panels/extended/yra_format.h"
#include "panels/extended/yra_items.h"
#include "panels/multiviewer/sya_format.h"

namespace vantrel {

namespace {

const char* const kNotReadYet = "not read yet";

QString Q(const std::string& s) {
    return QString::fromStdString(s).trimmed();
}

std::string SerialKey(const USB_DEVICE_LIST_TYPE& unit) {
    return std::string(unit.Serial, strnlen(unit.Serial, sizeof unit.Serial));
}

const char* StandingWord(VersionStanding s) {
    switch (s) {
        case VersionStanding::Older:
            return "older";
        case VersionStanding::Same:
            return "same";
        case VersionStanding::Newer:
            return "newer";
        case VersionStanding::NoSignature:
            return "no signature";
    }
    return "";
}

}  // namespace

QString DeviceListText(const char* field, size_t size) {
    return QString::fromLatin1(field, int(strnlen(field, size)));
}

std::optional<QString> InputStatusText(std::string_view code, std::span<const uint8_t, kRegisterBlockSize> reg) {
    const DeviceRow* row = FindDevice(code);
    if (!row) return std::nullopt;
    switch (row->family) {
        case PanelFamily::Converter:
            return "SDI: " + Q(zna::CalcFormatString(reg[16], reg[17])) +
                   ", HDMI: " + Q(zna::CalcFormatString(reg[18], reg[19]));
        case PanelFamily::Extended: {
            const bool pq_3g = (yra::VariantBitsOf(row->unit_version) & yra::kBitPQ_3G) != 0;
            const yra::StatusLayout layout = yra::LayoutOf(pq_3g);
            const yra::InputFormat sdi =
                yra::DecodeInputFormat(reg[yra::kSdiStatusAddress], reg[yra::kSdiStatusAddress + 1], layout);
            const yra::InputFormat hdmi =
                yra::DecodeInputFormat(reg[yra::kHdmiStatusAddress], reg[yra::kHdmiStatusAddress + 1], layout);
            QString text = "SDI: " + Q(sdi.text) + ", HDMI: " + Q(hdmi.text);
            if (!pq_3g) {
                const std::string type = yra::HdmiInputTypeText(hdmi.locked, reg[yra::kHdmiInputTypeAddress]);
                if (!type.empty()) text += " " + Q(type);
                const yra::InputFormat genlock = yra::DecodeInputFormat(
                    reg[yra::kGenlockStatusAddress], reg[yra::kGenlockStatusAddress + 1], layout);
                text += ", Genlock: " + Q(genlock.text);
            }
            return text;
        }
        case PanelFamily::Multiviewer: {
            // The locked inputs by number; the others counted.
            QStringList locked;
            int unlocked = 0;
            for (int n = 1; n <= row->mv.windows; ++n) {
                const uint16_t a = sya::InputStatusAddress(n);
                const uint8_t b = reg[a + 1];
                if ((b & 0x04) == 0) {
                    ++unlocked;
                    continue;
                }
                locked << QString("%1: %2").arg(n).arg(Q(sya::CalcFormatString(reg[a], b)));
            }
            if (locked.isEmpty()) return QString("all %1 inputs Unlocked").arg(row->mv.windows);
            QString text = locked.join(", ");
            if (unlocked > 0) text += QString("; %1 of %2 Unlocked").arg(unlocked).arg(row->mv.windows);
            return text;
        }
        case PanelFamily::None:
            break;
    }
    return std::nullopt;
}

void TUnitsOverview::BlockRead(const USB_DEVICE_LIST_TYPE& unit, std::span<const uint8_t, kRegisterBlockSize> block,
                               uint8_t read_result) {
    if (read_result != READ_DONE && read_result != READ_NO_SIGNATURE) return;
    const std::string serial = SerialKey(unit);
    if (serial.empty()) return;
    Known& k = known_[serial];
    std::copy(block.begin(), block.end(), k.block.begin());
    k.have_block = true;
    k.no_signature = !(block[0] == 'G' && block[1] == 'W');
    if (k.no_signature)
        k.version.reset();
    else
        k.version = FirmwareVersionNumber{uint16_t(block[2] << 8 | block[3]), uint16_t(block[4] << 8 | block[5])};
}

void TUnitsOverview::UpdateProgress(const UpdateAccount& account, const QString& serial, const QString& step,
                                    bool running) {
    // A new run starts with a clean slate of words.
    if (!run_open_) update_.clear();
    run_open_ = running;
    for (const UpdateAccount::Entry& e : account.Entries()) {
        Known& k = known_[e.serial.toStdString()];
        QString& words = update_[e.serial];
        if (running) {
            // The version pass has just read every unit: what they run before anything is written.
            if (words.isEmpty()) {
                k.version = e.before;
                k.no_signature = !k.version.has_value();
            }
            if (!e.failure.isEmpty())
                words = "FAILED at " + e.failure;
            else if (!e.updated)
                words = "not updated";
            else if (e.serial == serial)
                words = step.isEmpty() ? QString("waiting") : step;
            else if (words.isEmpty())
                words = "waiting";
            continue;
        }
        if (!e.failure.isEmpty()) {
            words = QString("FAILED at %1 (was %2)").arg(e.failure, e.BeforeText());
            k.version.reset();  // what it runs now is not known until it is read again
            k.no_signature = false;
        } else if (e.updated && e.Finished()) {
            words = e.BeforeText() + " -> " + e.AfterText();
            k.version = e.after;
            k.no_signature = false;
        } else {
            // Not marked, or marked but the update stopped before it: it runs what it ran before.
            words = e.updated ? QString("not updated (the update stopped before it)") : QString("not updated");
            k.version = e.before;
            k.no_signature = !k.version.has_value();
        }
    }
}

std::vector<UnitRow> TUnitsOverview::Rows(std::span<const USB_DEVICE_LIST_TYPE> units, ImageSource* images) const {
    std::vector<UnitRow> rows;
    rows.reserve(units.size());
    for (const USB_DEVICE_LIST_TYPE& unit : units) {
        UnitRow r;
        r.model = DeviceListText(unit.Name, 20);
        r.serial = DeviceListText(unit.Serial, 8);
        r.custom_name = unit.CustomName[0] != 0 ? DeviceListText(unit.CustomName, kCustomNameLength) : QString();
        const std::string key = SerialKey(unit);
        const std::string_view code(unit.Serial, strnlen(unit.Serial, 3));

        std::optional<FirmwareVersionNumber> container;
        if (images) {
            if (const std::optional<UnitFirmware> fw = images->FirmwareOf(key)) container = {{fw->major, fw->minor}};
        } else if (const DeviceRow* row = FindDevice(code)) {
            const FIRMWARE_TYPE& fw = FirmwareOf(*row);
            container = {{uint16_t(fw.fw_major), uint16_t(fw.fw_minor)}};
        }
        r.container = container ? container->Text() : QString("not in the catalogue");

        const auto k = known_.find(key);
        const Known* known = k != known_.end() ? &k->second : nullptr;
        if (known && known->no_signature) {
            r.firmware = "no signature";
            r.standing = StandingWord(VersionStanding::NoSignature);
        } else if (known && known->version) {
            r.firmware = known->version->Text();
            if (container)
                r.standing = StandingWord(CompareFirmware(VERSION_DIFFERS, *known->version, *container));
        } else {
            r.firmware = kNotReadYet;
        }

        if (!known || !known->have_block) {
            r.input = kNotReadYet;
        } else if (known->no_signature) {
            r.input = "not known (no signature)";
        } else if (!known->version || !container || known->version->major != container->major ||
                   known->version->minor != container->minor) {
            // The panels decode the status of a unit on its type's firmware only: another version may
            // lay its register block out otherwise.
            r.input = "not decoded: the firmware is not the container's";
        } else {
            r.input = InputStatusText(code, known->block).value_or(QString("no panel for this type"));
        }
        if (const auto u = update_.find(r.serial); u != update_.end()) r.update = u->second;
        rows.push_back(r);
    }
    return rows;
}

}  // namespace vantrel
