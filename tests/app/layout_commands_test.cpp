// "S&ave Layouts" and "L&oad Layouts" on multiviewers of the in-process bench with their serial flash:
// a unit's layouts through a file onto a second unit, the file refused before the unit is touched, and
// the commands' guards.
#include "app/layout_commands.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <fstream>

#include "../common/panel_test_host.h"
#include "../link/flash/flash_fixture.h"
#include "panels/multiviewer/sya_layout_file.h"
#include "panels/multiviewer/sya_layout_flash.h"
#include "panels/multiviewer/sya_layout_rom.h"

namespace vantrel {
namespace {

constexpr const char* kFirst = "SYA20001";  // VGRD-6W, 64 KiB sectors
constexpr const char* kSecond = "SYA20002";
// The length of the slice that Area copies from kSyaLayoutBase (344064 bytes, 336 KiB); it only
// fits units that keep their layouts at that base, which are kFirst and kSecond here.
constexpr uint32_t kAreaSize = 344064;  // six windows

// Builds a bench with two multiviewer boards and one converter, then starts the link. It also
// hands out a LayoutCommandHost whose callbacks read this fixture's fields and record each panel
// switch and editor reload. As they do so, the callbacks check the busy state the command is in.
class LayoutCommandsTest : public FlashTest {
  protected:
    // Boards are added before StartLink, so they are on the bench when the link starts. A derived
    // fixture that adds its own boards must do so before calling this SetUp.
    void SetUp() override {
        AddBoard(kFirst);
        AddBoard(kSecond);
        Add("ZNA10001");  // a converter: no layouts
        units_for_link = session.get();  // the link addresses the session's list, as in the program
        StartLink();
        session->Flags.Pause_Ack = true;  // no worker: the link counts as paused
        // The save and load paths all lie in this folder, so it must exist before a file dialog
        // answer points into it.
        std::filesystem::create_directories(Folder());
    }
    std::filesystem::path Folder() const { return scratch.Path() / "layouts"; }
    // The getters capture this rather than copying the fields, so a host built once sees later
    // changes to selected and loading. The first test relies on this by saving and loading through
    // the same host.
    LayoutCommandHost Host() {
        return {*session,
                *usb,
                host,
                [this] { return selected; },
                [this] { return loading; },
                [this](bool enable) {
                    // Records every enable call in order; a finished command is expected to leave
                    // {false, true}, meaning disabled once and enabled once.
                    enables.push_back(enable);
                    EXPECT_TRUE(session->Busy().CommandRunning()) << "the panel is switched while the command runs";
                },
                [] { return true; },
                [this] {
                    // Counts reloads; the count is never reset, so a test's expected value covers
                    // every command run since SetUp.
                    EXPECT_TRUE(session->Busy().UnitHeld()) << "the editor is read again with the link held";
                    ++reloads;
                }};
    }
    // Copies the unit's layout area straight from the emulated flash, without going through the
    // link, so comparing it cannot disturb the unit.
    std::vector<uint8_t> Area(const char* serial) {
        const std::vector<uint8_t>& m = FlashOf(serial).Memory();
        return {m.begin() + kSyaLayoutBase, m.begin() + kSyaLayoutBase + kAreaSize};
    }
    std::string File(const std::string& name) { return (Folder() / name).string(); }
    // Reads in binary so the BOM and the "\r\n" line ends are compared byte for byte.
    std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The link counts as given back only when no activity is open and bit 0 of the handshake
    // register is clear on bench units 0 and 1.
    void ExpectLinkGivenBack() {
        EXPECT_TRUE(session->Busy().Idle());
        for (size_t unit : {0, 1}) EXPECT_EQ(Register(unit, kSyaFlashHandshakeByte) & 1, 0);
    }
    uint8_t Register(size_t unit, uint32_t a) {
        return bench.At(unit).FpgaPart()->registers().BusRead(a, clock.NowUs());
    }
    // Counts executed log entries whose opcode is one of the four listed. Tests only compare this
    // count before and after a command, so any growth means the command reached the flash with one
    // of them.
    size_t FlashWrites(const char* serial) {
        size_t n = 0;
        for (const auto& c : FlashOf(serial).Log())
            n += c.executed && (c.opcode == 0x02 || c.opcode == 0xD8 || c.opcode == 0xD7 || c.opcode == 0xC7);
        return n;
    }

    test_common::TestHost host;
    uint32_t selected = 0;
    std::unique_ptr<UnitSession> session = std::make_unique<UnitSession>(clock);
    std::optional<BusyState::Scope> busy;  // an activity a case leaves open
    bool loading = false;
    std::vector<bool> enables;
    int reloads = 0;
};

// Saves a unit holding defaults plus one edited layout, then loads the file onto a unit holding
// other defaults. The two layout areas must then match byte for byte, and the edited layout must
// read back unchanged.
TEST_F(LayoutCommandsTest, SavedLayoutsLoadedOntoASecondUnitGiveAnIdenticalLayoutArea) {
    const uint32_t first = IndexOf(kFirst), second = IndexOf(kSecond);
    // The first unit: factory defaults and one edited layout; the second: other defaults.
    ASSERT_TRUE(SYA_ProgramAllLayouts(*usb, first, false, 6, true, 2, false, false, false));
    // Reads one layout and changes fields in three of its window records. After the write, the
    // first unit's area differs from plain defaults in more than the defaults' own arguments.
    SyaLayout edited{};
    SyaLayoutSelection last;
    ASSERT_TRUE(SYA_ReadLayout(*usb, first, 3, 4, 12, 6, edited, last, false, false));
    edited[2].q_x += 10, edited[2].q_w -= 10, edited[2].b_w = 9, edited[3].umd_x = 77, edited[1].am_length = 2;
    ASSERT_TRUE(SYA_WriteLayout(*usb, first, 3, 4, 12, 6, edited, true, false, false, false));
    // Different default arguments from the first unit's, so the two areas start out unequal
    // (checked on the next line) and the load has something to change.
    ASSERT_TRUE(SYA_ProgramAllLayouts(*usb, second, false, 6, false, 32, false, false, false));
    ASSERT_NE(Area(kFirst), Area(kSecond));

    const std::string path = File("wall.mvl");
    selected = first;
    host.dialogs.fileAnswers.push_back(QString::fromStdString(path));
    LayoutCommandHost h = Host();
    SaveLayouts(h);
    // The streamed message runs only when the expectation fails, so front() is only ever called on
    // a non-empty list.
    EXPECT_TRUE(host.dialogs.shown.empty()) << host.dialogs.shown.front().text.toStdString();
    ASSERT_EQ(host.dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(host.dialogs.fileRequests[0].title, "Save Layout for Device");
    EXPECT_EQ(host.dialogs.fileRequests[0].filter, "MultiViewer Layout (*.mvl)|*.mvl");
    // The save dialog offers the unit's serial as the file name.
    EXPECT_EQ(host.dialogs.fileRequests[0].fileName, kFirst);
    EXPECT_EQ(enables, (std::vector<bool>{false, true}));
    ExpectLinkGivenBack();
    const std::string text = ReadFile(path);
    // rfind(prefix, 0) == 0 is a starts-with test: the file must open with the BOM and the three
    // header lines.
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF"
                         "KALVORINE DESIGN MULTI-VIEWER LAYOUT\r\nVERSION 1 0 0\r\nMODE 0\r\n",
                         0),
              0u);
    // Nothing but the file in the folder: the temporary file was renamed into place.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder()), {}), 1);

    // The same host h is reused; only selected changes, and the host's getter picks up the new
    // value.
    selected = second;
    enables.clear();
    host.dialogs.fileAnswers.push_back(QString::fromStdString(path));
    OpenLayouts(h);
    EXPECT_TRUE(host.dialogs.shown.empty()) << host.dialogs.shown.front().text.toStdString();
    EXPECT_EQ(host.dialogs.fileRequests[1].title, "Load Layout for Device");
    EXPECT_EQ(host.dialogs.fileRequests[1].fileName, kSecond);
    EXPECT_EQ(enables, (std::vector<bool>{false, true}));
    // Exactly one reload: saving does not reload the editor, loading does.
    EXPECT_EQ(reloads, 1);
    ExpectLinkGivenBack();
    EXPECT_TRUE(Area(kFirst) == Area(kSecond)) << "the second unit's layouts differ from the first's";
    EXPECT_EQ(bench.At(second).LayoutReloads(), 2u);  // after the defaults and after the load

    // Reading the edited layout from the second unit checks the loaded layout through the unit's
    // own read path, not just the raw bytes.
    SyaLayout back{};
    ASSERT_TRUE(SYA_ReadLayout(*usb, second, 3, 4, 12, 6, back, last, false, false));
    EXPECT_EQ(back, edited);
}

TEST_F(LayoutCommandsTest, ABadFileIsRefusedBeforeTheUnitIsTouched) {
    const uint32_t second = IndexOf(kSecond);
    ASSERT_TRUE(SYA_ProgramAllLayouts(*usb, second, false, 6, true, 2, false, false, false));
    const std::vector<uint8_t> before = Area(kSecond);
    const size_t writes = FlashWrites(kSecond);
    const std::string good =
        "\xEF\xBB\xBF"
        "KALVORINE DESIGN MULTI-VIEWER LAYOUT\r\nVERSION 1 0 0\r\nMODE 2\r\nWINDOWS 1\r\nLAYOUT 5\r\n"
        "0 0 1280 720\r\n0 2\r\n0 0\r\n10 10 0\r\n10 30 0\r\n10 50 0\r\n10 1000 100 0 3\r\n0 0 0\r\n";
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    std::string short_line = good;
    short_line.replace(short_line.find("0 0 1280 720"), 12, "0 0 1280");
    const Case cases[] = {
        {"wrong header", "LAYOUTS\r\n", "INVALID HEADER!"},
        {"wrong version", "KALVORINE DESIGN MULTI-VIEWER LAYOUT\r\nVERSION 1 1 0\r\n", "INVALID VERSION!"},
        {"truncated", good.substr(0, good.size() - std::string("0 0 0\r\n").size()), "INVALID LAYOUT DATA: THE FILE ENDS INSIDE LAYOUT 5"},
        {"a line with too few values", short_line,
         "INVALID LAYOUT DATA IN LINE 6: WINDOW 1 OF LAYOUT 5 NEEDS 4 VALUES, THE LINE HOLDS 3!"},
    };
    selected = second;
    // Every case reuses bad.mvl, which is overwritten each time. The unit's flash, its area, the
    // reload count and the link must all stay as they were before the case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = File("bad.mvl");
        std::ofstream(path, std::ios::binary) << c.text;
        host.dialogs.shown.clear();
        host.dialogs.fileAnswers.push_back(QString::fromStdString(path));
        LayoutCommandHost h = Host();
        OpenLayouts(h);
        ASSERT_EQ(host.dialogs.shown.size(), 1u);
        // Only the start of the message is fixed; anything after it is allowed.
        EXPECT_EQ(host.dialogs.shown[0].text.toStdString().rfind(c.message, 0), 0u)
            << host.dialogs.shown[0].text.toStdString();
        EXPECT_EQ(host.dialogs.shown[0].kind, DialogKind::Error);
        EXPECT_EQ(FlashWrites(kSecond), writes);
        EXPECT_EQ(Area(kSecond), before);
        // reloads is never reset, so this also proves that no earlier case reloaded.
        EXPECT_EQ(reloads, 0);
        ExpectLinkGivenBack();
    }
    // The good file changes exactly its layout.
    const std::string path = File("good.mvl");
    std::ofstream(path, std::ios::binary) << good;
    host.dialogs.shown.clear();
    host.dialogs.fileAnswers.push_back(QString::fromStdString(path));
    LayoutCommandHost h = Host();
    OpenLayouts(h);
    EXPECT_TRUE(host.dialogs.shown.empty());
    const std::vector<uint8_t> after = Area(kSecond);
    // Mode 2, one window, layout 5, matching the MODE, WINDOWS and LAYOUT lines of the good file.
    const uint32_t at = SYA_LayoutAddress(2, 1, 5);
    // Everything before and after the single 128-byte window record must be unchanged; only that
    // record may differ.
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + at, before.begin()));
    EXPECT_TRUE(std::equal(after.begin() + at + 128, after.end(), before.begin() + at + 128));
    // The unpacked record carries a value taken from the file's last window lines, showing that
    // the record really was rewritten.
    EXPECT_EQ(SYA_UnpackWindow(after, at, 6).am_y1, 100u);
}

// Each guard runs for both Save and Load. A guarded command must show only the listed messages,
// open only the listed number of file dialogs, and leave the busy state and the flash as it found
// them.
TEST_F(LayoutCommandsTest, GuardsAndRefusals) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::vector<std::string> messages;
        size_t dialogs;  // file dialogs shown
    };
    const Case cases[] = {
        {"busy window: nothing", [this] { busy.emplace(session->Busy(), Activity::Command); }, {}, 0},
        {"link held: nothing", [this] { busy.emplace(session->Busy(), Activity::Holding); }, {}, 0},
        {"panel refreshing itself", [this] { loading = true; }, {"NO DEVICES PRESENT!"}, 0},
        {"no units", [this] { session->NumDevices = 0; }, {"NO DEVICES PRESENT!"}, 0},
        {"a converter",
         [this] { selected = IndexOf("ZNA10001"); },
         {"THE SELECTED DEVICE HAS NO LAYOUTS!"},
         0},
        {"dialog cancelled", [] {}, {}, 1},
    };
    for (bool save : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (save ? " (save)" : " (load)"));
            // Every piece of state a case can change is reset first, so each case starts from the
            // same selected unit, device count and closed activity.
            host.dialogs = ScriptedDialogService{};
            busy.reset();
            loading = false;
            session->NumDevices = scan.count;
            selected = IndexOf(kFirst);
            c.arrange();
            // Taken after arrange, so a case that opened an activity expects the command to leave
            // it open.
            const bool held = session->Busy().UnitHeld(), running = session->Busy().CommandRunning();
            const size_t writes = FlashWrites(kFirst);
            LayoutCommandHost h = Host();
            save ? SaveLayouts(h) : OpenLayouts(h);
            std::vector<std::string> shown;
            for (const auto& s : host.dialogs.shown) shown.push_back(s.text.toStdString());
            EXPECT_EQ(shown, c.messages);
            EXPECT_EQ(host.dialogs.fileRequests.size(), c.dialogs);
            EXPECT_EQ(session->Busy().UnitHeld(), held);
            EXPECT_EQ(session->Busy().CommandRunning(), running);
            EXPECT_EQ(FlashWrites(kFirst), writes);
        }
    }
    // Closes any activity the last case left open and restores the device count, so the fixture
    // ends as SetUp left it.
    busy.reset();
    session->NumDevices = scan.count;
}

TEST_F(LayoutCommandsTest, SaveReportsAFileThatCannotBeCreated) {
    selected = IndexOf(kFirst);
    // The folders named in this path are never created, so opening the file fails.
    host.dialogs.fileAnswers.push_back(QString::fromStdString(File("no/such/folder/x.mvl")));
    LayoutCommandHost h = Host();
    SaveLayouts(h);
    ASSERT_EQ(host.dialogs.shown.size(), 1u);
    EXPECT_EQ(host.dialogs.shown[0].text, "COULD NOT CREATE FILE!");
    // The link is given back even when the command fails after starting.
    ExpectLinkGivenBack();
}

// The factory layouts as a unit holds them: its factory image keeps the meters of layout 31 of mode 0
// ("Top to Bottom": windows of 48, 40 and 30 lines for 10, 12 and 16 windows, lower than the meter)
// wrapped past the raster, the top line of window 1's meter at 2047, 2043 and 2038.
std::vector<uint8_t> UnitFactoryArea(uint32_t n) {
    // The returned area's size depends on n. The three overrides only touch window counts the unit
    // has: a 4-window unit gets none of them, while a 16-window unit gets all three.
    std::vector<uint8_t> area = SYA_BuildDefaultLayoutArea(n, true, 2);
    const struct {
        uint32_t windows, am_y1;
    } wrapped[] = {{10, 2047}, {12, 2043}, {16, 2038}};
    for (const auto& w : wrapped)
        if (w.windows <= n) SYA_SetBits(area, SYA_LayoutAddress(0, w.windows, 30), w.am_y1, 618, 11);
    return area;
}

// Every window count's units, their layout areas set straight into their flash.
class LayoutFileRoundTripTest : public LayoutCommandsTest {
  protected:
    // serial names the board, windows is its window count, and base is where Put and Held place
    // its layout area in flash.
    struct Unit {
        const char* serial;
        uint32_t windows;
        uint32_t base;
    };
    static constexpr Unit kUnits[] = {
        {"JUC10001", 4, 0x300000},  // RV-FOLD 3: its own flash base
        {"GEA10001", 4, 0xA00000},  // 256 KiB sectors
        {"SYB10001", 6, 0xA00000},  // 4 KiB sectors
        {"UJA10001", 9, 0xA00000},
        {"TBA10001", 12, 0xA00000},
        {"HNA10001", 16, 0xA00000},
    };
    // These boards are added before the base SetUp adds kFirst, kSecond and the converter, so all
    // of them are on the bench when the link starts.
    void SetUp() override {
        for (const Unit& u : kUnits) AddBoard(u.serial);
        LayoutCommandsTest::SetUp();
    }
    // Writes the area straight into the emulated flash, without going through the link, to set up
    // a state before a command runs.
    void Put(const Unit& u, const std::vector<uint8_t>& area) { FlashOf(u.serial).Write(u.base, area.data(), area.size()); }
    // Reads SYA_LayoutAreaSize(windows) bytes from the unit's own base, so it works for both bases
    // used in kUnits.
    std::vector<uint8_t> Held(const Unit& u) {
        const std::vector<uint8_t>& m = FlashOf(u.serial).Memory();
        return {m.begin() + u.base, m.begin() + u.base + SYA_LayoutAreaSize(u.windows)};
    }
    std::string Save(const Unit& u, const std::string& name) {
        selected = IndexOf(u.serial);
        host.dialogs.fileAnswers.push_back(QString::fromStdString(File(name)));
        LayoutCommandHost h = Host();
        SaveLayouts(h);
        EXPECT_TRUE(host.dialogs.shown.empty()) << host.dialogs.shown.front().text.toStdString();
        return ReadFile(File(name));
    }
    // Load does not check dialog messages; each caller checks them after the load.
    void Load(const Unit& u, const std::string& name) {
        selected = IndexOf(u.serial);
        host.dialogs.fileAnswers.push_back(QString::fromStdString(File(name)));
        LayoutCommandHost h = Host();
        OpenLayouts(h);
    }
};

// Save, load, save: the second file equals the first, over what units hold: factory layouts (the
// 16-window ones with meters wrapped past the raster in layout 31 of mode 0) and erased areas, at both
// flash bases. Each load lands on a unit that held the other content, so the file alone brings the
// layouts back; a factory area comes back byte for byte. (Every window count's areas go through the
// file's text in the layout-file tests; these go through the unit, whose reads take their time.)
TEST_F(LayoutFileRoundTripTest, SaveLoadSaveGivesTheSameFileForFactoryAndErasedAreas) {
    // Covers the 0x300000 base with both contents, and the 0xA00000 base with an erased 6-window
    // area and a factory 16-window area.
    const struct {
        const Unit& unit;
        bool blank;
    } cases[] = {{kUnits[0], false}, {kUnits[0], true}, {kUnits[2], true}, {kUnits[5], false}};
    for (const auto& [u, blank] : cases) {
        const std::vector<uint8_t> factory = UnitFactoryArea(u.windows);
        // An erased area is all 0xFF bytes, the same size as the factory area.
        const std::vector<uint8_t> erased(factory.size(), 0xFF);
        {
            SCOPED_TRACE(std::string(u.serial) + (blank ? ", erased area" : ", factory layouts"));
            host.dialogs = ScriptedDialogService{};
            Put(u, blank ? erased : factory);
            const std::string first = Save(u, "first.mvl");
            ASSERT_EQ(first.rfind("\xEF\xBB\xBFKALVORINE DESIGN MULTI-VIEWER LAYOUT\r\n", 0), 0u);
            // The file names the unit's window counts and no other: loading it back asks nothing.
            EXPECT_NE(first.find("WINDOWS " + std::to_string(u.windows) + "\r\n"), std::string::npos);
            // Before the load, the unit is given the other content, so only the file can bring the
            // saved layouts back.
            Put(u, blank ? factory : erased);
            Load(u, "first.mvl");
            EXPECT_TRUE(host.dialogs.shown.empty()) << host.dialogs.shown.front().text.toStdString();
            // Only the factory case is compared byte for byte; the erased case is checked through
            // the second file alone.
            if (!blank) {
                EXPECT_TRUE(Held(u) == factory) << "the factory area did not come back";
            }
            const std::string second = Save(u, "second.mvl");
            EXPECT_TRUE(second == first) << "the file of the loaded unit differs from the file loaded";
            ExpectLinkGivenBack();
        }
    }
}

// A file saved from a unit with another window count asks first; No leaves the unit untouched, Yes
// replaces the layouts of the counts both have and keeps the rest.
TEST_F(LayoutFileRoundTripTest, AFileOfAnotherWindowCountAsksBeforeLoading) {
    const Unit& six = kUnits[2];
    const Unit& twelve = kUnits[4];
    Put(six, SYA_BuildDefaultLayoutArea(6, false, 32));  // 16:9 SD output, wide gaps
    const std::vector<uint8_t> before = SYA_BuildDefaultLayoutArea(12, true, 2);
    Put(twelve, before);
    Save(six, "six.mvl");
    const std::string question =
        "This layout file was saved from a multiviewer with 6 windows; this unit has 12. Load its layouts "
        "for 1 to 6 windows and keep the unit's other layouts?";
    EXPECT_EQ(LayoutFileWindowsQuestion(6, 12).toStdString(), question);

    host.dialogs = ScriptedDialogService{};
    // Answering No must leave the twelve-window unit's flash untouched: no write command, and the
    // same area as before.
    host.dialogs.answers = {DialogButton::No};
    const size_t writes = FlashWrites(twelve.serial);
    Load(twelve, "six.mvl");
    ASSERT_EQ(host.dialogs.shown.size(), 1u);
    EXPECT_EQ(host.dialogs.shown[0].text.toStdString(), question);
    EXPECT_EQ(host.dialogs.shown[0].defaultButton, DialogButton::No);
    EXPECT_EQ(FlashWrites(twelve.serial), writes);
    EXPECT_TRUE(Held(twelve) == before);
    ExpectLinkGivenBack();

    host.dialogs = ScriptedDialogService{};
    host.dialogs.answers = {DialogButton::Yes};
    Load(twelve, "six.mvl");
    ASSERT_EQ(host.dialogs.shown.size(), 1u);
    const std::vector<uint8_t> after = Held(twelve);
    const std::vector<uint8_t> six_area = Held(six);
    // Walks every window record of the twelve-window area: 4 modes × 32 layouts × (1 + 2 + … + 12
    // = 78) windows, which gives 9984 records. Counts of 1 to 6 windows must match the six-window
    // unit, and counts of 7 to 12 must keep their earlier records.
    size_t changed = 0;
    for (uint32_t m = 0; m < 4; ++m)
        for (uint32_t w = 1; w <= 12; ++w)
            for (uint32_t l = 0; l < 32; ++l)
                for (uint32_t k = 0; k < w; ++k) {
                    const SYA_LAYOUT_TYPE got = SYA_UnpackWindow(after, SYA_LayoutAddress(m, w, l) + 128 * k, 12);
                    const SYA_LAYOUT_TYPE want =
                        w <= 6 ? SYA_UnpackWindow(six_area, SYA_LayoutAddress(m, w, l) + 128 * k, 6)
                               : SYA_UnpackWindow(before, SYA_LayoutAddress(m, w, l) + 128 * k, 12);
                    ASSERT_EQ(got, want) << "mode " << m << ", " << w << " windows, layout " << l;
                    // Counts the records that differ from before; a load that changed nothing
                    // would leave this count at 0 and fail the check below.
                    changed += !(got == SYA_UnpackWindow(before, SYA_LayoutAddress(m, w, l) + 128 * k, 12));
                }
    EXPECT_GT(changed, 500u) << "the six-window layouts differ from the twelve-window unit's in many windows";
    ExpectLinkGivenBack();
}

// Maps a serial to its layout description. A converter and an unknown prefix both give nullopt.
TEST(SyaUnitLayouts, FromTheUnitsCode) {
    struct Case {
        const char* serial;
        std::optional<SyaUnitLayouts> expected;
    };
    const Case cases[] = {
        {"JUC10001", SyaUnitLayouts{4, true, false, false}},   // RV-FOLD 3: own flash base, 64 KiB
        {"GEA10001", SyaUnitLayouts{4, false, false, true}},   // VGRD-4W revision 0: 256 KiB
        {"SYA10001", SyaUnitLayouts{6, false, false, false}},  // VGRD-6W revision 0: 64 KiB
        {"SYB10001", SyaUnitLayouts{6, false, true, false}},   // revision 1: 4 KiB
        {"UJA10001", SyaUnitLayouts{9, false, true, false}},
        {"HNA10001", SyaUnitLayouts{16, false, false, false}},
        {"ZNA10001", std::nullopt},
        {"XYZ10001", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        EXPECT_EQ(SyaUnitLayoutsOf(c.serial), c.expected);
    }
}

}  // namespace
}  // namespace vantrel
