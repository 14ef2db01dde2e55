#include "cli/cli_run.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "app/settings_file.h"
#include "app/unit_layouts.h"
#include "app/unit_update.h"
#include "app/units_overview.h"
#include "app/update_safety.h"
#include "firmware/catalogue.h"
#include "firmware/container_images.h"
#include "firmware/messages.h"
#include "link/tusb.h"
#include "panels/multiviewer/sya_layout_file.h"
#include "panels/multiviewer/sya_layout_flash.h"

namespace vantrel::cli {

namespace {

constexpr int kBlockReadAttempts = 3;
constexpr size_t kReadLinks = 8;  // links reading units' register blocks at the same time
constexpr qint64 kMaxFileSize = 64ll << 20;  // far beyond the largest layouts file (about 2 MiB)
const char* const kRefusedRemedy =
    "install the device rule 60-vantrel.rules (the package does), add the user to the group plugdev "
    "(sudo adduser $USER plugdev, then log in again) and plug the unit in again";

QString SerialOf(const USB_DEVICE_LIST_TYPE& u) { return DeviceListText(u.Serial, 8); }
QString ModelOf(const USB_DEVICE_LIST_TYPE& u) { return DeviceListText(u.Name, 20); }
QString CustomNameOf(const USB_DEVICE_LIST_TYPE& u) { return DeviceListText(u.CustomName, kCustomNameLength); }
const char* BusOf(const USB_DEVICE_LIST_TYPE& u) { return u.QPI_PRESENT ? "four-line" : "two-wire"; }

// ---------------------------------------------------------------------------------------------------
// Output

// Progress on standard error, shared by every unit's link: a bar redrawn in place on a terminal, plain
// lines otherwise (a new status text, and every tenth of a unit's progress).
class ProgressBoard {
  public:
    explicit ProgressBoard(Environment& env) : env_(env) {}

    void Text(const QString& unit, const std::string& text) {
        std::lock_guard lock(mutex_);
        Slot& s = slots_[unit];
        if (text.empty() || text == s.text) return;
        s.text = text;
        if (env_.terminal)
            Draw(false);
        else
            PrintLine(unit + ": " + QString::fromStdString(text));
    }
    void Progress(const QString& unit, float min, float max, float value) {
        std::lock_guard lock(mutex_);
        Slot& s = slots_[unit];
        const int percent = max > min ? int(std::clamp((value - min) * 100.0f / (max - min), 0.0f, 100.0f)) : 0;
        if (percent == s.percent) return;
        s.percent = percent;
        if (env_.terminal) {
            Draw(false);
        } else if (percent / 10 != s.printed_tenth) {
            s.printed_tenth = percent / 10;
            PrintLine(QString("%1: %2 %").arg(unit).arg(percent));
        }
    }
    void Finished(const QString& unit) {
        std::lock_guard lock(mutex_);
        slots_.erase(unit);
        if (env_.terminal) Draw(true);
    }
    // A line of its own (a failure, a unit's result), above the bar.
    void Line(const QString& text) {
        std::lock_guard lock(mutex_);
        PrintLine(text);
    }

  private:
    struct Slot {
        std::string text;
        int percent = -1;
        int printed_tenth = -1;
    };
    void PrintLine(const QString& text) {
        if (env_.terminal && drawn_) std::fputs("\r\033[K", env_.err);
        std::fprintf(env_.err, "%s\n", text.toUtf8().constData());
        drawn_ = false;
        if (env_.terminal) Draw(true);
        std::fflush(env_.err);
    }
    void Draw(bool force) {
        const auto now = std::chrono::steady_clock::now();
        if (!force && now - last_draw_ < std::chrono::milliseconds(100)) return;
        last_draw_ = now;
        QString line;
        for (const auto& [unit, s] : slots_) {
            const int width = 20;
            const int filled = std::max(0, s.percent) * width / 100;
            line += QString("%1 [%2%3] %4%  ")
                        .arg(unit, QString(filled, '#'), QString(width - filled, '-'))
                        .arg(std::max(0, s.percent), 3);
        }
        if (slots_.size() == 1) line += QString::fromStdString(slots_.begin()->second.text);
        std::fprintf(env_.err, "\r\033[K%s", line.left(160).toUtf8().constData());
        std::fflush(env_.err);
        drawn_ = !line.isEmpty();
    }

    Environment& env_;
    std::mutex mutex_;
    std::map<QString, Slot> slots_;
    std::chrono::steady_clock::time_point last_draw_{};
    bool drawn_ = false;
};

// The status and progress of one link, shown on the board under its unit's serial; the link's error
// boxes and the firmware readers' messages are kept to name a failure.
class UnitStatus : public LinkStatus, public MessageSink {
  public:
    UnitStatus(ProgressBoard& board, QString unit) : board_(board), unit_(std::move(unit)) {}
    ~UnitStatus() override { board_.Finished(unit_); }
    void SetUnit(const QString& unit) {
        board_.Finished(unit_);
        unit_ = unit;
    }
    void SetProgressRange(float mn, float mx) override { min_ = mn, max_ = mx; }
    void SetProgressValue(float v) override {
        value_ = v;
        if (visible_) board_.Progress(unit_, min_, max_, value_);
    }
    float ProgressValue() const override { return value_; }
    void SetProgressVisible(bool v) override { visible_ = v; }
    std::string StatusText() const override { return text_; }
    void SetStatusText(const std::string& t) override {
        text_ = t;
        board_.Text(unit_, t);
    }
    void Checkpoint() override {}
    void ErrorMessage(const std::string& t) override { Error(t); }
    void Error(const std::string& t) override { errors.push_back(t); }

    std::vector<std::string> errors;

  private:
    ProgressBoard& board_;
    QString unit_;
    float min_ = 0, max_ = 100, value_ = 0;
    bool visible_ = false;
    std::string text_;
};

// One link to the units, with its own bridge handle: the scan's, or an update job's.
struct Link {
    Link(Environment& env, ProgressBoard& board, const QString& name)
        : status(board, name), usb(status, *env.clock, env.library) {
        usb.Images = std::make_shared<ContainerImages>(env.firmware_directory, &status);
    }
    UnitStatus status;
    TUSB usb;
};

QByteArray Json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Indented); }

bool WriteText(const QString& path, const QByteArray& bytes, QString& error) {
    return WriteAtomically(
        path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())),
        error);
}

// ---------------------------------------------------------------------------------------------------
// The run

class Runner {
  public:
    Runner(const Request& r, Environment& env) : r_(r), env_(env), board_(env) {}

    int Run() {
        try {
            scan_ = std::make_unique<Link>(env_, board_, "units");
            if (!Scan()) return 1;
            switch (r_.command) {
                case Command::List:
                    return List();
                case Command::Show:
                    return Show();
                case Command::Backup:
                    return Backup();
                case Command::Restore:
                    return Restore();
                case Command::Update:
                    return Update();
                case Command::Name:
                    return Name();
                case Command::None:
                    break;
            }
        } catch (const std::exception& e) {
            Fail(QString::fromLocal8Bit(e.what()));
        }
        return 1;
    }

  private:
    TUSB& usb() { return scan_->usb; }
    void Out(const QString& text) {
        std::fprintf(env_.out, "%s\n", text.toUtf8().constData());
        std::fflush(env_.out);
    }
    void OutBytes(const QByteArray& bytes) {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), env_.out);
        std::fflush(env_.out);
    }
    void Fail(const QString& text) { board_.Line("vantrel-cli: " + text); }
    bool Stopped() const { return env_.stop && env_.stop->load(); }

    bool Scan() {
        ScanResult scan;
        if (!usb().USB_Find_Devices(false, scan)) {
            Fail("the driver library could not count the attached units");
            return false;
        }
        // Units the system refuses this user are kept apart: listed with what to do, never worked on.
        refused_ = scan.refused;
        usb().Units().DevInfo.assign(usb().Units().DevInfo.size(), USB_DEVICE_LIST_TYPE{});
        uint32_t n = 0;
        for (uint32_t i = 0; i < scan.count.load() && i < scan.units.size(); ++i) {
            const USB_DEVICE_LIST_TYPE& u = scan.units[i];
            const bool is_refused = std::any_of(refused_.begin(), refused_.end(), [&](const USB_DEVICE_LIST_TYPE& r) {
                return SerialOf(r) == SerialOf(u);
            });
            if (!is_refused) usb().Units().DevInfo[n++] = u;
        }
        usb().Units().NumDevices = n;
        return true;
    }
    std::span<const USB_DEVICE_LIST_TYPE> Units() { return {usb().Units().DevInfo.data(), usb().Units().NumDevices}; }
    std::vector<uint32_t> AllUnits() {
        std::vector<uint32_t> all(usb().Units().NumDevices);
        for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
        return all;
    }
    // A further link with a bridge handle of its own, knowing the units the scan found.
    std::unique_ptr<Link> NewLink(const QString& name) {
        auto link = std::make_unique<Link>(env_, board_, name);
        link->usb.Units().DevInfo = usb().Units().DevInfo;
        link->usb.Units().NumDevices = usb().Units().NumDevices;
        return link;
    }

    // The units the request names: all of them, or the one UNIT names (its serial, its custom name or
    // the start of its serial). Nothing, with the reason said, when UNIT names none or several.
    std::optional<std::vector<uint32_t>> Targets() {
        const std::vector<uint32_t> all = AllUnits();
        if (r_.all) {
            if (!all.empty()) return all;
            Fail("no unit is attached");
            return std::nullopt;
        }
        const auto match = [&](auto&& test) {
            std::vector<uint32_t> m;
            for (uint32_t i : all)
                if (test(usb().Units().DevInfo[i])) m.push_back(i);
            return m;
        };
        std::vector<uint32_t> found = match([&](const USB_DEVICE_LIST_TYPE& u) {
            return SerialOf(u).compare(r_.unit, Qt::CaseInsensitive) == 0;
        });
        if (found.empty())
            found = match([&](const USB_DEVICE_LIST_TYPE& u) { return CustomNameOf(u) == r_.unit; });
        if (found.empty())
            found = match([&](const USB_DEVICE_LIST_TYPE& u) { return SerialOf(u).startsWith(r_.unit, Qt::CaseInsensitive); });
        if (found.size() == 1) return found;
        for (const USB_DEVICE_LIST_TYPE& r : refused_) {
            if (found.empty() && SerialOf(r).startsWith(r_.unit, Qt::CaseInsensitive)) {
                Fail(SerialOf(r) + ": the system does not let this user open it; " + kRefusedRemedy);
                return std::nullopt;
            }
        }
        if (found.empty()) {
            Fail("no unit is named '" + r_.unit + "' (by serial, custom name or the start of a serial)" +
                 (all.empty() ? QString("; no unit is attached") : QString("; 'vantrel-cli list' shows them")));
            return std::nullopt;
        }
        QStringList names;
        for (uint32_t i : found) {
            const QString custom = CustomNameOf(usb().Units().DevInfo[i]);
            names << SerialOf(usb().Units().DevInfo[i]) + (custom.isEmpty() ? QString() : " (\"" + custom + "\")");
        }
        Fail("'" + r_.unit + "' names " + QString::number(found.size()) + " units: " + names.join(", ") +
             "; give a whole serial");
        return std::nullopt;
    }

    // Reads the register block of every unit in `which` into the overview (three tries each, as the
    // backups do), so that its rows say what each unit runs and sees. Units behind separate bridges are
    // read at the same time, each through a link of its own: most of a read is the bridge's opening.
    void ReadBlocks(TUnitsOverview& overview, const std::vector<uint32_t>& which) {
        std::vector<std::array<uint8_t, kRegisterBlockSize>> blocks(which.size());
        std::vector<uint8_t> results(which.size(), READ_FAILED);
        std::atomic<size_t> next{0};
        const auto work = [&](TUSB& link) {
            for (size_t k; (k = next.fetch_add(1)) < which.size();) {
                for (int attempt = 0; attempt < kBlockReadAttempts && results[k] != READ_DONE; ++attempt) {
                    try {
                        results[k] = link.FPGA_READ_BYTES(which[k], blocks[k].data(), 0, kRegisterBlockSize, true);
                    } catch (const std::exception&) {
                        results[k] = READ_FAILED;
                    }
                }
            }
        };
        std::vector<std::thread> threads;
        for (size_t t = 1; t < std::min<size_t>(kReadLinks, which.size()); ++t) {
            threads.emplace_back([&work, link = NewLink("units")] { work(link->usb); });
        }
        work(usb());
        for (std::thread& t : threads) t.join();
        for (size_t k = 0; k < which.size(); ++k) {
            if (results[k] == READ_DONE && !(blocks[k][0] == 'G' && blocks[k][1] == 'W')) results[k] = READ_NO_SIGNATURE;
            overview.BlockRead(usb().Units().DevInfo[which[k]], blocks[k], results[k]);
        }
    }

    QJsonObject UnitJson(const USB_DEVICE_LIST_TYPE& u, const UnitRow& row) {
        return {{"serial", row.serial},
                {"code", SerialOf(u).left(3)},
                {"model", row.model},
                {"custom_name", row.custom_name},
                {"bus", BusOf(u)},
                {"firmware", row.firmware},
                {"container", row.container},
                {"standing", row.standing},
                {"container_newer", row.standing == "older"}};
    }

    // The container's versions come from the catalogue built into the program; when the container
    // itself is not there, an update could not use them, and that is said.
    void NoteMissingContainer() {
        const std::string path = ContainerImages(env_.firmware_directory).ContainerPath();
        if (!QFileInfo::exists(QString::fromStdString(path)))
            Fail("note: no firmware container at " + QString::fromStdString(path) +
                 "; the container versions shown are the catalogue's, and an update would fail");
    }

    int List() {
        NoteMissingContainer();
        TUnitsOverview overview;
        ReadBlocks(overview, AllUnits());
        const std::vector<UnitRow> rows = overview.Rows(Units(), usb().Images.get());
        QJsonArray units, refused;
        QStringList lines;
        for (size_t i = 0; i < rows.size(); ++i) {
            const UnitRow& row = rows[i];
            units.append(UnitJson(usb().Units().DevInfo[i], row));
            lines << QString("%1  %2  %3  %4  firmware %5 (container %6%7)")
                         .arg(row.serial, -8)
                         .arg(row.model, -20)
                         .arg(row.custom_name.isEmpty() ? QString("-") : "\"" + row.custom_name + "\"", -18)
                         .arg(BusOf(usb().Units().DevInfo[i]), -9)
                         .arg(row.firmware, row.container,
                              row.standing == "older" ? QString(", newer there") : QString());
        }
        for (const USB_DEVICE_LIST_TYPE& u : refused_) {
            refused.append(QJsonObject{{"serial", SerialOf(u)},
                                       {"model", ModelOf(u)},
                                       {"reason", "the system does not let this user open it"},
                                       {"remedy", kRefusedRemedy}});
            lines << QString("%1  %2  REFUSED: the system does not let this user open it; %3")
                         .arg(SerialOf(u), -8)
                         .arg(ModelOf(u), -20)
                         .arg(kRefusedRemedy);
        }
        if (r_.json)
            OutBytes(Json(QJsonObject{{"units", units}, {"refused", refused}}));
        else if (lines.isEmpty())
            Out("no unit is attached");
        else
            Out(lines.join('\n'));
        return 0;
    }

    int Show() {
        const std::optional<std::vector<uint32_t>> targets = Targets();
        if (!targets) return 1;
        const uint32_t i = targets->front();
        NoteMissingContainer();
        TUnitsOverview overview;
        ReadBlocks(overview, *targets);
        const UnitRow row = overview.Rows(Units(), usb().Images.get())[i];
        if (r_.json) {
            QJsonObject o = UnitJson(usb().Units().DevInfo[i], row);
            o.insert("inputs", row.input);
            OutBytes(Json(o));
        } else {
            Out(QStringList{"Serial:       " + row.serial, "Model:        " + row.model,
                            "Custom name:  " + row.custom_name,
                            "Bus:          " + QString(BusOf(usb().Units().DevInfo[i])),
                            "Firmware:     " + row.firmware + " (container " + row.container +
                                (row.standing.isEmpty() ? QString() : ", " + row.standing) + ")",
                            "Inputs:       " + row.input}
                    .join('\n'));
        }
        return 0;
    }

    int Backup() {
        const std::optional<std::vector<uint32_t>> targets = Targets();
        if (!targets) return 1;
        const QString dir = r_.path;
        if (!QDir().mkpath(dir)) {
            Fail("the folder " + dir + " cannot be created");
            return 1;
        }
        const QDateTime when = QDateTime::currentDateTime();
        QJsonArray entries;
        int failures = 0;
        for (uint32_t i : *targets) {
            if (Stopped()) {
                Fail("stopped: the other units were not saved");
                ++failures;
                break;
            }
            const USB_DEVICE_LIST_TYPE& u = usb().Units().DevInfo[i];
            const QString serial = SerialOf(u);
            scan_->status.SetUnit(serial);
            const std::optional<FirmwareVersionNumber> version = RunningFirmware(usb(), i);
            const BackupScope scope{true, SyaUnitLayoutsOf(std::string_view(u.Serial, strnlen(u.Serial, 8))).has_value()};
            const BackupResult backup = BackUpUnit(usb(), i, dir, when, scope, BackupNaming::BySerial);
            QJsonObject e{{"serial", serial},
                          {"model", ModelOf(u)},
                          {"custom_name", CustomNameOf(u)},
                          {"firmware", version ? version->Text() : QString("no firmware version")}};
            QJsonObject files;
            if (!backup.files.settings.isEmpty()) files.insert("settings", QFileInfo(backup.files.settings).fileName());
            if (!backup.files.layouts.isEmpty()) files.insert("layouts", QFileInfo(backup.files.layouts).fileName());
            e.insert("files", files);
            if (!backup.ok) {
                ++failures;
                e.insert("error", backup.error);
                Fail(serial + ": not saved: " + backup.error);
            } else {
                Out(serial + ": " + backup.files.Names().join(", "));
            }
            entries.append(e);
        }
        QString error;
        const QJsonObject index{{"saved", when.toString(Qt::ISODate)}, {"units", entries}};
        if (!WriteText(QDir(dir).filePath("index.json"), Json(index), error)) {
            Fail("index.json could not be written: " + error);
            return 1;
        }
        return failures == 0 ? 0 : 1;
    }

    int Restore() {
        const std::optional<std::vector<uint32_t>> targets = Targets();
        if (!targets) return 1;
        const uint32_t i = targets->front();
        const USB_DEVICE_LIST_TYPE& u = usb().Units().DevInfo[i];
        const QString serial = SerialOf(u);
        scan_->status.SetUnit(serial);
        QFile file(r_.path);
        if (!file.open(QIODevice::ReadOnly)) {
            Fail(r_.path + ": COULD NOT OPEN FILE!");
            return 1;
        }
        if (file.size() > kMaxFileSize) {
            Fail(r_.path + ": the file is too large for a settings or layouts file; nothing was written");
            return 1;
        }
        const QByteArray bytes = file.readAll();
        file.close();
        const bool settings = r_.path.endsWith(".kds", Qt::CaseInsensitive) ||
                              (!r_.path.endsWith(".mvl", Qt::CaseInsensitive) && bytes.startsWith("KDUQDX"));
        const auto refuse = [&](const QString& why) {
            Fail(serial + ": " + why + " (" + r_.path + "); nothing was written");
            return 1;
        };
        if (settings) {
            const std::optional<SettingsHeader> header = SettingsHeaderForSerial(u.Serial);
            if (!header) return refuse("Uknown Device?");
            const ParsedSettings parsed =
                ParseSettingsFile(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), *header);
            if (parsed.error == SettingsFileError::Short) return refuse("COULD NOT READ SETTINGS!");
            if (parsed.error == SettingsFileError::HeaderDiffers) return refuse("FILE IS NOT COMPATIABLE WITH DEVICE!");
            const SettingsBlock safe = BlockForUnit(parsed.block, *FindDeviceRowForSerial(u.Serial));
            scan_->status.SetStatusText("Loading settings into " + serial.toStdString());
            if (!usb().FPGA_WRITE_BYTES(i, safe.data() + kSettingsWriteAddress, kSettingsWriteAddress,
                                        kSettingsWriteCount)) {
                Fail(serial + ": PROGRAMMING OF DEVICE FAILED!");
                return 1;
            }
            Out(QString("Settings from %1 loaded into %2").arg(r_.path, serial));
            return 0;
        }
        const std::optional<SyaUnitLayouts> unit = SyaUnitLayoutsOf(std::string_view(u.Serial, strnlen(u.Serial, 8)));
        if (!unit) return refuse("THE SELECTED DEVICE HAS NO LAYOUTS!");
        const SyaLayoutFileResult parsed =
            ParseLayoutFile(std::string_view(bytes.constData(), size_t(bytes.size())), unit->num_windows);
        if (!parsed.ok) return refuse(QString::fromStdString(parsed.error));
        const bool other_unit = parsed.windows_named > unit->num_windows ||
                                (parsed.complete && parsed.windows_named != unit->num_windows);
        if (other_unit && !r_.yes)
            return refuse(LayoutFileWindowsQuestion(parsed.windows_named, unit->num_windows) +
                          " (--yes loads them)");
        const bool sd43 = RomDefaults{}.sd43;
        const bool written =
            SYA_UpdateLayoutArea(usb(), i, unit->num_windows, unit->juc, unit->sector_4k, unit->sector_256k,
                                 [&](std::span<uint8_t> area) {
                                     SYA_ApplyLayoutSections(parsed.sections, area, unit->num_windows, sd43);
                                     return true;
                                 });
        if (!written) {
            Fail(serial + ": PROGRAMMING OF FLASH FAILED!");
            return 1;
        }
        Out(QString("Layouts from %1 written to %2").arg(r_.path, serial));
        return 0;
    }

    int Name() {
        if (r_.text.size() > int(kCustomNameLength)) {
            Fail(QString("a custom name has at most %1 characters; '%2' has %3").arg(kCustomNameLength).arg(r_.text).arg(r_.text.size()));
            return 2;
        }
        for (const QChar c : r_.text) {
            if (c.unicode() < 0x20 || c.unicode() > 0xFF) {
                Fail(QString("a custom name takes characters from U+0020 to U+00FF only; '%1' holds U+%2")
                         .arg(r_.text)
                         .arg(c.unicode(), 4, 16, QChar('0')));
                return 2;
            }
        }
        const std::optional<std::vector<uint32_t>> targets = Targets();
        if (!targets) return 1;
        USB_DEVICE_LIST_TYPE& u = usb().Units().DevInfo[targets->front()];
        char name[kCustomNameLength + 1] = {};
        const QByteArray latin1 = r_.text.toLatin1();
        std::memcpy(name, latin1.constData(), size_t(latin1.size()));
        const QString serial = SerialOf(u);
        char back[kCustomNameLength + 1] = {};
        if (!usb().USB_Write_CustomName(u.Serial, name) || !usb().USB_Read_CustomName(u.Serial, back) ||
            std::memcmp(back, name, sizeof name) != 0) {
            Fail(serial + ": the custom name could not be stored");
            return 1;
        }
        std::memcpy(u.CustomName, name, sizeof name);
        Out(serial + ": custom name \"" + r_.text + "\"");
        return 0;
    }

    // --- update ---

    struct UpdateEntry {
        uint32_t index = 0;
        QString serial, model;
        std::optional<FirmwareVersionNumber> before, after;
        QString action;  // "updated", "skipped", "failed"
        QString note;    // why skipped
        QString error;
        QString verify = "off";
        QStringList backup;
        double seconds = 0;
    };

    static QString StepText(UpdateStep step, bool verify) {
        switch (step) {
            case UpdateStep::Mcu:
                return "programming the MCU failed (PROGRAMMING OF MCU FAILED!)";
            case UpdateStep::Flash:
                return QString("programming the FPGA image") + (verify ? " or its verify" : "") +
                       " failed (PROGRAMMING OF FLASH FAILED!)";
            case UpdateStep::Rom:
                return "writing the ROM images failed (PROGRAMMING OF FLASH FAILED!)";
            case UpdateStep::Release:
                return "releasing the unit after programming failed (PROGRAMMING OF FLASH FAILED!)";
            case UpdateStep::Start:
                return "the unit did not start after programming";
        }
        return {};
    }

    void UpdateOne(Link& link, UpdateEntry& e) {
        TUSB& usb = link.usb;
        const auto started = std::chrono::steady_clock::now();
        const auto finish = [&] {
            e.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        };
        const auto fail = [&](const QString& why) {
            e.action = "failed";
            e.error = why;
            for (const std::string& m : link.status.errors) e.error += "; " + QString::fromStdString(m);
            finish();
        };
        uint8_t answer = VERSION_READ_FAILED;
        uint32_t unit_num = 0;
        e.before = RunningFirmware(usb, e.index, &answer, &unit_num);
        if (answer == VERSION_READ_FAILED || answer == VERSION_OTHER_UNIT)
            return fail("the unit did not answer (is it still attached?)");
        const USB_DEVICE_LIST_TYPE& u = usb.Units().DevInfo[e.index];
        const std::optional<UnitFirmware> firmware =
            usb.Images->FirmwareOf(std::string_view(u.Serial, strnlen(u.Serial, 8)));
        if (!firmware) return fail("the catalogue has no firmware for this type");
        const FirmwareVersionNumber container{firmware->major, firmware->minor};
        const VersionStanding standing =
            CompareFirmware(answer, e.before.value_or(FirmwareVersionNumber{}), container);
        if (standing == VersionStanding::Same || standing == VersionStanding::Newer) {
            const QString why = standing == VersionStanding::Same
                                    ? "already runs " + container.Text() + ", the container's version"
                                    : "runs " + e.before->Text() + ", newer than the container's " + container.Text() +
                                          ": the update would be a downgrade";
            if (r_.only_outdated) {
                e.action = "skipped";
                e.note = why;
                return finish();
            }
            // As the window asks: before a downgrade, and before writing one unit's own version again
            // (--all without --only-outdated is "update all devices", current ones included).
            if (!r_.yes && (standing == VersionStanding::Newer || !r_.all)) return fail(why + "; --yes writes it");
        }
        // Nothing is erased while an image the update needs is missing.
        if (const std::optional<std::string> missing = usb.Images->MissingImages(*firmware, false))
            return fail(QString::fromStdString(*missing) + "; nothing was written");
        link.status.SetStatusText("Saving the settings of " + e.serial.toStdString());
        const BackupResult backup =
            BackUpUnit(usb, e.index, env_.backup_folder, QDateTime::currentDateTime(), BackupScopeOf(u.Serial, standing));
        if (!backup.ok) return fail("the backup could not be written: " + backup.error + "; nothing was written");
        e.backup = backup.files.Names();
        for (QString& f : e.backup) f = QDir(env_.backup_folder).filePath(f);
        link.status.errors.clear();
        const UnitUpdateResult result = UpdateUnitFirmware(
            usb, e.index, unit_num, {false, r_.verify},
            [&] { return WriteRomImages(usb, e.index, unit_num, RomDefaults{}, link.status); });
        // The verify is part of the FPGA image's step: passed once a later step is reached.
        if (r_.verify)
            e.verify = !result.failed || *result.failed > UpdateStep::Flash ? "passed"
                       : *result.failed == UpdateStep::Flash             ? "not passed"
                                                                          : "not reached";
        if (result.failed) return fail(StepText(*result.failed, r_.verify));
        e.after = result.version;
        if (!e.after) return fail("the unit started but did not report its firmware version");
        e.action = "updated";
        finish();
    }

    int Update() {
        const std::optional<std::vector<uint32_t>> targets = Targets();
        if (!targets) return 1;
        const auto started = std::chrono::steady_clock::now();
        std::vector<UpdateEntry> entries;
        for (uint32_t i : *targets) {
            UpdateEntry e;
            e.index = i;
            e.serial = SerialOf(usb().Units().DevInfo[i]);
            e.model = ModelOf(usb().Units().DevInfo[i]);
            entries.push_back(e);
        }
        std::atomic<size_t> next{0};
        const auto job = [&] {
            std::unique_ptr<Link> link;
            for (size_t k; (k = next.fetch_add(1)) < entries.size();) {
                UpdateEntry& e = entries[k];
                // Every job opens its units through a link of its own.
                if (!link)
                    link = NewLink(e.serial);
                else
                    link->status.SetUnit(e.serial);
                link->status.errors.clear();
                if (Stopped()) {
                    e.action = "skipped";
                    e.note = "not started: the run was stopped";
                    board_.Line(ResultLine(e));
                    continue;
                }
                try {
                    UpdateOne(*link, e);
                } catch (const std::exception& ex) {
                    e.action = "failed";
                    e.error = QString::fromLocal8Bit(ex.what());
                }
                board_.Finished(e.serial);
                board_.Line(ResultLine(e));
            }
        };
        const size_t n = std::min<size_t>(size_t(r_.jobs), entries.size());
        std::vector<std::thread> threads;
        for (size_t t = 1; t < n; ++t) threads.emplace_back(job);
        job();
        for (std::thread& t : threads) t.join();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

        int failed = 0, updated = 0, skipped = 0;
        QJsonArray units;
        for (const UpdateEntry& e : entries) {
            failed += e.action == "failed";
            updated += e.action == "updated";
            skipped += e.action == "skipped";
            QJsonObject o{{"serial", e.serial},
                          {"model", e.model},
                          {"result", e.action},
                          {"before", e.before ? QJsonValue(e.before->Text()) : QJsonValue()},
                          {"after", e.after ? QJsonValue(e.after->Text()) : QJsonValue()},
                          {"verify", e.verify},
                          {"seconds", std::round(e.seconds * 100) / 100},
                          {"error", e.error.isEmpty() ? QJsonValue() : QJsonValue(e.error)},
                          {"backup", QJsonArray::fromStringList(e.backup)}};
            if (!e.note.isEmpty()) o.insert("note", e.note);
            units.append(o);
            Out(ResultLine(e));
        }
        Out(QString("%1 updated, %2 skipped, %3 failed in %4 s").arg(updated).arg(skipped).arg(failed).arg(seconds, 0, 'f', 1) +
            (Stopped() ? QString("; stopped before the other units") : QString()));
        if (!r_.report.isEmpty()) {
            const QJsonObject report{{"jobs", r_.jobs},
                                     {"stopped", Stopped()},
                                     {"seconds", std::round(seconds * 100) / 100},
                                     {"updated", updated},
                                     {"skipped", skipped},
                                     {"failed", failed},
                                     {"units", units}};
            QString error;
            if (!WriteText(r_.report, Json(report), error)) {
                Fail("the report " + r_.report + " could not be written: " + error);
                return 1;
            }
        }
        return failed == 0 && !Stopped() ? 0 : 1;
    }

    static QString ResultLine(const UpdateEntry& e) {
        const QString before = e.before ? e.before->Text() : QString("no firmware version");
        if (e.action == "updated")
            return QString("%1: %2 -> %3 (%4 s%5)")
                .arg(e.serial, before, e.after->Text())
                .arg(e.seconds, 0, 'f', 1)
                .arg(e.verify == "passed" ? QString(", verified") : QString());
        if (e.action == "skipped") return e.serial + ": skipped, " + e.note;
        return e.serial + ": FAILED (was " + before + "): " + e.error;
    }

    const Request& r_;
    Environment& env_;
    ProgressBoard board_;
    std::unique_ptr<Link> scan_;
    std::vector<USB_DEVICE_LIST_TYPE> refused_;  // listed by the driver, refused this user by the system
};

}  // namespace

int Run(const Request& request, Environment& env) {
    Runner runner(request, env);
    return runner.Run();
}

}  // namespace vantrel::cli
