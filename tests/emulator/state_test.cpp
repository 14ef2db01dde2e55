// A unit leaving the bus, whichever way it goes; and the identity file of its saved state.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../common/temp_dir.h"
#include "emulator/bench_file.h"
#include "link/clock.h"
#include "wire.h"

namespace vantrel::emu::testing {
namespace {

struct VanishTest : BenchFixture {
    Device& dev = bench.AddDevice({.serial = "ZNA10234", .reenumeration_ms = 1500, .pin_bytes_per_second = 0});
    Device& other = bench.AddDevice({.serial = "SYA20117"});
};

// Unplugged, its port cycled or unplugged in the middle of a write: the unit leaves enumeration, its
// open handle goes dead (only FT_Close is still taken) and its bridge resets. Only a cycled port
// comes back by itself.
TEST_F(VanishTest, EveryWayOfLeavingTheBusLooksTheSame) {
    struct Case {
        const char* name;
        void (*leave)(VanishTest&, FT_HANDLE);
        bool comes_back;
    };
    const Case cases[] = {
        {"unplugged", [](VanishTest& t, FT_HANDLE) { t.dev.Unplug(); }, false},
        {"port cycled", [](VanishTest& t, FT_HANDLE h) { EXPECT_EQ(t.drv.FT_CyclePort(h), FT_OK); }, true},
        {"unplugged at a write",
         [](VanishTest& t, FT_HANDLE h) {
             t.dev.UnplugAtWrite(1);
             uint8_t b = pins::two_wire::kPreset;
             DWORD n = 0;
             EXPECT_EQ(t.drv.FT_Write(h, &b, 1, &n), FT_IO_ERROR);
             EXPECT_EQ(n, 0u);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev.Replug();
        FT_HANDLE h = Open("ZNA10234");
        ASSERT_EQ(drv.FT_SetBitMode(h, pins::two_wire::kMask, FT_BITMODE_SYNC_BITBANG), FT_OK);
        uint8_t b = pins::two_wire::kPreset;
        DWORD n = 0, rx = 0, tx = 0, ev = 0;
        ASSERT_EQ(drv.FT_Write(h, &b, 1, &n), FT_OK);

        c.leave(*this, h);
        EXPECT_FALSE(dev.Present());
        EXPECT_FALSE(dev.IsOpen());
        EXPECT_EQ(Serials(), (std::vector<std::string>{"SYA20117"}));
        EXPECT_EQ(drv.FT_GetStatus(h, &rx, &tx, &ev), FT_IO_ERROR) << "the handle is dead";
        BridgeState bridge = dev.Bridge();
        EXPECT_EQ(bridge.bit_mode, FT_BITMODE_RESET);
        EXPECT_EQ(bridge.direction_mask, pins::kNone);
        EXPECT_EQ(bridge.rx_queue, 0u);
        EXPECT_EQ(bridge.tx_queue, 0u);
        FT_HANDLE again = nullptr;
        EXPECT_EQ(drv.FT_OpenEx(const_cast<char*>("ZNA10234"), FT_OPEN_BY_SERIAL_NUMBER, &again),
                  FT_DEVICE_NOT_FOUND);
        EXPECT_EQ(drv.FT_Close(h), FT_OK);

        clock.SleepMs(1600);
        EXPECT_EQ(dev.Present(), c.comes_back) << "after the re-enumeration time";
        dev.Replug();
        EXPECT_EQ(Serials().size(), 2u);
        EXPECT_TRUE(other.Present()) << "the other unit stayed";
    }
}

TEST(IdentityFile, LinesSetTheirFieldAndNothingElse) {
    struct Case {
        const char* line;
        BridgeIdentity want;
    };
    const BridgeIdentity base{0x2E9B, 0x6000, "ZNA10234", "RV-TWINE", "", ""};
    auto with = [&base](auto change) {
        BridgeIdentity id = base;
        change(id);
        return id;
    };
    const Case cases[] = {
        {"serial = ZNB00007", with([](BridgeIdentity& id) { id.serial = "ZNB00007"; })},
        {"description = A = B", with([](BridgeIdentity& id) { id.description = "A = B"; })},
        {"vendor = 0x403", with([](BridgeIdentity& id) { id.vendor_id = 0x0403; })},
        {"product = 6001", with([](BridgeIdentity& id) { id.product_id = 0x6001; })},
        {"manufacturer = Kalvorine", with([](BridgeIdentity& id) { id.manufacturer = "Kalvorine"; })},
        {"manufacturer_id = KV", with([](BridgeIdentity& id) { id.manufacturer_id = "KV"; })},
        {"serial=ZNB00007", base},  // no " = ": not a setting
        {"colour = red", base},     // unknown key
        {"", base},
    };
    for (const Case& c : cases) {
        BridgeIdentity id = base;
        ApplyIdentityLine(c.line, id);
        EXPECT_EQ(id.serial, c.want.serial) << c.line;
        EXPECT_EQ(id.description, c.want.description) << c.line;
        EXPECT_EQ(id.vendor_id, c.want.vendor_id) << c.line;
        EXPECT_EQ(id.product_id, c.want.product_id) << c.line;
        EXPECT_EQ(id.manufacturer, c.want.manufacturer) << c.line;
        EXPECT_EQ(id.manufacturer_id, c.want.manufacturer_id) << c.line;
    }
}

TEST(IdentityFile, TextReadsBackAsTheSameIdentity) {
    BridgeIdentity id{0x0403, 0x6015, "FT0042AB", "USB <-> Serial", "", ""};
    EXPECT_EQ(IdentityText(id), "serial = FT0042AB\ndescription = USB <-> Serial\nvendor = 0x403\nproduct = 0x6015\n")
        << "manufacturer fields only when set";
    id.manufacturer = "Kalvorine";
    id.manufacturer_id = "KV";
    std::istringstream text(IdentityText(id));
    BridgeIdentity back;
    ReadIdentityText(text, back);
    EXPECT_EQ(back.serial, id.serial);
    EXPECT_EQ(back.description, id.description);
    EXPECT_EQ(back.vendor_id, id.vendor_id);
    EXPECT_EQ(back.product_id, id.product_id);
    EXPECT_EQ(back.manufacturer, id.manufacturer);
    EXPECT_EQ(back.manufacturer_id, id.manufacturer_id);
}

// Text values are written escaped, one line each, and read back to the same bytes: every byte an EEPROM
// string may hold (1 to 255) and the strings that would break a line or look like another key.
TEST(IdentityFile, TextValuesAreEscapedAndReadBackEqual) {
    struct Case {
        std::string value, written;
    };
    const Case cases[] = {
        {"RV-TWINE", "RV-TWINE"},
        {"Line 1\nvendor = 0x403", "Line 1\\nvendor = 0x403"},
        {"CR\rLF\nTAB\t", "CR\\rLF\\nTAB\\t"},
        {"back\\slash\\n", "back\\\\slash\\\\n"},
        {"\x01\x1F\x7F\x80\xFF", "\\x01\\x1F\\x7F\x80\xFF"},
        {"  spaces around  ", "  spaces around  "},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        BridgeIdentity id{0x2E9B, 0x6000, c.value, c.value, c.value, c.value};
        if (c.value.empty()) id.serial = "ZNA10234";
        const std::string text = IdentityText(id);
        EXPECT_NE(text.find("\ndescription = " + c.written + "\nvendor = 0x2e9b\n"), std::string::npos) << text;
        const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
        EXPECT_EQ(lines, c.value.empty() ? 4u : 6u);
        std::istringstream in(text);
        BridgeIdentity back;
        ReadIdentityText(in, back);
        EXPECT_EQ(back.serial, id.serial);
        EXPECT_EQ(back.description, id.description);
        EXPECT_EQ(back.manufacturer, id.manufacturer);
        EXPECT_EQ(back.manufacturer_id, id.manufacturer_id);
        EXPECT_EQ(back.vendor_id, 0x2E9B);
        EXPECT_EQ(back.product_id, 0x6000);
    }
    std::string every;
    for (int c = 1; c < 256; ++c) every += static_cast<char>(c);
    BridgeIdentity id{0x2E9B, 0x6000, every, every, every, every};
    std::istringstream in(IdentityText(id));
    BridgeIdentity back;
    ReadIdentityText(in, back);
    EXPECT_EQ(back.description, every);
    EXPECT_EQ(back.manufacturer_id, every);
}

// An identity file `text` is refused with `message` and changes nothing of the identity it was read into.
const BridgeIdentity kIdentityBase{0x2E9B, 0x6000, "ZNA10234", "RV-TWINE", "", ""};
void ExpectIdentityRefused(const std::string& text, const char* message) {
    SCOPED_TRACE(text);
    BridgeIdentity id = kIdentityBase;
    std::istringstream in(text);
    try {
        ReadIdentityText(in, id, "identity.txt");
        ADD_FAILURE() << "taken";
    } catch (const StateFileError& e) {
        EXPECT_STREQ(e.what(), message);
    }
    EXPECT_EQ(id.serial, kIdentityBase.serial);
    EXPECT_EQ(id.description, kIdentityBase.description);
    EXPECT_EQ(id.vendor_id, kIdentityBase.vendor_id);
    EXPECT_EQ(id.product_id, kIdentityBase.product_id);
}

// A text value with an escape the writer never writes refuses the file, naming the line.
TEST(IdentityFile, MalformedEscapesRefuseTheFile) {
    using namespace std::string_literals;
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"serial = ZNB00007\ndescription = A\\\n",
         "identity.txt:2: description: a backslash ends the value in \"A\\\""},
        {"description = \\q\n", "identity.txt:1: description: unknown escape \"\\q\" in \"\\q\""},
        {"manufacturer = \\x4\n",
         "identity.txt:1: manufacturer: \"\\x\" without two hexadecimal digits in \"\\x4\""},
        {"serial = \\xG0\n", "identity.txt:1: serial: \"\\x\" without two hexadecimal digits in \"\\xG0\""},
        {"serial = A\\x00\n", "identity.txt:1: serial: a NUL byte (\"\\x00\") in \"A\\x00\""},
        // A raw NUL byte would be written back as "\x00", which no reader takes.
        {"serial = ZNB1\ndescription = A \0B\n"s, "identity.txt:2: description: a NUL byte at character 3"},
    };
    for (const auto& c : cases) ExpectIdentityRefused(c.text, c.message);
}

// A saved device comes back with the identity and user area it had, as a restarted unit.
TEST_F(VanishTest, SavedStateRestoresIdentityAndUserArea) {
    test_common::ScopedTempDir dir(test_common::PerTestPath("vantrel-bench-state"));
    dev.SetCustomName("Studio A");
    dev.SaveState(dir.Path());
    ASSERT_TRUE(std::filesystem::exists(dir.Path() / kIdentityFile));
    {
        std::ofstream id(dir.Path() / kIdentityFile, std::ios::app);
        id << "serial = ZNA77777\n";  // a later line wins
    }
    Device& fresh = bench.AddDevice({.serial = "ZNA10234"});
    fresh.LoadState(dir.Path());
    EXPECT_EQ(fresh.Serial(), "ZNA77777");
    EXPECT_EQ(fresh.Description(), dev.Description());
    EXPECT_EQ(fresh.VendorId(), 0x2E9B);
    EXPECT_EQ(fresh.CustomName(), "Studio A");
}

// A vendor or product that is not a 16-bit hexadecimal number refuses the whole file, naming its line,
// and takes nothing of it (not even the good lines before the bad one).
TEST(IdentityFile, MalformedNumbersRefuseTheFileNamingTheLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"serial = ZNB00007\nvendor = x\n", "identity.txt:2: vendor: not a hexadecimal number: \"x\""},
        {"product = 0x123456789012345678\n",
         "identity.txt:1: product: too large for 16 bits: \"0x123456789012345678\""},
        {"serial = ZNB00007\ndescription = B\nproduct = 0x10000\n",
         "identity.txt:3: product: too large for 16 bits: \"0x10000\""},
        {"vendor = \n", "identity.txt:1: vendor: not a hexadecimal number: \"\""},
        {"vendor = 0x\n", "identity.txt:1: vendor: not a hexadecimal number: \"0x\""},
        {"vendor = -1\n", "identity.txt:1: vendor: not a hexadecimal number: \"-1\""},
        {"product = 0x60 01\n", "identity.txt:1: product: not a hexadecimal number: \"0x60 01\""},
    };
    for (const Case& c : cases) ExpectIdentityRefused(c.text, c.message);
    // The largest 16-bit value, in either case and with or without "0x", is a number like any other.
    BridgeIdentity id = kIdentityBase;
    std::istringstream in("vendor = 0xFFFF\nproduct = ffff \n");
    ReadIdentityText(in, id);
    EXPECT_EQ(id.vendor_id, 0xFFFF);
    EXPECT_EQ(id.product_id, 0xFFFF);
}

// A unit whose saved identity is malformed starts from its set-up, saved user area and all: the
// message names the file and line.
TEST_F(VanishTest, MalformedIdentityFileLeavesTheUnitAsSetUp) {
    test_common::ScopedTempDir dir(test_common::PerTestPath("vantrel-bench-state"));
    dev.SetCustomName("Studio A");
    dev.SaveState(dir.Path());
    std::ofstream(dir.Path() / kIdentityFile, std::ios::app) << "serial = ZNA77777\nvendor = x\n";
    Device& fresh = bench.AddDevice({.serial = "ZNA10234"});
    std::string custom_name = fresh.CustomName();
    ::testing::internal::CaptureStderr();
    fresh.LoadState(dir.Path());
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find((dir.Path() / kIdentityFile).string() + ":6: vendor: not a hexadecimal number"),
              std::string::npos)
        << err;
    EXPECT_EQ(fresh.Serial(), "ZNA10234");
    EXPECT_EQ(fresh.VendorId(), 0x2E9B);
    EXPECT_EQ(fresh.CustomName(), custom_name) << "nothing of the saved state is taken";
    EXPECT_TRUE(fresh.Present());
}

// A session over a state folder with one malformed unit: that unit starts from the bench file, every
// other unit loads its saved state, none goes missing.
TEST(BenchStateFolder, MalformedUnitLeavesTheOtherUnitsUntouched) {
    namespace fs = std::filesystem;
    test_common::ScopedTempDir dir(test_common::PerTestPath("vantrel-bench-state"));
    const fs::path bench_file = dir.Path() / "test.bench";
    std::ofstream(bench_file) << "state = state\n"
                                 "[device]\nserial = ZNA10234\ncustom_name = Studio A\n"
                                 "[device]\nserial = SYA20117\ncustom_name = Gallery\n"
                                 "[device]\nserial = ZNB00001\ncustom_name = Truck 3\n";
    VirtualClock clock;
    {
        BenchSession first(clock, bench_file);  // writes every unit's state folder
        for (const char* serial : {"ZNA10234", "SYA20117", "ZNB00001"}) {
            Device* d = first.bench().Find(serial);
            ASSERT_NE(d, nullptr);
            d->SetCustomName(std::string("Saved ") + serial);
        }
        first.SaveChanged();
    }
    const fs::path bad = dir.Path() / "state" / "SYA20117" / kIdentityFile;
    std::ofstream(bad, std::ios::app) << "product = 0x123456789012345678\n";
    std::ofstream(dir.Path() / "state" / "ZNB00001" / kIdentityFile, std::ios::app) << "description = Renamed\n";

    ::testing::internal::CaptureStderr();
    BenchSession second(clock, bench_file);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(bad.string() + ":5: product: too large for 16 bits"), std::string::npos) << err;
    EXPECT_EQ(second.bench().Size(), 3u);
    Device* malformed = second.bench().Find("SYA20117");
    ASSERT_NE(malformed, nullptr);
    EXPECT_EQ(malformed->CustomName(), "Gallery") << "from the bench file";
    EXPECT_EQ(malformed->ProductId(), 0x6000);
    Device* a = second.bench().Find("ZNA10234");
    Device* b = second.bench().Find("ZNB00001");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->CustomName(), "Saved ZNA10234");
    EXPECT_EQ(b->CustomName(), "Saved ZNB00001");
    EXPECT_EQ(b->Description(), "Renamed");
}

}  // namespace
}  // namespace vantrel::emu::testing
