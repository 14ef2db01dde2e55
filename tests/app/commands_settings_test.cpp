// "&Save Settings", "&Load Settings" and the quick load on F1 to F12 against bench units: the file's
// bytes, the registers written, the read requested afterwards, every failure's message (or silence)
// with nothing written, the quick-load folders, the request bits of multiviewers, saves that fail
// leaving the old file alone, the F-keys whatever has the focus, and the whole story on the demo bench.
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <QDir>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>

#include "../common/demo_bench.h"
#include "app/settings_commands.h"
#include "app/layout_commands.h"
#include "commands_test_base.h"
#include "operation_watch.h"
#include "panels/common/combo_track_bar.h"

// Showing the window on the offscreen platform hands work to a Qt pool thread through Qt's own
// (uninstrumented) locks, which ThreadSanitizer cannot see; the tests that press keys in a shown
// window run in the other builds.
#if defined(__SANITIZE_THREAD__)
constexpr bool kCanShowWindow = false;
#else
constexpr bool kCanShowWindow = true;
#endif

namespace vantrel::testing_support {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& p, const Bytes& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes Header(const std::string& code) {
    const std::string h = std::string("KDUQDX\x01\x00\x00", 9) + code;
    return Bytes(h.begin(), h.end());
}

// Registers 6 to 511 of a recognisable pattern; on a multiviewer the request bits stay clear, as a unit
// at rest holds them.
Bytes Settings(uint8_t seed) {
    Bytes b(506);
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t((i + 6) * 7 + seed);
    b[6 - 6] &= 0xFE;
    b[52 - 6] &= 0xFD;
    return b;
}

// A settings file: the header for `code` and a block whose bytes 0 to 5 are `first6`.
Bytes FileOf(const std::string& code, const Bytes& settings, Bytes first6 = {'G', 'W', 0, 9, 0, 9}) {
    Bytes f = Header(code);
    f.insert(f.end(), first6.begin(), first6.end());
    f.insert(f.end(), settings.begin(), settings.end());
    return f;
}

Bytes From6(const emu::Device& d) {
    return d.Registers(6, 506);
}

// The effective capability to write where the permissions say no, dropped on this thread while the
// object lives (a test run as root would otherwise write into a read-only folder).
class NoPermissionOverride {
  public:
    NoPermissionOverride() {
        syscall(SYS_capget, &header_, saved_);
        __user_cap_data_struct dropped[2] = {saved_[0], saved_[1]};
        dropped[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        syscall(SYS_capset, &header_, dropped);
    }
    ~NoPermissionOverride() { syscall(SYS_capset, &header_, saved_); }

  private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
};

// Files this process writes stop growing at `bytes` while the object lives: a disk that fills up in
// the middle of a write.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

  private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

class SettingsTest : public CommandsTest {
  public:
    void SetUp() override {
        // The user's data folder for the program lies in this test's scratch folder.
        old_data_home_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((scratch.Path() / "data").string()));
    }
    void TearDown() override {
        CommandsTest::TearDown();
        if (old_data_home_.isNull()) {
            qunsetenv("XDG_DATA_HOME");
        } else {
            qputenv("XDG_DATA_HOME", old_data_home_);
        }
    }
    // The window without firmware, its program directory in the scratch folder.
    void Begin() {
        Start(false);
        form->Settings->ProgramDirectory = QString::fromStdString(ProgramDir().string());
    }
    TSettingsCommands& S() { return *form->Settings; }
    fs::path ProgramDir() const { return scratch.Path() / "program"; }
    fs::path DataDir() const {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
    }
    QString Path(const fs::path& p) const { return QString::fromStdString(p.string()); }

    void QuickLoad(int key) { form->F_Settings_Load_Actions[size_t(key - 1)]->trigger(); }
    bool ReadRequested(uint32_t index) const {
        const UnitSession& session = *form->session;
        return session.Flags.Read_Req && session.Flags.Read_Index_Req == index && session.Read_Now;
    }
    QString Status() const { return form->MFStatusLabel->text(); }

  private:
    QByteArray old_data_home_;
};

// ---------------------------------------------------------------------------------------------------

TEST_F(SettingsTest, FileDialogsStartInTheDocumentsThenWhereTheirKindWasLastChosen) {
    Unit("SYA20117");
    const fs::path docs = scratch.Path() / "docs";
    const fs::path racks = scratch.Path() / "racks";
    fs::create_directories(docs);
    fs::create_directories(racks);
    documents = Path(docs);
    optionsFile = Path(scratch.Path() / "options.ini");
    Begin();
    ASSERT_NE(QDir(Path(ProgramDir())).absolutePath(), QDir(documents).absolutePath());

    // First time: the documents folder, for settings and for layouts alike.
    dialogs.fileAnswers = {Path(racks / "SYA20117.kds")};
    S().MM_SaveSettingsClick();
    dialogs.fileAnswers = {std::nullopt};
    MM_SYA_SaveLayoutsClick(*form);
    // Then a settings dialog starts where the last settings file was chosen; layouts still in the
    // documents folder.
    dialogs.fileAnswers = {std::nullopt};
    S().MM_LoadSettingsClick();
    ASSERT_EQ(dialogs.fileRequests.size(), 3u);
    EXPECT_EQ(dialogs.fileRequests[0].directory, documents);
    EXPECT_EQ(dialogs.fileRequests[1].directory, documents);
    EXPECT_EQ(dialogs.fileRequests[2].directory, Path(racks));

    // The next run remembers it.
    form.reset();
    dialogs.fileRequests.clear();
    Begin();
    dialogs.fileAnswers = {std::nullopt};
    S().MM_LoadSettingsClick();
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].directory, Path(racks));
    ExpectReleased();
}

TEST_F(SettingsTest, SaveThenLoadRestoresRegisters6To511OfEachKindOfUnit) {
    struct Case {
        const char* serial;
    } cases[] = {{"ZNA10234"}, {"YRB3A0F2"}, {"SYA20117"}, {"UJA40512"}};
    for (const Case& c : cases) Unit(c.serial);
    Begin();
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        const std::string serial = cases[i].serial;
        const std::string code = serial.substr(0, 3);
        SCOPED_TRACE(serial);
        emu::Device& unit = *bench().Find(serial);
        // Selected first: a multiviewer's panel reads its layout then, which hands the flash back
        // through byte 6.
        Select(int(i));
        unit.SetRegisters(6, Settings(uint8_t(i)));
        const Bytes block = unit.Block();
        const fs::path file = scratch.Path() / (serial + ".kds");
        dialogs.fileRequests.clear();
        dialogs.shown.clear();

        dialogs.fileAnswers = {Path(file)};
        S().MM_SaveSettingsClick();

        EXPECT_EQ(Shown(), QStringList{});
        ASSERT_EQ(dialogs.fileRequests.size(), 1u);
        EXPECT_EQ(dialogs.fileRequests[0].title, "Save Settings for Device");
        EXPECT_EQ(dialogs.fileRequests[0].fileName, QString::fromStdString(serial));
        EXPECT_EQ(dialogs.fileRequests[0].filter, "Settings (*.kds)|*.kds");
        EXPECT_EQ(dialogs.fileRequests[0].defaultExt, "kds");
        Bytes expected = Header(code);
        expected.insert(expected.end(), block.begin(), block.end());
        EXPECT_EQ(ReadFile(file), expected);
        ExpectReleased();
        EXPECT_FALSE(form->session->Flags.Read_Req);  // a save restarts the cycle with a scan

        // Other settings on the unit, and another firmware version in the file's block: the load
        // brings back registers 6 to 511 and leaves 0 to 5 alone.
        unit.SetRegisters(6, Settings(uint8_t(100 + i)));
        // Byte 0 of the file's block set to 1 would, written to the unit, load its defaults.
        Bytes edited = ReadFile(file);
        edited[12 + 0] = 1;
        edited[12 + 3] ^= 0x40;
        edited[12 + 5] ^= 0x40;
        WriteFile(file, edited);
        const Bytes signature = unit.Registers(0, 6);
        const uint64_t default_loads = unit.DefaultLoads();

        dialogs.fileAnswers = {Path(file)};
        S().MM_LoadSettingsClick();

        EXPECT_EQ(Shown(), QStringList{});
        ASSERT_EQ(dialogs.fileRequests.size(), 2u);
        EXPECT_EQ(dialogs.fileRequests[1].title, "Load Settings for Device");
        EXPECT_EQ(dialogs.fileRequests[1].fileName, "");
        EXPECT_EQ(dialogs.fileRequests[1].filter, "Settings (*.kds)|*.kds");
        EXPECT_EQ(From6(unit), Settings(uint8_t(i)));
        EXPECT_EQ(unit.Registers(0, 6), signature);
        EXPECT_EQ(unit.DefaultLoads(), default_loads);
        EXPECT_TRUE(std::equal(form->session->rx_reg.begin(), form->session->rx_reg.end(), edited.begin() + 12));
        EXPECT_TRUE(ReadRequested(i)) << "the load asks for an immediate read";
        ExpectReleased();
        Cycles(1);
        EXPECT_TRUE(std::equal(form->session->rx_reg.begin(), form->session->rx_reg.end(), block.begin()));
    }
}

// What the unit or its listing does to each command: a message or silence, no dialog, nothing written.
TEST_F(SettingsTest, UnitFailuresShowTheirMessageAndWriteNothing) {
    enum Command { Load, Save, Quick };
    struct Case {
        const char* name;
        std::function<void(SettingsTest&)> arrange;  // before the window starts
        std::function<void(SettingsTest&)> fault;    // after the first cycle
        const char* message;                         // of the menu commands; the quick load is silent
        std::optional<bool> list_emptied;            // read failures switch the panels off
        // The quick load reads nothing first: it tries its write (which the unit cannot take) and asks
        // for the read that shows the unit's state.
        bool quick_tries = false;
    } cases[] = {
        {"no device", [](SettingsTest&) {}, nullptr, "NO DEVICES PRESENT!", std::nullopt},
        {"unreadable block", [](SettingsTest& t) { t.Unit("ZNC00017"); },
         [](SettingsTest& t) { t.bench().At(0).FailCalls("FT_OpenEx"); }, nullptr, true, true},
        {"block without signature",
         [](SettingsTest& t) { t.Unit("ZNC00017", std::nullopt, [](emu::DeviceConfig& c) { c.blank_flash = true; }); },
         nullptr, nullptr, false, true},
        {"code not in the catalogue",
         [](SettingsTest& t) {
             t.Unit("ZND00017", std::nullopt, [](emu::DeviceConfig& c) {
                 c.bus = emu::BusVariant::TwoWire;
                 c.family = emu::Family::Converter;
                 c.flash = false;
             });
         },
         // The discovery lists no such unit; the listing of one that would (a unit the catalogue
         // compiled into the program does not know) is put in place by hand.
         [](SettingsTest& t) {
             USB_DEVICE_LIST_TYPE unit;
             std::strcpy(unit.Serial, "ZND00017");
             unit.Version = 1;
             t.form->session->DevInfo[0] = unit;
             t.form->session->NumDevices = 1;
         },
         "Uknown Device?", std::nullopt},
    };
    for (const Case& c : cases) {
        for (Command command : {Load, Save, Quick}) {
            SCOPED_TRACE(std::string(c.name) + (command == Load ? " / load" : command == Save ? " / save" : " / F1"));
            Fresh();
            dialogs.fileRequests.clear();
            dialogs.fileAnswers.clear();
            c.arrange(*this);
            Begin();
            const bool has_unit = bench().Size() > 0;
            const std::string code = has_unit ? bench().At(0).Serial().substr(0, 3) : "ZNC";
            const Bytes before = has_unit ? From6(bench().At(0)) : Bytes{};
            const fs::path file = scratch.Path() / "file.kds";
            WriteFile(file, FileOf(code, Settings(77)));
            WriteFile(ProgramDir() / (code + "_F1.kds"), FileOf(code, Settings(77)));
            if (c.fault) c.fault(*this);
            dialogs.fileAnswers = {Path(file)};

            if (command == Load) S().MM_LoadSettingsClick();
            if (command == Save) S().MM_SaveSettingsClick();
            if (command == Quick) QuickLoad(1);

            const bool quiet = command == Quick || c.message == nullptr;
            EXPECT_EQ(Shown(), quiet ? QStringList{} : QStringList{c.message});
            EXPECT_TRUE(dialogs.fileRequests.empty());
            if (has_unit) {
                bench().At(0).ClearFaults();
                EXPECT_EQ(From6(bench().At(0)), before) << "nothing written";
            }
            const bool tried = command == Quick && c.quick_tries;
            EXPECT_EQ(ReadRequested(0), tried);
            EXPECT_EQ(Status() == QString::fromStdString(code + "_F1"), tried);
            if (c.list_emptied && command != Quick) {
                EXPECT_EQ(form->DevicesComboBox->itemText(0) == "None", *c.list_emptied);
                EXPECT_EQ(form->session->NumDevices, *c.list_emptied ? 0u : 1u);
                EXPECT_EQ(form->UpdateDeviceButton->isEnabled(), !*c.list_emptied);
                EXPECT_FALSE(form->LoadDefaultsButton->isEnabled());
            }
            ExpectReleased();
        }
    }
}

// What the file does to a load on a ZNC unit: the menu's message, the quick load's silence, nothing
// written and no read requested.
TEST_F(SettingsTest, FileFailuresShowTheirMessageAndWriteNothing) {
    emu::Device& unit = Unit("ZNC00017");
    Begin();
    const fs::path file = scratch.Path() / "file.kds";
    const Bytes good = FileOf("ZNC", Settings(5));
    struct Case {
        const char* name;
        std::function<void()> arrange;  // leaves at `file` what the user picks
        const char* message;
    } cases[] = {
        {"missing file", [&] { fs::remove_all(file); }, "COULD NOT OPEN FILE!"},
        {"a folder", [&] { fs::remove_all(file), fs::create_directories(file); }, "COULD NOT OPEN FILE!"},
        {"empty file", [&] { fs::remove_all(file), WriteFile(file, {}); }, "COULD NOT READ SETTINGS!"},
        {"one byte short", [&] { fs::remove_all(file), WriteFile(file, Bytes(good.begin(), good.end() - 1)); },
         "COULD NOT READ SETTINGS!"},
        {"saved from a ZNB unit", [&] { fs::remove_all(file), WriteFile(file, FileOf("ZNB", Settings(5))); },
         "FILE IS NOT COMPATIABLE WITH DEVICE!"},
        {"format 1.0.1",
         [&] {
             Bytes f = good;
             f[8] = 1;
             fs::remove_all(file), WriteFile(file, f);
         },
         "FILE IS NOT COMPATIABLE WITH DEVICE!"},
        {"other magic",
         [&] {
             Bytes f = good;
             f[0] = 'X';
             fs::remove_all(file), WriteFile(file, f);
         },
         "FILE IS NOT COMPATIABLE WITH DEVICE!"},
    };
    const Bytes before = From6(unit);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        dialogs.shown.clear();
        dialogs.fileAnswers = {Path(file)};
        S().MM_LoadSettingsClick();
        EXPECT_EQ(Shown(), QStringList{c.message});
        EXPECT_EQ(From6(unit), before);
        EXPECT_FALSE(form->session->Flags.Read_Req);
        ExpectReleased();

        // The same file as the F1 file: silence.
        dialogs.shown.clear();
        const fs::path quick = ProgramDir() / "ZNC_F1.kds";
        fs::remove_all(quick);
        if (fs::exists(file)) {
            fs::create_directories(ProgramDir());
            fs::copy(file, quick, fs::copy_options::recursive);
        }
        QuickLoad(1);
        EXPECT_EQ(Shown(), QStringList{});
        EXPECT_EQ(From6(unit), before);
        EXPECT_FALSE(form->session->Flags.Read_Req);
        EXPECT_NE(Status(), "ZNC_F1");
        ExpectReleased();
    }
}

TEST_F(SettingsTest, CancelledLoadWritesNothingButStillAsksForARead) {
    Unit("ZNA10234");
    emu::Device& sya = Unit("SYA20117");
    Begin();
    Select(1);
    const Bytes before = From6(sya);
    dialogs.fileAnswers = {std::nullopt};
    S().MM_LoadSettingsClick();
    EXPECT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(Shown(), QStringList{});
    EXPECT_EQ(From6(sya), before);
    EXPECT_TRUE(ReadRequested(1));
    ExpectReleased();
    Cycles(1);
}

// F5 with a multiviewer of code SYA selected: where SYA_F5.kds is looked for, in which order, and
// nothing at all without it.
TEST_F(SettingsTest, F5LoadsSYA_F5FromTheProgramFolderThenTheUsersDataFolder) {
    Unit("ZNA10234");
    emu::Device& sya = Unit("SYA20117");
    Begin();
    Select(1);
    const Bytes before = From6(sya);
    struct Case {
        const char* name;
        std::optional<uint8_t> program;  // the pattern of SYA_F5.kds beside the program, if any
        std::optional<uint8_t> data;     // ... in the user's data folder
        std::optional<uint8_t> loaded;
    } cases[] = {
        {"no file", std::nullopt, std::nullopt, std::nullopt},
        {"beside the program", 11, std::nullopt, 11},
        {"in the user's data folder", std::nullopt, 12, 12},
        {"in both: the program's", 13, 14, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sya.SetRegisters(6, before);
        fs::remove_all(ProgramDir() / "SYA_F5.kds");
        fs::remove_all(DataDir() / "SYA_F5.kds");
        if (c.program) WriteFile(ProgramDir() / "SYA_F5.kds", FileOf("SYA", Settings(*c.program)));
        if (c.data) WriteFile(DataDir() / "SYA_F5.kds", FileOf("SYA", Settings(*c.data)));
        form->SetStatusText("", false);
        const uint64_t opens = Opens(sya);

        QuickLoad(5);

        EXPECT_EQ(Shown(), QStringList{});
        EXPECT_TRUE(dialogs.fileRequests.empty());
        EXPECT_EQ(From6(sya), c.loaded ? Settings(*c.loaded) : before);
        EXPECT_EQ(Status(), c.loaded ? QString("SYA_F5")
                                     : "F5: no SYA_F5.kds beside the program or in " + Path(DataDir()));
        EXPECT_EQ(ReadRequested(1), c.loaded.has_value());
        // Nothing is read before the write: one opening for the write and one for the read asked for
        // after it (served once the link is back), none without a file.
        ExpectReleased();
        EXPECT_EQ(Opens(sya) - opens, c.loaded ? 2u : 0u);
        Cycles(1);
    }
    // Another key, another file: F6 finds none.
    WriteFile(ProgramDir() / "SYA_F5.kds", FileOf("SYA", Settings(20)));
    sya.SetRegisters(6, before);
    QuickLoad(6);
    EXPECT_EQ(From6(sya), before);
}

// The unit's reads and writes of every settings command run off the window's thread: the window's event
// loop passes in the middle of them (operation_watch.h), none of the command's traffic comes from the
// window's thread, and the command ends as it always did.
TEST_F(SettingsTest, WindowHandlesItsEventsWhileACommandTalksToTheUnit) {
    enum Command { Save, Load, Quick };
    const struct {
        const char* what;
        Command command;
    } cases[] = {{"Save Settings", Save}, {"Load Settings", Load}, {"F5", Quick}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        emu::Device& sya = Unit("SYA20117");
        Begin();
        sya.SetRegisters(6, Settings(3));
        const Bytes block = sya.Block();
        const fs::path file = scratch.Path() / "SYA20117.kds";
        fs::remove_all(file);
        if (c.command == Load) WriteFile(file, FileOf("SYA", Settings(7)));
        WriteFile(ProgramDir() / "SYA_F5.kds", FileOf("SYA", Settings(9)));
        dialogs.fileAnswers = {Path(file)};
        {
            OperationWatch watch(bench(), *form);
            if (c.command == Save) S().MM_SaveSettingsClick();
            if (c.command == Load) S().MM_LoadSettingsClick();
            if (c.command == Quick) QuickLoad(5);

            EXPECT_TRUE(watch.WindowRanDuringUnitWork());
            EXPECT_EQ(watch.WindowBytes(), 0u) << "the unit was talked to from the window's thread";
            // The quick load's status text is up while the unit is written.
            if (c.command == Quick) {
                EXPECT_TRUE(watch.Statuses().contains("SYA_F5")) << watch.Statuses().join(" | ").toStdString();
            }
        }
        EXPECT_EQ(Shown(), QStringList{});
        if (c.command == Save) {
            Bytes expected = Header("SYA");
            expected.insert(expected.end(), block.begin(), block.end());
            EXPECT_EQ(ReadFile(file), expected);
            EXPECT_TRUE(std::equal(form->session->rx_reg.begin(), form->session->rx_reg.end(), block.begin()))
                << "the mirror holds the block read";
            EXPECT_EQ(Status(), "Settings of SYA20117 saved to " + Path(file));
        } else {
            const Bytes loaded = Settings(c.command == Load ? 7 : 9);
            EXPECT_EQ(From6(sya), loaded);
            EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), form->session->rx_reg.begin() + 6))
                << "the mirror holds the block written";
            EXPECT_TRUE(ReadRequested(0));
            EXPECT_EQ(Status(), c.command == Load ? "Settings from " + Path(file) + " loaded into SYA20117"
                                                  : QString("SYA_F5"));
        }
        ExpectReleased();
    }
}

// File > Quick Load names the file each key would load for the selected unit; a key without a usable
// file says why on the status line.
TEST_F(SettingsTest, QuickLoadMenuNamesEachKeysFileAndKeysSayWhyNothingLoaded) {
    Unit("ZNA10234");
    emu::Device& sya = Unit("SYA20117");
    Begin();
    Select(1);
    fs::remove_all(DataDir() / "SYA_F6.kds");
    WriteFile(ProgramDir() / "SYA_F5.kds", FileOf("SYA", Settings(5)));
    WriteFile(ProgramDir() / "SYA_F7.kds", FileOf("ZNA", Settings(7)));  // a converter's file, renamed
    emit form->MM_QuickLoad->aboutToShow();
    const QList<QAction*> keys = form->MM_QuickLoad->actions();
    ASSERT_EQ(keys.size(), 12);
    EXPECT_EQ(keys[4]->text(), "F5: " + Path(ProgramDir() / "SYA_F5.kds"));
    EXPECT_TRUE(keys[4]->isEnabled());
    EXPECT_EQ(keys[5]->text(), "F6: no SYA_F6.kds");
    EXPECT_FALSE(keys[5]->isEnabled());
    EXPECT_TRUE(keys[6]->isEnabled());

    // The menu's F5 loads as the key does.
    keys[4]->trigger();
    EXPECT_EQ(From6(sya), Settings(5));
    EXPECT_EQ(Status(), "SYA_F5");
    ExpectReleased();
    Cycles(1);
    const Bytes loaded = From6(sya);
    QuickLoad(7);
    EXPECT_EQ(Status(), "F7: " + Path(ProgramDir() / "SYA_F7.kds") + " is the file of another model, not of a SYA");
    EXPECT_EQ(From6(sya), loaded);
    EXPECT_EQ(Shown(), QStringList{});
    ExpectReleased();
}

// A multiviewer is never asked, by a load, to hand over its flash or to reload its layouts; a
// converter's byte 6 and 52 are plain settings and load as they are.
TEST_F(SettingsTest, LoadNeverSetsAMultiviewersRequestBits) {
    emu::Device& zna = Unit("ZNA10234");
    emu::Device& sya = Unit("SYA20117");
    Begin();
    enum Command { Menu, Quick };
    struct Case {
        emu::Device* unit;
        int item;
        uint8_t byte6, byte52;  // as the unit holds them after the load
    } cases[] = {{&sya, 1, 0xF0, 0x15}, {&zna, 0, 0xF1, 0x17}};
    for (const Case& c : cases) {
        for (Command command : {Menu, Quick}) {
            const std::string code = c.unit->Serial().substr(0, 3);
            SCOPED_TRACE(code + (command == Menu ? " / menu" : " / F2"));
            Select(c.item);
            Bytes settings = Settings(40);
            settings[0] = 0xF1;        // byte 6: flash request set
            settings[52 - 6] = 0x17;   // byte 52: layout reload set
            const Bytes file = FileOf(code, settings);
            WriteFile(scratch.Path() / "mv.kds", file);
            WriteFile(ProgramDir() / (code + "_F2.kds"), file);
            c.unit->SetRegisters(6, Settings(1));
            const uint64_t reloads = c.unit->LayoutReloads();
            if (command == Menu) {
                dialogs.fileAnswers = {Path(scratch.Path() / "mv.kds")};
                S().MM_LoadSettingsClick();
            } else {
                QuickLoad(2);
            }
            EXPECT_EQ(Shown(), QStringList{});
            EXPECT_EQ(c.unit->Register(6), c.byte6);
            EXPECT_EQ(c.unit->Register(52), c.byte52);
            EXPECT_EQ(c.unit->LayoutReloads(), reloads);
            EXPECT_FALSE(c.unit->FlashGranted());
            // Every other register is the file's.
            Bytes expected = settings;
            expected[0] = c.byte6;
            expected[52 - 6] = c.byte52;
            EXPECT_EQ(From6(*c.unit), expected);
            ExpectReleased();
            Cycles(1);
        }
    }
}

// A save that cannot finish leaves the file it would have replaced as it was, and no temporary file.
TEST_F(SettingsTest, FailedSaveLeavesTheOldFileIntact) {
    emu::Device& unit = Unit("ZNA10234");
    Begin();
    const fs::path folder = scratch.Path() / "saves";
    const fs::path file = folder / "ZNA10234.kds";
    const Bytes old = FileOf("ZNA", Settings(90));
    struct Case {
        const char* name;
        std::optional<rlim_t> size_limit;  // the disk fills after this many bytes
        bool read_only_folder;
        const char* message;  // nullptr: the save succeeds
    } cases[] = {
        {"read-only folder", std::nullopt, true, "COULD NOT CREATE FILE!"},
        {"disk full within the header", 6, false, "COULD NOT WRITE HEADER!"},
        {"disk full within the block", 100, false, "COULD NOT WRITE SETTINGS!"},
        {"disk full at the last byte", 523, false, "COULD NOT WRITE SETTINGS!"},
        {"room enough", std::nullopt, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (fs::exists(folder)) fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder);
        WriteFile(file, old);
        dialogs.shown.clear();
        dialogs.fileAnswers = {Path(file)};
        if (c.read_only_folder) {
            fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
            NoPermissionOverride no_override;
            S().MM_SaveSettingsClick();
        } else if (c.size_limit) {
            FileSizeLimit limit(*c.size_limit);
            S().MM_SaveSettingsClick();
        } else {
            S().MM_SaveSettingsClick();
        }
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        ExpectReleased();
        std::vector<fs::path> left;
        for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename());
        EXPECT_EQ(left, std::vector<fs::path>{"ZNA10234.kds"}) << "no temporary file stays";
        if (c.message) {
            EXPECT_EQ(Shown(), QStringList{c.message});
            EXPECT_EQ(ReadFile(file), old);
        } else {
            EXPECT_EQ(Shown(), QStringList{});
            Bytes expected = Header("ZNA");
            const Bytes block = unit.Block();
            expected.insert(expected.end(), block.begin(), block.end());
            EXPECT_EQ(ReadFile(file), expected);
        }
    }
}

// F1 to F12 reach the quick load whatever control of the window has the keyboard focus.
TEST_F(SettingsTest, FunctionKeysWorkWhateverHasTheFocus) {
    if (!kCanShowWindow) GTEST_SKIP() << "a shown window under ThreadSanitizer";
    emu::Device& unit = Unit("ZNA10234");
    Begin();
    ASSERT_FALSE(form->ZNA_Panel->MainTabControl->isHidden());
    auto* spin = new QSpinBox(form->MFScaledLayout);  // a spin box, as the multiviewer panel has them
    spin->setObjectName("FocusSpinBox");
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    auto* tabs = form->ZNA_Panel->MainTabControl;
    auto* bar = tabs->findChild<TComboTrackBar*>("Scaling_DUC_TH1_ComboTrackBar");
    ASSERT_NE(bar, nullptr);
    struct Case {
        const char* name;
        QWidget* widget;
    } cases[] = {
        {"device list", form->DevicesComboBox},
        {"panel combo box", tabs->findChild<QComboBox*>("Control_HO_Type_ComboBox")},
        {"track bar edit", bar->Edit()},
        {"UMD edit", tabs->findChild<QLineEdit*>("Text_UMDEdit")},
        {"spin box", spin},
    };
    const int key_of[] = {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5,  Qt::Key_F6,
                          Qt::Key_F7, Qt::Key_F8, Qt::Key_F9, Qt::Key_F10, Qt::Key_F11, Qt::Key_F12};
    for (int n = 1; n <= 12; ++n) {
        WriteFile(ProgramDir() / ("ZNA_F" + std::to_string(n) + ".kds"), FileOf("ZNA", Settings(uint8_t(n))));
    }
    int n = 0;
    for (const Case& c : cases) {
        for (int round = 0; round < 3; ++round) {  // a few keys per control, all twelve in all
            n = n % 12 + 1;
            SCOPED_TRACE(std::string(c.name) + " F" + std::to_string(n));
            ASSERT_NE(c.widget, nullptr);
            for (int t = 0; t < tabs->count(); ++t) {
                if (tabs->widget(t)->isAncestorOf(c.widget)) tabs->setCurrentIndex(t);
            }
            c.widget->setFocus();
            QCoreApplication::processEvents();
            ASSERT_TRUE(c.widget->hasFocus());
            unit.SetRegisters(6, Settings(0));
            QTest::keyClick(c.widget, Qt::Key(key_of[n - 1]));
            EXPECT_EQ(From6(unit), Settings(uint8_t(n)));
            EXPECT_EQ(Status(), QString("ZNA_F%1").arg(n));
            ExpectReleased();
            Cycles(1);
        }
    }
}

// The whole story on the demo bench: save the converter's settings, change one in its panel, load the
// file back, do the same with F3 from the user's data folder with the focus in a combo box, and see
// the file refused by the multiviewer.
TEST_F(SettingsTest, DemoBenchSaveChangeLoadQuickLoadAndRefusal) {
    const fs::path bench_file = test_common::CopyDemoBench(VANTREL_DEMO_BENCH, scratch.Path());
    FromBenchFile(bench_file);
    Begin();
    ASSERT_STREQ(form->session->DevInfo[0].Serial, "ZNA10234");
    ASSERT_STREQ(form->session->DevInfo[1].Serial, "SYA20117");
    emu::Device& zna = *bench().Find("ZNA10234");
    emu::Device& sya = *bench().Find("SYA20117");
    auto* ho_type = form->ZNA_Panel->MainTabControl->findChild<QComboBox*>("Control_HO_Type_ComboBox");
    ASSERT_NE(ho_type, nullptr);
    ASSERT_EQ(ho_type->currentIndex(), 2);  // the bench file's HDMI output type

    // Save: 524 bytes, "KDUQDX" 1 0 0 "ZNA", then the unit's block.
    const fs::path saved = scratch.Path() / "ZNA10234.kds";
    dialogs.fileAnswers = {Path(saved)};
    form->MM_SaveSettings->trigger();
    EXPECT_EQ(Shown(), QStringList{});
    const Bytes file = ReadFile(saved);
    ASSERT_EQ(file.size(), 524u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 12), Header("ZNA"));
    const Bytes block = zna.Block();
    EXPECT_TRUE(std::equal(block.begin(), block.end(), file.begin() + 12));

    // A change in the panel reaches the unit.
    ho_type->setCurrentIndex(5);
    EXPECT_EQ(zna.Register(48), 5);
    Cycles(1);
    ASSERT_EQ(ho_type->currentIndex(), 5);

    // Load: the panel shows the saved value again after the read the load asks for.
    dialogs.fileAnswers = {Path(saved)};
    form->MM_LoadSettings->trigger();
    EXPECT_EQ(Shown(), QStringList{});
    EXPECT_EQ(zna.Register(48), 2);
    Cycles(1);
    EXPECT_EQ(ho_type->currentIndex(), 2);
    EXPECT_EQ(zna.Block(), block);

    // F3 from the user's data folder, with the focus in the combo box.
    fs::create_directories(DataDir());
    fs::copy_file(saved, DataDir() / "ZNA_F3.kds");
    ho_type->setCurrentIndex(4);
    Cycles(1);
    ASSERT_EQ(zna.Register(48), 4);
    if (kCanShowWindow) {
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        ho_type->setFocus();
        QCoreApplication::processEvents();
        ASSERT_TRUE(ho_type->hasFocus());
        QTest::keyClick(ho_type, Qt::Key_F3);
    } else {
        form->F_Settings_Load_Actions[2]->trigger();  // the action F3 is the shortcut of
    }
    EXPECT_EQ(Shown(), QStringList{});
    EXPECT_EQ(Status(), "ZNA_F3");
    EXPECT_EQ(zna.Register(48), 2);
    Cycles(1);
    EXPECT_EQ(ho_type->currentIndex(), 2);
    EXPECT_EQ(zna.Block(), block);

    // The multiviewer refuses the converter's file and keeps its settings.
    Select(1);
    const Bytes sya_before = sya.Block();
    dialogs.fileAnswers = {Path(DataDir() / "ZNA_F3.kds")};
    form->MM_LoadSettings->trigger();
    EXPECT_EQ(Shown(), QStringList{"FILE IS NOT COMPATIABLE WITH DEVICE!"});
    EXPECT_EQ(sya.Block(), sya_before);
    EXPECT_FALSE(form->session->Flags.Read_Req);
    ExpectReleased();

    // "Exit" closes the program.
    form->MM_Exit1->trigger();
    EXPECT_TRUE(form->Closed());
}

}  // namespace
}  // namespace vantrel::testing_support
