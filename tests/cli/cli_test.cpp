// The command line end to end on bench units: each command's arguments, what it prints, its exit code
// and what it wrote (to the units and to files). The JSON it prints or writes is parsed and checked.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../app/commands_fixture.h"
#include "../common/temp_dir.h"
#include "app/settings_file.h"
#include "cli/cli_args.h"
#include "cli/cli_run.h"
#include "emulator/bench.h"
#include "emulator/in_process.h"
#include "emulator/parts/serial_flash.h"
#include "firmware/catalogue.h"
#include "link/clock.h"
#include "panels/multiviewer/sya_layout_file.h"

namespace vantrel {
namespace {

using cli::Command;
using cli::ParseArguments;
using cli::ParseResult;

// ---------------------------------------------------------------------------------------------------
// Arguments

TEST(CliArguments, EachCommandTakesItsOwnArgumentsAndABadLineIsRefused) {
    struct Case {
        QStringList args;
        ParseResult::Action action;
        const char* says;  // in the help or error text ("" for a run)
    };
    const Case cases[] = {
        {{"list", "--json"}, ParseResult::Action::Run, ""},
        {{"--demo", "show", "KJB"}, ParseResult::Action::Run, ""},
        {{"backup", "--all", "/tmp/x"}, ParseResult::Action::Run, ""},
        {{"update", "--all", "--jobs", "8", "--report", "r.json", "--verify", "--only-outdated"},
         ParseResult::Action::Run, ""},
        {{"name", "KJB20001", "Rack 3"}, ParseResult::Action::Run, ""},
        {{"restore", "KJB20001", "a.kds", "--yes"}, ParseResult::Action::Run, ""},
        {{"--version"}, ParseResult::Action::Version, ""},
        {{"--help"}, ParseResult::Action::Help, "Commands:"},
        {{"help", "update"}, ParseResult::Action::Help, "--only-outdated"},
        {{"backup", "--help"}, ParseResult::Action::Help, "index.json"},
        {{}, ParseResult::Action::Error, "no command given"},
        {{"frobnicate"}, ParseResult::Action::Error, "unknown command 'frobnicate'"},
        {{"list", "--yes"}, ParseResult::Action::Error, "unknown option '--yes' for list"},
        {{"show"}, ParseResult::Action::Error, "which unit?"},
        {{"show", "A", "B"}, ParseResult::Action::Error, "too many arguments: 'B'"},
        {{"backup", "--all"}, ParseResult::Action::Error, "an argument is missing"},
        {{"update"}, ParseResult::Action::Error, "give UNIT or --all"},
        {{"update", "--all", "--jobs", "0"}, ParseResult::Action::Error, "--jobs takes a number from 1 to 16"},
        {{"update", "--all", "--jobs", "17"}, ParseResult::Action::Error, "--jobs takes a number from 1 to 16"},
        {{"update", "--all", "--jobs"}, ParseResult::Action::Error, "--jobs takes a number"},
        {{"update", "--all", "--report"}, ParseResult::Action::Error, "--report takes a file name"},
        {{"name", "KJB20001"}, ParseResult::Action::Error, "an argument is missing"},
        {{"restore", "", "f.kds"}, ParseResult::Action::Error, "UNIT is empty"},
        {{"restore", "ZNA", ""}, ParseResult::Action::Error, "FILE is empty"},
        {{"backup", "--all", ""}, ParseResult::Action::Error, "DIR is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ParseResult r = ParseArguments(c.args);
        EXPECT_EQ(r.action, c.action) << r.text.toStdString();
        EXPECT_TRUE(r.text.contains(QString::fromUtf8(c.says))) << r.text.toStdString();
        // Every refusal ends with the usage line of what was asked.
        if (c.action == ParseResult::Action::Error) {
            EXPECT_TRUE(r.text.contains("usage: vantrel-cli")) << r.text.toStdString();
        }
    }
    // What a run is given.
    const cli::Request u = ParseArguments({"update", "--all", "--jobs", "8", "--report", "r.json", "--yes"}).request;
    EXPECT_EQ(u.command, Command::Update);
    EXPECT_TRUE(u.all && u.yes && !u.verify && !u.only_outdated);
    EXPECT_EQ(u.jobs, 8);
    EXPECT_EQ(u.report, "r.json");
    const cli::Request n = ParseArguments({"name", "KJB20001", "--", "-dash name"}).request;
    EXPECT_EQ(n.unit, "KJB20001");
    EXPECT_EQ(n.text, "-dash name");
    const cli::Request b = ParseArguments({"backup", "SYA", "dir"}).request;
    EXPECT_EQ(b.unit, "SYA");
    EXPECT_EQ(b.path, "dir");
    EXPECT_FALSE(b.all);
}

// ---------------------------------------------------------------------------------------------------
// Runs on a bench

emu::FirmwareVersion Latest(const std::string& code) {
    const FIRMWARE_TYPE& fw = FirmwareOfRow(*FindDeviceCode(code));
    return {uint16_t(fw.fw_major), uint16_t(fw.fw_minor)};
}

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class CliTest : public ::testing::Test {
  protected:
    struct Result {
        int code = -1;
        QString out, err;
    };

    VirtualClock clock;
    emu::Bench bench{clock};
    test_common::ScopedTempDir scratch{test_common::PerTestPath("vantrel-cli")};
    std::string firmware_dir = testing_support::SharedContainerDir();
    const std::atomic<bool>* stop = nullptr;  // the run's stop request, as the program's signal handler sets it

    QString Path(const QString& name) const { return QString::fromStdString(scratch.Dir()) + name; }
    QString BackupFolder() const { return Path("backups"); }

    emu::Device& Unit(const std::string& serial, std::optional<emu::FirmwareVersion> firmware = std::nullopt,
                      const std::string& custom_name = {}) {
        emu::DeviceConfig c;
        c.serial = serial;
        c.firmware = firmware;
        c.custom_name = custom_name;
        return bench.AddDevice(c);
    }
    // Two units of one code on old firmware, one on the latest, a multiviewer.
    void Rack() {
        Unit("KJB20001", emu::FirmwareVersion{1, 0}, "Truck 3");
        Unit("KJB20002", emu::FirmwareVersion{1, 0});
        Unit("ZNA10234", std::nullopt, "Studio A");
        Unit("GEA10033", std::nullopt, "Edit Bay");
    }

    Result Run(const QStringList& args) {
        const ParseResult parsed = ParseArguments(args);
        EXPECT_EQ(parsed.action, ParseResult::Action::Run) << parsed.text.toStdString();
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        cli::Environment env;
        env.library = emu::InProcessLibrary(bench);
        env.firmware_directory = firmware_dir;
        env.backup_folder = BackupFolder();
        env.clock = &clock;
        env.out = out;
        env.err = err;
        env.stop = stop;
        Result r;
        r.code = cli::Run(parsed.request, env);
        const auto text = [](std::FILE* f) {
            std::rewind(f);
            QByteArray bytes;
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, qsizetype(n));
            std::fclose(f);
            return QString::fromUtf8(bytes);
        };
        r.out = text(out);
        r.err = text(err);
        return r;
    }
    static QJsonObject Object(const QString& text) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
        return doc.object();
    }
    static QJsonObject UnitIn(const QJsonArray& units, const QString& serial) {
        for (const QJsonValue& u : units)
            if (u["serial"].toString() == serial) return u.toObject();
        ADD_FAILURE() << "no " << serial.toStdString();
        return {};
    }
    static emu::SerialFlash& FlashOf(emu::Device& d) { return *d.Parts().flash; }
    static bool Erased(emu::Device& d) {
        for (const emu::FlashCommand& c : FlashOf(d).Log())
            if (c.executed && (c.opcode == 0xC7 || c.opcode == 0x60 || c.opcode == 0xD8 || c.opcode == 0x20))
                return true;
        return false;
    }
    static bool HoldsContainerImage(emu::Device& d) {
        return testing_support::HoldsAt(FlashOf(d).Memory(), 0,
                                        testing_support::ContainerFpgaImage(testing_support::SharedContainerDir(),
                                                                            d.Serial().substr(0, 3)));
    }
};

TEST_F(CliTest, ListAndShowSayWhatEachUnitRunsAndWhetherTheContainerIsNewer) {
    Rack();
    const Result list = Run({"list", "--json"});
    ASSERT_EQ(list.code, 0) << list.err.toStdString();
    const QJsonObject doc = Object(list.out);
    const QJsonArray units = doc["units"].toArray();
    ASSERT_EQ(units.size(), 4);
    EXPECT_TRUE(doc["refused"].toArray().isEmpty());
    const QJsonObject kjb = UnitIn(units, "KJB20001");
    EXPECT_EQ(kjb["code"].toString(), "KJB");
    EXPECT_EQ(kjb["custom_name"].toString(), "Truck 3");
    EXPECT_EQ(kjb["firmware"].toString(), "1.0");
    const emu::FirmwareVersion kjb_latest = Latest("KJB");
    EXPECT_EQ(kjb["container"].toString(), QString("%1.%2").arg(kjb_latest.major).arg(kjb_latest.minor));
    EXPECT_TRUE(kjb["container_newer"].toBool());
    const QJsonObject zna = UnitIn(units, "ZNA10234");
    EXPECT_FALSE(zna["container_newer"].toBool());
    EXPECT_EQ(zna["standing"].toString(), "same");
    EXPECT_EQ(zna["bus"].toString(), "two-wire");
    EXPECT_EQ(UnitIn(units, "GEA10033")["model"].toString(), "VGRD-4W");

    // Found by its custom name; the text form names the inputs in words.
    const Result show = Run({"show", "Studio A"});
    ASSERT_EQ(show.code, 0) << show.err.toStdString();
    EXPECT_TRUE(show.out.contains("Serial:       ZNA10234")) << show.out.toStdString();
    EXPECT_TRUE(show.out.contains("Inputs:")) << show.out.toStdString();
    const QJsonObject one = Object(Run({"show", "GEA", "--json"}).out);
    EXPECT_EQ(one["serial"].toString(), "GEA10033");
    EXPECT_FALSE(one["inputs"].toString().isEmpty());
    EXPECT_FALSE(list.err.contains("no firmware container")) << list.err.toStdString();

    // Without the container the versions are still shown, and standard error says where it was looked for.
    firmware_dir = scratch.Dir();
    const Result bare = Run({"list", "--json"});
    EXPECT_EQ(bare.code, 0);
    EXPECT_EQ(Object(bare.out)["units"].toArray().size(), 4);
    EXPECT_TRUE(bare.err.contains("note: no firmware container at " + QString::fromStdString(scratch.Dir()) + "QDX.DAT"))
        << bare.err.toStdString();
}

TEST_F(CliTest, AUnitTheSystemRefusesIsListedWithWhatToDo) {
    Unit("KJB20001");
    emu::DeviceConfig denied;
    denied.serial = "ZNA10999";
    denied.access_denied = true;
    bench.AddDevice(denied);
    const Result list = Run({"list", "--json"});
    ASSERT_EQ(list.code, 0) << list.err.toStdString();
    const QJsonObject doc = Object(list.out);
    EXPECT_EQ(doc["units"].toArray().size(), 1);
    const QJsonArray refused = doc["refused"].toArray();
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused[0]["serial"].toString(), "ZNA10999");
    EXPECT_TRUE(refused[0]["remedy"].toString().contains("60-vantrel.rules"));
    // Named, it is not worked on: the reason and the remedy instead.
    const Result show = Run({"show", "ZNA10999"});
    EXPECT_EQ(show.code, 1);
    EXPECT_TRUE(show.err.contains("ZNA10999: the system does not let this user open it; install the device rule"))
        << show.err.toStdString();
}

TEST_F(CliTest, AUnitIsNamedBySerialCustomNameOrTheStartOfOneSerial) {
    Rack();
    const struct {
        const char* unit;
        int code;
        const char* says;  // the serial shown, or the error
    } cases[] = {
        {"ZNA10234", 0, "Serial:       ZNA10234"},
        {"kjb20002", 0, "Serial:       KJB20002"},
        {"Truck 3", 0, "Serial:       KJB20001"},
        {"GE", 0, "Serial:       GEA10033"},
        {"KJB", 1, "'KJB' names 2 units: KJB20001 (\"Truck 3\"), KJB20002; give a whole serial"},
        {"XYZ", 1, "no unit is named 'XYZ'"},
        {"truck 3", 1, "no unit is named 'truck 3'"},  // custom names are exact
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        const Result r = Run({"show", c.unit});
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE((c.code == 0 ? r.out : r.err).contains(QString::fromUtf8(c.says)))
            << r.out.toStdString() << r.err.toStdString();
    }
}

TEST_F(CliTest, BackupWritesEachUnitsSettingsAndLayoutsWithAnIndex) {
    Rack();
    bench.Find("ZNA10234")->SetRegister(40, 0x5A);
    const QString dir = Path("rack");
    const Result r = Run({"backup", "--all", dir});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    for (const char* serial : {"KJB20001", "KJB20002", "ZNA10234", "GEA10033"}) {
        SCOPED_TRACE(serial);
        const QByteArray kds = FileBytes(dir + "/" + serial + ".kds");
        ASSERT_EQ(kds.size(), 524);
        // The file the window's Save Settings writes: the header, then the unit's register block.
        const std::optional<SettingsHeader> header = SettingsHeaderForSerial(serial);
        ASSERT_TRUE(header);
        EXPECT_EQ(kds.left(12), QByteArray(reinterpret_cast<const char*>(header->data()), 12));
        const std::vector<uint8_t> block = bench.Find(serial)->Block();
        EXPECT_EQ(kds.mid(12), QByteArray(reinterpret_cast<const char*>(block.data()), 512));
    }
    // The multiviewer's layouts, as a file its own Load Layouts takes.
    const QByteArray mvl = FileBytes(dir + "/GEA10033.mvl");
    ASSERT_FALSE(mvl.isEmpty());
    EXPECT_TRUE(ParseLayoutFile(std::string_view(mvl.constData(), size_t(mvl.size())), 4).ok);
    EXPECT_FALSE(QFile::exists(dir + "/ZNA10234.mvl"));

    const QJsonObject index = Object(QString::fromUtf8(FileBytes(dir + "/index.json")));
    const QJsonArray units = index["units"].toArray();
    ASSERT_EQ(units.size(), 4);
    const QJsonObject gea = UnitIn(units, "GEA10033");
    EXPECT_EQ(gea["files"]["settings"].toString(), "GEA10033.kds");
    EXPECT_EQ(gea["files"]["layouts"].toString(), "GEA10033.mvl");
    EXPECT_EQ(UnitIn(units, "KJB20001")["firmware"].toString(), "1.0");
    EXPECT_EQ(UnitIn(units, "KJB20001")["custom_name"].toString(), "Truck 3");

    // A second backup replaces the files of the first, leaving no temporary file behind.
    bench.Find("ZNA10234")->SetRegister(40, 0x33);
    ASSERT_EQ(Run({"backup", "ZNA10234", dir}).code, 0);
    EXPECT_EQ(uint8_t(FileBytes(dir + "/ZNA10234.kds")[12 + 40]), 0x33);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 4 + 1 + 1);  // .kds a unit, one .mvl, index.json
}

TEST_F(CliTest, RestoreBringsASettingBackAndRefusesAFileThatDoesNotFit) {
    Rack();
    emu::Device& zna = *bench.Find("ZNA10234");
    const QString dir = Path("saved");
    ASSERT_EQ(Run({"backup", "--all", dir}).code, 0);
    const uint8_t before = zna.Register(40);
    zna.SetRegister(40, uint8_t(before ^ 0xFF));

    const Result r = Run({"restore", "ZNA10234", dir + "/ZNA10234.kds"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(zna.Register(40), before);
    EXPECT_TRUE(r.out.contains("Settings from")) << r.out.toStdString();

    // Files that do not fit the unit: refused with the window's words, the unit untouched.
    QFile::copy(dir + "/ZNA10234.kds", Path("short.kds"));
    QFile::resize(Path("short.kds"), 100);
    const struct {
        QString unit, file;
        const char* says;
    } refused[] = {
        {"ZNA10234", dir + "/GEA10033.kds", "FILE IS NOT COMPATIABLE WITH DEVICE!"},
        {"ZNA10234", Path("short.kds"), "COULD NOT READ SETTINGS!"},
        {"ZNA10234", Path("missing.kds"), "COULD NOT OPEN FILE!"},
        {"ZNA10234", dir + "/GEA10033.mvl", "THE SELECTED DEVICE HAS NO LAYOUTS!"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.file.toStdString());
        const std::vector<uint8_t> block = zna.Block();
        const Result no = Run({"restore", c.unit, c.file});
        EXPECT_EQ(no.code, 1);
        EXPECT_TRUE(no.err.contains(c.says)) << no.err.toStdString();
        EXPECT_EQ(zna.Block(), block);
    }

    // A multiviewer's layouts go back through its flash and read back the same.
    const Result layouts = Run({"restore", "GEA10033", dir + "/GEA10033.mvl"});
    ASSERT_EQ(layouts.code, 0) << layouts.err.toStdString();
    ASSERT_EQ(Run({"backup", "GEA10033", Path("again")}).code, 0);
    EXPECT_EQ(FileBytes(Path("again/GEA10033.mvl")), FileBytes(dir + "/GEA10033.mvl"));
}

TEST_F(CliTest, NameStoresOnlyWhatTheUnitCanHold) {
    Rack();
    emu::Device& kjb = *bench.Find("KJB20002");
    const struct {
        QString text;
        int code;
        std::string stored;  // the custom name afterwards
    } cases[] = {
        {"Rack 3 Left", 0, "Rack 3 Left"},
        {QString::fromUtf8("Caméra Süd"), 0, "Cam\xE9ra S\xFC" "d"},
        {QString::fromUtf8("€uro"), 2, "Cam\xE9ra S\xFC" "d"},
        {"seventeen chars!!", 2, "Cam\xE9ra S\xFC" "d"},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const Result r = Run({"name", "KJB20002", c.text});
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_EQ(kjb.CustomName(), c.stored);
    }
}

TEST_F(CliTest, UpdateWritesTheContainersImageKeepsABackupAndReports) {
    Rack();
    emu::Device& kjb = *bench.Find("KJB20001");
    const QString report = Path("r.json");
    const Result r = Run({"update", "Truck 3", "--verify", "--report", report});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(HoldsContainerImage(kjb));
    const emu::FirmwareVersion latest = Latest("KJB");
    const QString after = QString("%1.%2").arg(latest.major).arg(latest.minor);
    EXPECT_TRUE(r.out.contains("KJB20001: 1.0 -> " + after)) << r.out.toStdString();

    const QJsonObject doc = Object(QString::fromUtf8(FileBytes(report)));
    EXPECT_EQ(doc["updated"].toInt(), 1);
    EXPECT_EQ(doc["failed"].toInt(), 0);
    const QJsonObject unit = UnitIn(doc["units"].toArray(), "KJB20001");
    EXPECT_EQ(unit["result"].toString(), "updated");
    EXPECT_EQ(unit["before"].toString(), "1.0");
    EXPECT_EQ(unit["after"].toString(), after);
    EXPECT_EQ(unit["verify"].toString(), "passed");
    EXPECT_TRUE(unit["error"].isNull());
    // The settings kept before the erase are the unit's as they were.
    const QJsonArray backup = unit["backup"].toArray();
    ASSERT_EQ(backup.size(), 1);
    const QByteArray kds = FileBytes(backup[0].toString());
    ASSERT_EQ(kds.size(), 524);
    EXPECT_EQ(kds.mid(12 + 6, 100), QByteArray(reinterpret_cast<const char*>(kjb.Block().data()) + 6, 100));
    EXPECT_TRUE(backup[0].toString().startsWith(BackupFolder()));
}

TEST_F(CliTest, AUnitAlreadyCurrentIsWrittenOnlyWithYesAndSkippedWhenOnlyOutdatedAreAsked) {
    Rack();
    emu::Device& zna = *bench.Find("ZNA10234");
    const Result no = Run({"update", "ZNA10234"});
    EXPECT_EQ(no.code, 1);
    EXPECT_TRUE(no.out.contains("already runs")) << no.out.toStdString();
    EXPECT_TRUE(no.out.contains("--yes writes it")) << no.out.toStdString();
    EXPECT_FALSE(Erased(zna));

    const Result skipped = Run({"update", "ZNA10234", "--only-outdated"});
    EXPECT_EQ(skipped.code, 0) << skipped.err.toStdString();
    EXPECT_TRUE(skipped.out.contains("ZNA10234: skipped, already runs")) << skipped.out.toStdString();
    EXPECT_FALSE(Erased(zna));

    const Result yes = Run({"update", "ZNA10234", "--yes"});
    EXPECT_EQ(yes.code, 0) << yes.err.toStdString();
    EXPECT_TRUE(Erased(zna));
    EXPECT_TRUE(HoldsContainerImage(zna));
}

// --all is the window's "Update All Devices" answered Yes: current units are written again too; a
// downgrade still waits for --yes.
TEST_F(CliTest, UpdateAllWritesCurrentUnitsTooButADowngradeOnlyWithYes) {
    emu::Device& old = Unit("KJB20001", emu::FirmwareVersion{1, 0});
    emu::Device& current = Unit("ZNA10234");
    emu::Device& newer = Unit("KJB20002", emu::FirmwareVersion{9, 9});
    const QString report = Path("r.json");
    const Result r = Run({"update", "--all", "--jobs", "3", "--report", report});
    EXPECT_EQ(r.code, 1);
    const QJsonArray units = Object(QString::fromUtf8(FileBytes(report)))["units"].toArray();
    EXPECT_EQ(UnitIn(units, "KJB20001")["result"].toString(), "updated");
    EXPECT_EQ(UnitIn(units, "ZNA10234")["result"].toString(), "updated");
    const QJsonObject down = UnitIn(units, "KJB20002");
    EXPECT_EQ(down["result"].toString(), "failed");
    EXPECT_EQ(down["before"].toString(), "9.9");
    EXPECT_TRUE(down["error"].toString().contains("downgrade")) << down["error"].toString().toStdString();
    EXPECT_TRUE(HoldsContainerImage(old));
    EXPECT_TRUE(Erased(current));
    EXPECT_FALSE(Erased(newer));

    const Result yes = Run({"update", "KJB20002", "--yes"});
    EXPECT_EQ(yes.code, 0) << yes.out.toStdString() << yes.err.toStdString();
    EXPECT_TRUE(HoldsContainerImage(newer));
    EXPECT_TRUE(yes.out.contains("KJB20002: 9.9 -> ")) << yes.out.toStdString();
}

TEST_F(CliTest, AMissingContainerStopsTheUpdateBeforeAnyErase) {
    Rack();
    emu::Device& kjb = *bench.Find("KJB20001");
    const std::vector<uint8_t> flash = FlashOf(kjb).Memory();
    firmware_dir = scratch.Dir();  // no QDX.DAT here
    const QString report = Path("r.json");
    const Result r = Run({"update", "KJB20001", "--report", report});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains("KJB20001: FAILED (was 1.0)")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("nothing was written")) << r.out.toStdString();
    EXPECT_FALSE(Erased(kjb));
    EXPECT_EQ(FlashOf(kjb).Memory(), flash);
    const QJsonObject unit = UnitIn(Object(QString::fromUtf8(FileBytes(report)))["units"].toArray(), "KJB20001");
    EXPECT_EQ(unit["result"].toString(), "failed");
    EXPECT_TRUE(unit["after"].isNull());
    EXPECT_FALSE(unit["error"].toString().isEmpty());
}

// Ctrl-C during an update: the unit being written is finished, never cut off; no further unit starts,
// and the run says so and fails.
TEST_F(CliTest, AStopFinishesTheUnitBeingWrittenAndStartsNoOther) {
    for (const char* serial : {"KJB20001", "KJB20002", "KJB20003"}) Unit(serial, emu::FirmwareVersion{1, 0});
    std::atomic<bool> requested{false};
    stop = &requested;
    bench.Find("KJB20001")->SetCaptureSink([&](uint8_t) { requested = true; });  // while the first is written
    const QString report = Path("r.json");
    const Result r = Run({"update", "--all", "--report", report});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains("1 updated, 2 skipped, 0 failed")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("stopped before the other units")) << r.out.toStdString();
    const QJsonObject doc = Object(QString::fromUtf8(FileBytes(report)));
    EXPECT_TRUE(doc["stopped"].toBool());
    EXPECT_EQ(UnitIn(doc["units"].toArray(), "KJB20001")["result"].toString(), "updated");
    EXPECT_TRUE(HoldsContainerImage(*bench.Find("KJB20001")));
    for (const char* serial : {"KJB20002", "KJB20003"}) {
        SCOPED_TRACE(serial);
        const QJsonObject unit = UnitIn(doc["units"].toArray(), serial);
        EXPECT_EQ(unit["result"].toString(), "skipped");
        EXPECT_EQ(unit["note"].toString(), "not started: the run was stopped");
        EXPECT_FALSE(Erased(*bench.Find(serial)));
    }
    // A backup of several units stops between units too.
    const Result backup = Run({"backup", "--all", Path("saved")});
    EXPECT_EQ(backup.code, 1);
    EXPECT_TRUE(backup.err.contains("stopped: the other units were not saved")) << backup.err.toStdString();
}

TEST_F(CliTest, AUnitUnpluggedDuringAParallelUpdateFailsAloneAndTheReportSaysSo) {
    for (const char* serial : {"KJB20001", "KJB20002", "KJB20003", "KJB20004"}) Unit(serial, emu::FirmwareVersion{1, 0});
    emu::Device& lost = *bench.Find("KJB20003");
    const QString report = Path("r.json");
    // Unplugged in the middle of its flash write (after its backup's reads and the erase).
    lost.UnplugAtWrite(136);  // of about 270 writes a unit takes
    const Result r = Run({"update", "--all", "--jobs", "4", "--report", report});
    EXPECT_EQ(r.code, 1);
    const QJsonObject doc = Object(QString::fromUtf8(FileBytes(report)));
    EXPECT_EQ(doc["updated"].toInt(), 3);
    EXPECT_EQ(doc["failed"].toInt(), 1);
    EXPECT_EQ(doc["jobs"].toInt(), 4);
    for (const char* serial : {"KJB20001", "KJB20002", "KJB20004"}) {
        SCOPED_TRACE(serial);
        EXPECT_EQ(UnitIn(doc["units"].toArray(), serial)["result"].toString(), "updated");
        EXPECT_TRUE(HoldsContainerImage(*bench.Find(serial)));
    }
    const QJsonObject failed = UnitIn(doc["units"].toArray(), "KJB20003");
    EXPECT_EQ(failed["result"].toString(), "failed");
    EXPECT_TRUE(failed["error"].toString().contains("programming the FPGA image failed")) << failed["error"].toString().toStdString();
    EXPECT_TRUE(r.out.contains("3 updated, 0 skipped, 1 failed")) << r.out.toStdString();
}

}  // namespace
}  // namespace vantrel
