// The bench as a shared driver library loaded through the real loader, its bench file, saved state
// and capture files; the variant without FT_EEPROM_Program; the demo bench.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "emulator/bench_file.h"
#include "emulator/parts/board.h"
#include "link/staging_avr.h"
#include "link/staging_flash.h"
#include "wire.h"

namespace vantrel::emu::testing {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A temporary folder with a bench file; the library finds it through VANTREL_BENCH.
struct LibraryTest : ::testing::Test {
    fs::path dir;
    d2xx::Binding drv;
    Wire wire{drv};

    LibraryTest() {
        dir = fs::temp_directory_path() / ("vantrel-bench-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "test.bench") << "# a small bench\n"
                                             "state = saved\n"
                                             "[device]\n"
                                             "serial = ZNA10234\n"
                                             "custom_name = Bench One\n"
                                             "register 48 = 2 0x01\n"
                                             "[device]\n"
                                             "serial = YRB3A0F2\n"
                                             "register 300 = \"HELLO # not a comment\"\n";
        ::setenv("VANTREL_BENCH", (dir / "test.bench").c_str(), 1);
        ::unsetenv("VANTREL_BENCH_CAPTURE");
        // The library runs on the system clock: its bridges clock their pins in real time.
        wire.clock_sleep_ = [](uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    }
    ~LibraryTest() override {
        drv.Unload();
        ::unsetenv("VANTREL_BENCH");
        ::unsetenv("VANTREL_BENCH_CAPTURE");
        fs::remove_all(dir);
    }
    void Load(const char* path = VANTREL_TEST_BENCH_LIBRARY) { drv.Attach(d2xx::OpenSharedLibrary(path)); }
    std::vector<std::string> Serials() {
        DWORD n = 0;
        EXPECT_EQ(drv.FT_CreateDeviceInfoList(&n), FT_OK);
        std::vector<FT_DEVICE_LIST_INFO_NODE> nodes(n);
        if (n) {
            EXPECT_EQ(drv.FT_GetDeviceInfoList(nodes.data(), &n), FT_OK);
        }
        std::vector<std::string> out;
        for (auto& node : nodes) out.emplace_back(node.SerialNumber);
        return out;
    }
    std::string CustomName(const char* serial) {
        FT_HANDLE h = nullptr;
        EXPECT_EQ(drv.FT_OpenEx(const_cast<char*>(serial), FT_OPEN_BY_SERIAL_NUMBER, &h), FT_OK);
        UCHAR name[17] = {};
        DWORD got = 0;
        EXPECT_EQ(drv.FT_EE_UARead(h, name, 16, &got), FT_OK);
        EXPECT_EQ(drv.FT_Close(h), FT_OK);
        return reinterpret_cast<char*>(name);
    }
};

TEST_F(LibraryTest, LoadedFromAPathItServesTheBenchFileAndKeepsStateAcrossAReload) {
    Load();
    EXPECT_EQ(Serials(), (std::vector<std::string>{"ZNA10234", "YRB3A0F2"}));
    EXPECT_EQ(CustomName("ZNA10234"), "Bench One");
    EXPECT_EQ(wire.ReadTwoWire("ZNA10234", 0, 6), (std::vector<uint8_t>{'G', 'W', 0, 1, 0, 7}));
    EXPECT_EQ(wire.ReadTwoWire("ZNA10234", 48, 2), (std::vector<uint8_t>{2, 1}));
    EXPECT_EQ(wire.ReadFourLine("YRB3A0F2", 300, 5), (std::vector<uint8_t>{'H', 'E', 'L', 'L', 'O'}));

    ASSERT_TRUE(wire.WriteTwoWire("ZNA10234", 48, {5}));
    ASSERT_TRUE(wire.WriteFourLine("YRB3A0F2", 0x20000, {0x99}));
    FT_HANDLE h = nullptr;
    ASSERT_EQ(drv.FT_OpenEx(const_cast<char*>("ZNA10234"), FT_OPEN_BY_SERIAL_NUMBER, &h), FT_OK);
    UCHAR name[17] = "Renamed";
    ASSERT_EQ(drv.FT_EE_UAWrite(h, name, 17), FT_OK);
    ASSERT_EQ(drv.FT_Close(h), FT_OK);

    // Saved on close, as plain files.
    fs::path zna = dir / "saved" / "ZNA10234";
    std::string regs = Slurp(zna / "registers.bin");
    ASSERT_EQ(regs.size(), 0x8000u);
    EXPECT_EQ(regs[48], 5);
    EXPECT_EQ(Slurp(zna / "user-area.bin").substr(0, 8), std::string("Renamed\0", 8));
    EXPECT_NE(Slurp(zna / "identity.txt").find("serial = ZNA10234"), std::string::npos);
    EXPECT_NE(Slurp(dir / "saved" / "YRB3A0F2" / "registers-high.txt").find("0x20000 0x99"),
              std::string::npos);

    drv.Unload();
    Load();
    EXPECT_EQ(CustomName("ZNA10234"), "Renamed");
    EXPECT_EQ(wire.ReadTwoWire("ZNA10234", 48, 2), (std::vector<uint8_t>{5, 1}));
    EXPECT_EQ(wire.ReadFourLine("YRB3A0F2", 0x20000, 1), (std::vector<uint8_t>{0x99}));
}

// Flash and MCU memories through the library: what is written to them is saved as raw images when the
// device is closed and the library unloaded, and wins over the bench file at the next load; a unit's
// folder deleted starts it afresh from the bench file.
TEST_F(LibraryTest, FlashAndMcuMemoriesPersistAsRawImagesAndWinOverTheBenchFile) {
    using Bytes = std::vector<uint8_t>;
    std::ofstream(dir / "test.bench") << "state = saved\n"
                                         "[device]\nserial = KJB0M7R2\nchip_erase_ms = 20\n"
                                         "[device]\nserial = UJA40512\nflash_image = 1.0\n";
    const fs::path kjb = dir / "saved" / "KJB0M7R2", uja = dir / "saved" / "UJA40512";
    const Bytes data = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                        0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    auto sleep_ms = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    // The MCU of the UJA in programming mode (the link's mask and preset for a two-wire unit).
    auto mcu_program_mode = [&] {
        ASSERT_TRUE(wire.Open("UJA40512", pins::mcu::kMaskSpi, pins::mcu::kPresetSpi));
        ASSERT_TRUE(wire.PinsWrite(0x20) && wire.PinsWrite(0x00));
        ASSERT_TRUE(wire.Flush(staging::AvrInstruction(0xAC, 0x53, 0x00, 0x00)));
        Bytes s = wire.Read(staging::avr::kInstructionBytes);
        ASSERT_EQ(s.size(), staging::avr::kInstructionBytes);
        ASSERT_EQ(staging::DecodeAvrByte(s.data(), staging::avr::kEchoFirstSample), 0x53);
    };
    auto mcu = [&](uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
        EXPECT_TRUE(wire.Drain() && wire.Flush(staging::AvrInstruction(b1, b2, b3, b4)));
        Bytes s = wire.Read(staging::avr::kInstructionBytes);
        return s.size() == staging::avr::kInstructionBytes
                   ? staging::DecodeAvrByte(s.data(), staging::avr::kReplyFirstSample)
                   : uint8_t(0xEE);
    };

    Load();
    EXPECT_EQ(wire.ReadTwoWire("KJB0M7R2", 0, 6), (Bytes{'G', 'W', 0, 1, 0, 1}));
    EXPECT_EQ(wire.ReadTwoWire("UJA40512", 0, 6), (Bytes{'G', 'W', 0, 1, 0, 0}));
    EXPECT_FALSE(fs::exists(kjb / "flash.bin")) << "the bench file gives this flash anyway";
    EXPECT_EQ(fs::file_size(uja / "mcu-flash.bin"), 128u * 1024);

    // KJB: chip erase with the FPGA held in reset and D7 routing the pins to the flash, then one page.
    ASSERT_TRUE(wire.Open("KJB0M7R2", pins::flash::kHoldMaskSpi, pins::flash::kPresetSpi));
    ASSERT_TRUE(wire.PinsWrite(pins::flash::kParkSpi));
    ASSERT_TRUE(wire.Flush(staging::SpiChipErase()));
    sleep_ms(60);
    staging::Pins page;
    staging::SpiPageProgram(page, 0x1000, data.data(), uint32_t(data.size()));
    ASSERT_TRUE(wire.Drain() && wire.Flush(page));
    ASSERT_TRUE(wire.Close());
    // UJA: EEPROM byte 5 := 5Ah and low fuse := E1h.
    mcu_program_mode();
    mcu(0xC0, 0x00, 0x05, 0x5A);
    sleep_ms(30);
    mcu(0xAC, 0xA0, 0x00, 0xE1);
    sleep_ms(30);
    ASSERT_TRUE(wire.Close());
    drv.Unload();

    Bytes flash = [&] {
        std::string f = Slurp(kjb / "flash.bin");
        return Bytes(f.begin(), f.end());
    }();
    ASSERT_EQ(flash.size(), 1u << 20);
    Bytes expected(flash.size(), 0xFF);
    std::copy(data.begin(), data.end(), expected.begin() + 0x1000);
    EXPECT_EQ(flash, expected);
    EXPECT_EQ(Slurp(uja / "mcu-eeprom.bin").at(5), '\x5A');
    EXPECT_EQ(Slurp(uja / "mcu-fuses.bin").substr(0, 2), "\xE1\x11");
    EXPECT_FALSE(fs::exists(uja / "flash.bin"));

    Load();
    // The erased flash was loaded instead of the bench file's image: the FPGA finds nothing to boot.
    EXPECT_EQ(wire.ReadTwoWire("KJB0M7R2", 0, 2), (Bytes{0xFF, 0xFF}));
    EXPECT_EQ(wire.ReadTwoWire("UJA40512", 0, 6), (Bytes{'G', 'W', 0, 1, 0, 0}));
    ASSERT_TRUE(wire.Open("KJB0M7R2", pins::flash::kHoldMaskSpi, pins::flash::kPresetSpi));
    ASSERT_TRUE(wire.PinsWrite(pins::flash::kParkSpi));
    staging::Pins read;
    staging::SpiRead(read, 0x1000, uint32_t(data.size()));
    ASSERT_TRUE(wire.Drain() && wire.Flush(read));
    Bytes samples = wire.Read(DWORD(read.size()));
    ASSERT_EQ(samples.size(), read.size());
    Bytes back(data.size());
    staging::DecodeSpiRead(samples.data(), uint32_t(back.size()), back.data());
    EXPECT_EQ(back, data);
    ASSERT_TRUE(wire.Close());
    mcu_program_mode();
    EXPECT_EQ(mcu(0xA0, 0x00, 0x05, 0x00), 0x5A);
    EXPECT_EQ(mcu(0x50, 0x00, 0x00, 0x00), 0xE1);
    ASSERT_TRUE(wire.Close());
    drv.Unload();

    fs::remove_all(kjb);
    Load();
    EXPECT_EQ(wire.ReadTwoWire("KJB0M7R2", 0, 6), (Bytes{'G', 'W', 0, 1, 0, 1}));
}

TEST_F(LibraryTest, CaptureFilesRecordEveryPinByteWritten) {
    ::setenv("VANTREL_BENCH_CAPTURE", (dir / "pins").c_str(), 1);
    Load();
    ASSERT_TRUE(wire.WriteTwoWire("ZNA10234", 48, {0x06}));
    ASSERT_TRUE(wire.WriteFourLine("YRB3A0F2", 64, {0x12, 0x34}));
    drv.Unload();
    uint8_t one = 0x06, two[2] = {0x12, 0x34};
    staging::Pins zna = {0x48};  // the preset, then the frame
    auto frame = staging::TwoWireWriteFrame(48, &one, 1);
    zna.insert(zna.end(), frame.begin(), frame.end());
    staging::Pins yrb = {0x04};
    auto qframe = staging::FourLineWriteFrame(64, two, 2);
    yrb.insert(yrb.end(), qframe.begin(), qframe.end());
    EXPECT_EQ(Slurp(dir / "pins" / "ZNA10234.pins"), std::string(zna.begin(), zna.end()));
    EXPECT_EQ(Slurp(dir / "pins" / "YRB3A0F2.pins"), std::string(yrb.begin(), yrb.end()));
}

TEST_F(LibraryTest, ABrokenBenchFileFailsEveryCall) {
    std::ofstream(dir / "test.bench") << "[device]\nserial = ZNA1\ncolour = blue\n";
    ::testing::internal::CaptureStderr();
    Load();
    DWORD n = 0;
    EXPECT_EQ(drv.FT_CreateDeviceInfoList(&n), FT_OTHER_ERROR);
    FT_HANDLE h = nullptr;
    EXPECT_EQ(drv.FT_OpenEx(const_cast<char*>("ZNA1"), FT_OPEN_BY_SERIAL_NUMBER, &h), FT_OTHER_ERROR);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("test.bench:3: unknown device setting \"colour\""), std::string::npos) << err;
}

TEST_F(LibraryTest, TheLibraryExportsEveryDriverFunctionAndTheVariantAllButOne) {
    auto full = d2xx::OpenSharedLibrary(VANTREL_TEST_BENCH_LIBRARY);
    auto variant = d2xx::OpenSharedLibrary(VANTREL_TEST_BENCH_NO_EEPROM_LIBRARY);
    int count = 0;
#define VANTREL_TEST_CHECK_EXPORT(name, params, args)      \
    ++count;                                               \
    EXPECT_NE(full->Find(#name), nullptr) << #name;        \
    if (std::string(#name) == "FT_EEPROM_Program") {       \
        EXPECT_EQ(variant->Find(#name), nullptr);          \
    } else {                                               \
        EXPECT_NE(variant->Find(#name), nullptr) << #name; \
    }
    VANTREL_D2XX_FUNCTIONS(VANTREL_TEST_CHECK_EXPORT)
#undef VANTREL_TEST_CHECK_EXPORT
    EXPECT_EQ(count, 22);
    // Nothing of the bench's own insides is visible.
    EXPECT_EQ(full->Find("_ZN7vantrel3emu5BenchC1ERNS_5ClockE"), nullptr);
}

TEST_F(LibraryTest, TheVariantListsAndReadsDevicesAndFailsOnlyTheMissingFunction) {
    Load(VANTREL_TEST_BENCH_NO_EEPROM_LIBRARY);
    EXPECT_EQ(Serials().size(), 2u);
    EXPECT_EQ(wire.ReadTwoWire("ZNA10234", 0, 2), (std::vector<uint8_t>{'G', 'W'}));
    FT_HANDLE h = nullptr;
    ASSERT_EQ(drv.FT_OpenEx(const_cast<char*>("ZNA10234"), FT_OPEN_BY_SERIAL_NUMBER, &h), FT_OK);
    EXPECT_THROW(
        {
            try {
                drv.FT_EEPROM_Program(h, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
            } catch (const d2xx::LibraryError& e) {
                EXPECT_STREQ(e.what(), "USB LIBRARY ERROR (EEPROM_Program)");
                throw;
            }
        },
        d2xx::LibraryError);
    EXPECT_EQ(drv.FT_Close(h), FT_OK);
}

TEST(BenchFileTest, ProblemsAreReportedWithTheirLine) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"[device]\nserial = UK2 \0= \"CAM\n"s, "t:2: a NUL byte: a bench file is text"},
        {"[device]\nserial = ZNA1\nvendor = 0x10000\n", "t:3: number out of range: \"0x10000\""},
        {"[device]\nserial = ZNA1\nregister 6 = 1 x2\n", "t:3: not a number: \"x2\""},
        {"[device]\nserial = ZNA1\nregister 0x7FFF = 1 2\n", "t:3: register bytes run past address 0x7FFF"},
        {"[device]\ncustom_name = A\n", "t:2: a [device] section has no serial"},
        {"[device]\nserial = ZNA1\ncustom_name = seventeen chars!!\n",
         "t:3: a custom name has at most 16 characters"},
        {"speed = 9\n", "t:1: unknown bench setting \"speed\""},
        {"[device]\nserial ZNA1\n", "t:2: expected \"key = value\" or [device]"},
        {"[device]\nserial = ZNA1\nbus = three-wire\n", "t:3: bus is two-wire, four-line or none"},
        {"[device]\nserial = ZNA1\nregister 9 = \"open\n", "t:3: text without its closing quote"},
        {"[device]\nserial = ZNA1\nflash = maybe\n", "t:3: flash is yes or no"},
        {"[device]\nserial = ZNA1\nmcu = 1\n", "t:3: mcu is yes or no"},
        {"[device]\nserial = ZNA1\nflash_image = newest\n",
         "t:3: flash_image is latest, major.minor or blank"},
        {"[device]\nserial = ZNA1\nflash_image = 1.x\n", "t:3: not a number: \"x\""},
        {"[device]\nserial = ZNA1\nfirmware = 1.7\nflash_image = blank\n[device]\nserial = ZNA2\n",
         "t:4: firmware and flash_image both give the image in the flash: give one"},
        {"[device]\nserial = ZNA1\nflash_image = 1.0\nfirmware = 1.0\n",
         "t:4: firmware and flash_image both give the image in the flash: give one"},
        {"[device]\nserial = ZNA1\nchip_erase_ms = 5\nflash = no\n", "t:4: chip_erase_ms needs a flash"},
        {"[device]\nserial = ZNA1\nflash = no\nflash_image = latest\n", "t:4: flash_image needs a flash"},
        {"[device]\nserial = UJA1\nmcu_fuses = 0xAF 0x11\nmcu = no\n", "t:4: mcu_fuses needs an MCU"},
        {"[device]\nserial = UJA1\nmcu_fuses = 0xAF\n", "t:3: mcu_fuses is the low and the high fuse"},
        {"[device]\nserial = UJA1\nmcu_fuses = 0xAF 0x11 0xFD\n",
         "t:3: mcu_fuses is the low and the high fuse"},
        {"[device]\nserial = UJA1\nmcu_fuses = 0xAF 0x111\n", "t:3: number out of range: \"0x111\""},
        {"[device]\nserial = ZNA1\nchip_erase_ms = fast\n", "t:3: not a number: \"fast\""},
        {"[device]\nserial = ZNA1\npin_rate = 200000000\n", "t:3: number out of range: \"200000000\""},
        {"[device]\nserial = ZNA1\naccess = maybe\n", "t:3: access is granted or denied"},
    };
    for (const Case& c : cases) {
        try {
            ParseBenchText(c.text, "/b", "t");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const BenchFileError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

// A unit the system refuses this user: listed like any other (and not as open elsewhere), but every
// open fails as the driver reports it; granting access lets it open.
TEST(BenchFileTest, AccessDeniedUnitIsListedButDoesNotOpen) {
    BenchFile f = ParseBenchText("[device]\nserial = ZNA1\naccess = denied\n[device]\nserial = ZNA2\n"
                                 "access = granted\n", "/b", "t");
    ASSERT_EQ(f.devices.size(), 2u);
    EXPECT_TRUE(f.devices[0].config.access_denied);
    EXPECT_FALSE(f.devices[1].config.access_denied);

    VirtualClock clock;
    Bench bench(clock);
    Device& refused = bench.AddDevice(f.devices[0].config);
    bench.AddDevice(f.devices[1].config);
    DWORD n = 0;
    ASSERT_EQ(bench.FT_CreateDeviceInfoList(&n), FT_OK);
    ASSERT_EQ(n, 2u);
    FT_DEVICE_LIST_INFO_NODE nodes[2] = {};
    ASSERT_EQ(bench.FT_GetDeviceInfoList(nodes, &n), FT_OK);
    EXPECT_STREQ(nodes[0].SerialNumber, "ZNA1");
    EXPECT_EQ(nodes[0].Flags & FT_FLAGS_OPENED, 0u);
    FT_HANDLE h = nullptr;
    EXPECT_EQ(bench.FT_OpenEx(const_cast<char*>("ZNA1"), FT_OPEN_BY_SERIAL_NUMBER, &h), FT_DEVICE_NOT_OPENED);
    ASSERT_EQ(bench.FT_OpenEx(const_cast<char*>("ZNA2"), FT_OPEN_BY_SERIAL_NUMBER, &h), FT_OK);
    EXPECT_EQ(bench.FT_Close(h), FT_OK);
    refused.SetAccessDenied(false);
    ASSERT_EQ(bench.FT_OpenEx(const_cast<char*>("ZNA1"), FT_OPEN_BY_SERIAL_NUMBER, &h), FT_OK);
    EXPECT_EQ(bench.FT_Close(h), FT_OK);
}

TEST(BenchFileTest, SettingsAreTakenAsWritten) {
    BenchFile f = ParseBenchText(
        "state = none\ncapture = cap\n[device]\nserial = RHF00001\ndescription = Lab unit\nchip = FT245R\n"
        "bus = two-wire\nfamily = multiviewer\nfirmware = 2.10\nfpga_load_ms = 5\nreenumeration_ms = 7\n"
        "user_area_size = 32\nregister 4 = 1 0x02 \"ab\"\nwrite_only 900 = 0x5A\n",
        "/b", "t");
    EXPECT_FALSE(f.state_dir);
    EXPECT_EQ(*f.capture_dir, fs::path("/b/cap"));
    ASSERT_EQ(f.devices.size(), 1u);
    const DeviceConfig& c = f.devices[0].config;
    EXPECT_EQ(c.serial, "RHF00001");
    EXPECT_EQ(*c.description, "Lab unit");
    EXPECT_EQ(*c.chip, ChipType::FT245R);
    EXPECT_EQ(*c.bus, BusVariant::TwoWire);
    EXPECT_EQ(*c.family, Family::Multiviewer);
    EXPECT_EQ(*c.firmware, (FirmwareVersion{2, 10}));
    EXPECT_EQ(c.fpga_load_ms, 5u);
    EXPECT_EQ(c.reenumeration_ms, 7u);
    EXPECT_EQ(c.user_area_size, 32u);
    EXPECT_EQ(c.registers, (std::vector<uint8_t>{0, 0, 0, 0, 1, 2, 'a', 'b'}));
    EXPECT_EQ(f.devices[0].write_only.at(900), 0x5A);
    // Left out, the board settings take their defaults.
    EXPECT_FALSE(c.flash);
    EXPECT_FALSE(c.blank_flash);
    EXPECT_FALSE(c.chip_erase_ms);
    EXPECT_FALSE(c.mcu);
    EXPECT_FALSE(c.mcu_fuses);
    EXPECT_FALSE(c.pin_bytes_per_second);
}

TEST(BenchFileTest, BoardSettingsAreTakenAsWritten) {
    struct Case {
        const char* lines;
        std::function<void(const DeviceConfig&)> check;
    };
    const Case cases[] = {
        {"flash = no\nmcu = yes\npin_rate = 0\n",
         [](const DeviceConfig& c) {
             EXPECT_EQ(c.flash, false);
             EXPECT_EQ(c.mcu, true);
             EXPECT_EQ(c.pin_bytes_per_second, 0u);
         }},
        {"flash = YES\nflash_image = 1.0\nchip_erase_ms = 250\nmcu = no\npin_rate = 250000\n",
         [](const DeviceConfig& c) {
             EXPECT_EQ(c.flash, true);
             EXPECT_EQ(c.firmware, (FirmwareVersion{1, 0}));
             EXPECT_FALSE(c.blank_flash);
             EXPECT_EQ(c.chip_erase_ms, 250u);
             EXPECT_EQ(c.mcu, false);
             EXPECT_EQ(c.pin_bytes_per_second, 250000u);
         }},
        {"flash_image = blank\nmcu_fuses = 0xE1 153\n",
         [](const DeviceConfig& c) {
             EXPECT_TRUE(c.blank_flash);
             EXPECT_FALSE(c.firmware);
             EXPECT_EQ(c.mcu_fuses, (std::array<uint8_t, 2>{0xE1, 0x99}));
         }},
        {"flash_image = Latest\n",
         [](const DeviceConfig& c) {
             EXPECT_FALSE(c.firmware);
             EXPECT_FALSE(c.blank_flash);
         }},
        {"firmware = 1.0\n",
         [](const DeviceConfig& c) {
             EXPECT_EQ(c.firmware, (FirmwareVersion{1, 0}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        BenchFile f = ParseBenchText(std::string("[device]\nserial = UJA40512\n") + c.lines, "/b", "t");
        ASSERT_EQ(f.devices.size(), 1u);
        c.check(f.devices[0].config);
    }
}

// Flash contents from files: laid over the image where the file says, the rest of the image and the
// boot untouched; a file that is missing, too large for the unit's flash or overlapping another is
// refused at its line.
TEST(BenchFileTest, FlashFilesAreLaidOverTheImageOrRefusedAtTheirLine) {
    const fs::path dir = fs::temp_directory_path() / ("vantrel-flash-file-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "folder");
    std::vector<uint8_t> run(300);
    for (size_t i = 0; i < run.size(); ++i) run[i] = uint8_t(i * 7 + 1);
    std::ofstream(dir / "run.bin", std::ios::binary).write(reinterpret_cast<const char*>(run.data()), 300);
    const uint32_t flash_size = FlashSizeOfCode("ZNA");
    const uint32_t at = flash_size - 300;  // the last bytes of the flash, past the firmware image

    BenchFile f = ParseBenchText("[device]\nserial = ZNA10001\nflash_file " + std::to_string(at) + " = run.bin\n",
                                 dir, "t");
    ASSERT_EQ(f.devices.size(), 1u);
    EXPECT_EQ(f.devices[0].config.flash_bytes.at(at), run);
    VirtualClock clock;
    Bench bench(clock);
    Device& d = bench.AddDevice(f.devices[0].config);
    const std::vector<uint8_t>& memory = d.Parts().flash->Memory();
    EXPECT_EQ(std::vector<uint8_t>(memory.begin() + at, memory.end()), run);
    const FirmwareVersion v = *LatestFirmwareOfCode("ZNA");
    const std::vector<uint8_t> image = BuildSyntheticFpgaImage(*FirmwareRecordOfCode("ZNA"), v.major, v.minor);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), memory.begin()));
    EXPECT_EQ(memory[at - 1], 0xFF);

    struct Case {
        std::string lines;
        std::string error;
    };
    const Case cases[] = {
        {"flash_file 0 = missing.bin\n", "t:3: flash_file \"missing.bin\" is not a file"},
        {"flash_file 0 = folder\n", "t:3: flash_file \"folder\" is not a file"},
        {"flash_file 0 = \n", "t:3: flash_file \"\" is not a file"},
        {"flash_file 0x100000000 = run.bin\n", "t:3: number out of range: \"0x100000000\""},
        {"flash_file " + std::to_string(at + 1) + " = run.bin\n",
         "t:3: flash_file bytes at " + std::to_string(at + 1) + " run past the end of the " +
             std::to_string(flash_size) + "-byte flash"},
        {"flash_file 0x1000 = run.bin\nflash_file 0x1100 = run.bin\n", "t:4: flash_file bytes overlap the bytes at 4096"},
        {"flash_file 0x1000 = run.bin\nflash = no\n", "t:4: flash_file needs a flash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        try {
            ParseBenchText("[device]\nserial = ZNA10001\n" + c.lines, dir, "t");
            ADD_FAILURE() << "accepted";
        } catch (const BenchFileError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
    fs::remove_all(dir);
}

// The demo bench in the demo folder: the devices a new user sees.
TEST(DemoBenchTest, HoldsTheFourFamiliesWithCatalogueVersionsAndAForeignBridge) {
    VirtualClock clock;
    fs::path state = fs::temp_directory_path() / ("vantrel-demo-" + std::to_string(::getpid()));
    fs::remove_all(state);
    BenchFile f = ParseBenchFile(VANTREL_TEST_DEMO_BENCH);
    ASSERT_TRUE(f.state_dir);
    EXPECT_EQ(f.state_dir->filename(), "state");
    Bench bench(clock);
    for (auto& d : f.devices) bench.AddDevice(d.config);
    d2xx::Binding drv;
    drv.Attach(InProcessLibrary(bench));
    Wire wire(drv);
    wire.clock_sleep_ = [&](uint32_t ms) { clock.SleepMs(ms); };
    struct Expect {
        const char* serial;
        BusVariant bus;
        Family family;
        std::vector<uint8_t> head;
        const char* custom_name;
    };
    const Expect expected[] = {
        {"ZNA10234", BusVariant::TwoWire, Family::Converter, {'G', 'W', 0, 1, 0, 7}, "Studio A"},
        {"SYA20117", BusVariant::TwoWire, Family::Multiviewer, {'G', 'W', 0, 1, 0, 5}, "Gallery Wall"},
        {"YRB3A0F2", BusVariant::FourLine, Family::Extended, {'G', 'W', 0, 1, 0, 5}, "Edit Suite 2"},
        {"UJA40512", BusVariant::TwoWire, Family::Multiviewer, {'G', 'W', 0, 1, 0, 2}, "Control Room"},
        {"KJB0M7R2", BusVariant::TwoWire, Family::Converter, {'G', 'W', 0, 1, 0, 0}, "Truck 3"},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.serial);
        Device* d = bench.Find(e.serial);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Bus(), e.bus);
        EXPECT_EQ(d->family(), e.family);
        EXPECT_EQ(d->CustomName(), e.custom_name);
        auto head = e.bus == BusVariant::FourLine ? wire.ReadFourLine(e.serial, 0, 6)
                                                  : wire.ReadTwoWire(e.serial, 0, 6);
        EXPECT_EQ(head, e.head);
        // Each unit boots from its flash, the models with an MCU have it.
        BoardParts parts = d->Parts();
        ASSERT_NE(parts.flash, nullptr);
        ASSERT_NE(parts.boot, nullptr);
        EXPECT_EQ(parts.mcu != nullptr, std::string(e.serial).rfind("UJA", 0) == 0);
    }
    // The unit back from the field runs older firmware than the catalogue's: its panel asks for the
    // update.
    EXPECT_NE(*LatestFirmwareOfCode("KJB"), (FirmwareVersion{1, 0}));
    // The converter's SDI input is locked (HD, fractional rate, code 5: 1920x1080i59.94), HDMI absent.
    EXPECT_EQ(wire.ReadTwoWire("ZNA10234", 16, 4), (std::vector<uint8_t>{0x85, 0x06, 0x00, 0x00}));
    Device* foreign = bench.Find("A10KZP3Q");
    ASSERT_NE(foreign, nullptr);
    EXPECT_EQ(foreign->VendorId(), 0x0403);
    drv.Unload();
    fs::remove_all(state);
}

// Parts put on a device by the board builder keep their state in the device's folder too.
TEST(BenchSessionTest, BoardPartsAddedPerDeviceSaveAndLoadTheirState) {
    struct Memory : PinComponent {
        uint8_t value = 0;
        uint64_t version = 0;
        void OnPins(uint8_t, uint8_t, uint64_t) override {}
        void SaveState(const fs::path& dir) const override {
            std::ofstream(dir / "memory.txt") << int(value);
        }
        void LoadState(const fs::path& dir) override {
            std::ifstream in(dir / "memory.txt");
            int v = 0;
            if (in >> v) value = uint8_t(v);
        }
        uint64_t StateVersion() const override { return version; }
    };
    VirtualClock clock;
    fs::path dir = fs::temp_directory_path() / ("vantrel-parts-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "b.bench") << "[device]\nserial = UJA40512\n";
    std::shared_ptr<Memory> part;
    auto builder = [&](Device& d, const BenchFileDevice& entry) {
        EXPECT_EQ(entry.config.serial, "UJA40512");
        part = std::make_shared<Memory>();
        d.Attach(part);
    };
    {
        BenchSession s(clock, dir / "b.bench", std::nullopt, builder);
        part->value = 42;
        ++part->version;
    }
    EXPECT_EQ(Slurp(dir / "state" / "UJA40512" / "memory.txt"), "42");
    {
        BenchSession s(clock, dir / "b.bench", std::nullopt, builder);
        EXPECT_EQ(part->value, 42);
    }
    fs::remove_all(dir);
}

TEST(BenchSessionTest, SavesOnlyWhatChangedAndLoadsItBack) {
    VirtualClock clock;
    fs::path dir = fs::temp_directory_path() / ("vantrel-session-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "b.bench") << "[device]\nserial = SYA20117\nregister 80 = 7\n";
    {
        BenchSession s(clock, dir / "b.bench");
        // A first run writes the state files at once.
        ASSERT_TRUE(fs::exists(dir / "state" / "SYA20117" / "registers.bin"));
        auto stamp = fs::last_write_time(dir / "state" / "SYA20117" / "registers.bin");
        s.bench().At(0).SetRegister(81, 9);
        s.bench().At(0).SetCustomName("Wall");
        EXPECT_EQ(fs::last_write_time(dir / "state" / "SYA20117" / "registers.bin"), stamp);
    }
    {
        BenchSession s(clock, dir / "b.bench");
        Device& d = s.bench().At(0);
        EXPECT_EQ(d.Register(80), 7);
        EXPECT_EQ(d.Register(81), 9);
        EXPECT_EQ(d.CustomName(), "Wall");
        EXPECT_EQ(d.Register(0), 'G');
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace vantrel::emu::testing
