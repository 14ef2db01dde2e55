// The driver library found and bound at run time, as the program does it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "link/pins.h"
#include "link/staging.h"
#include "link/tusb.h"
#include "platform/program_directory.h"
#include "../common/demo_bench.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// A bench file in a fresh folder; the library reads it through VANTREL_BENCH when it is loaded.
class LoaderTest : public ::testing::Test {
protected:
    // The folder name carries the process id and the test name, so concurrent test processes and
    // separate tests never share a bench file; anything left from an earlier run is removed first.
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vantrel-loader-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Two devices: the first is named Desk and starts with registers 40 and 41 set to 0x11 and
        // 0x22. The library picks this file up through the environment variable, which is
        // overwritten if it is already set.
        std::ofstream(dir / "test.bench") << "state = none\n"
                                             "[device]\nserial = ZNA10234\ncustom_name = Desk\n"
                                             "register 40 = 0x11 0x22\n"
                                             "[device]\nserial = YRB00042\n";
        ::setenv("VANTREL_BENCH", (dir / "test.bench").c_str(), 1);
    }
    // The variable is dropped before the folder is removed, so later tests do not point the
    // library at a file that is gone.
    void TearDown() override {
        ::unsetenv("VANTREL_BENCH");
        fs::remove_all(dir);
    }
    // A scan must find exactly the two bench devices and hand them to the unit list the way the
    // main window does, before any register access by index.
    void ListAndRead(TUSB& usb) {
        ScanResult scan;
        ASSERT_TRUE(usb.USB_Find_Devices(false, scan));
        ASSERT_EQ(scan.count, 2u);
        usb.Units().NumDevices = 2;
        usb.Units().DevInfo = scan.units;
        EXPECT_STREQ(usb.Units().DevInfo[0].CustomName, "Desk");
        for (uint32_t i = 0; i < 2; ++i) {
            uint8_t block[512] = {};
            // Each device answers a 512-byte block read that starts with 'G', 'W', the same marker
            // the firmware check looks for.
            ASSERT_EQ(usb.FPGA_READ_BYTES(i, block, 0, 512, true), READ_DONE) << i;
            EXPECT_EQ(block[0], 'G');
            EXPECT_EQ(block[1], 'W');
        }
        uint8_t v = 0x77;
        // Only register 41 is written. Reading 40 and 41 back gives the preset 0x11 next to the
        // new 0x77, so the write reached its address and left its neighbour alone.
        ASSERT_TRUE(usb.FPGA_WRITE_BYTES(0, &v, 41, 1));
        uint8_t back[2] = {};
        ASSERT_EQ(usb.FPGA_READ_BYTES(0, back, 40, 2, true), READ_DONE);
        EXPECT_EQ(back[0], 0x11);
        EXPECT_EQ(back[1], 0x77);
    }
    fs::path dir;
    SystemClock clock;
    RecordingStatus status;
};

TEST_F(LoaderTest, BenchLibraryIsLoadedFromTheProgramDirectory) {
    // The default constructor looks for the library beside the program, so the test cannot run
    // without that copy.
    ASSERT_TRUE(fs::exists(platform::ProgramDirectory() + d2xx::kLibraryFileName))
        << "the build copies the bench library beside this test";
    TUSB usb(status, clock);
    EXPECT_TRUE(usb.driver().Loaded());
    ListAndRead(usb);
}

TEST_F(LoaderTest, LibraryWithoutOneExportServesEverythingElse) {
    // The library lacks the EEPROM export, yet scanning, reading and writing must still work.
    TUSB usb(status, clock, d2xx::OpenSharedLibrary(VANTREL_NO_EEPROM_LIBRARY));
    ListAndRead(usb);
    FT_HANDLE h = nullptr;
    ASSERT_EQ(usb.driver().FT_OpenEx(const_cast<char*>("ZNA10234"), FT_OPEN_BY_SERIAL_NUMBER, &h), FT_OK);
    try {
        // The missing export is reported only when it is called, as a LibraryError whose text
        // names the export.
        usb.driver().FT_EEPROM_Program(h, nullptr, 56, nullptr, nullptr, nullptr, nullptr);
        ADD_FAILURE() << "no error raised";
    } catch (const d2xx::LibraryError& e) {
        EXPECT_STREQ(e.what(), "USB LIBRARY ERROR (EEPROM_Program)");
    }
    // The handle opened before the failing call still closes normally.
    EXPECT_EQ(usb.driver().FT_Close(h), FT_OK);
}

TEST_F(LoaderTest, MissingLibraryRaisesTheLoadError) {
    try {
        // The folder is empty, so loading fails. The message names the file alone, not its full
        // path.
        d2xx::OpenSharedLibrary((dir / "libftd2xx.so").string());
        ADD_FAILURE() << "no error raised";
    } catch (const d2xx::LibraryError& e) {
        EXPECT_STREQ(e.what(), "Can not open <libftd2xx.so>");
    }
}

// The demo bench as the program sees it: a block read of its two-wire converter and of its four-line
// extended converter, recorded by the library's capture, is exactly the register bus frames.
TEST_F(LoaderTest, DemoBenchCaptureOfABlockReadIsTheBusFrames) {
    // Captures are written per unit into the captures folder that the second variable names.
    const fs::path bench = test_common::CopyDemoBench(VANTREL_DEMO_BENCH, dir);
    ::setenv("VANTREL_BENCH", bench.c_str(), 1);
    ::setenv("VANTREL_BENCH_CAPTURE", (dir / "captures").c_str(), 1);
    {
        // The link lives only inside this block and is destroyed before the capture files are
        // read.
        TUSB usb(status, clock, d2xx::OpenSharedLibrary(VANTREL_DEMO_LIBRARY));
        ScanResult scan;
        ASSERT_TRUE(usb.USB_Find_Devices(false, scan));
        usb.Units().NumDevices = scan.count;
        usb.Units().DevInfo = scan.units;
        // The unit whose serial starts with the code is found by a prefix test, since the scan
        // order is not fixed.
        for (const char* code : {"ZNA", "YRB"}) {
            uint32_t i = 0;
            while (i < usb.Units().NumDevices && std::string(usb.Units().DevInfo[i].Serial).rfind(code, 0) != 0) ++i;
            ASSERT_LT(i, usb.Units().NumDevices) << code;
            uint8_t block[512];
            ASSERT_EQ(usb.FPGA_READ_BYTES(i, block, 0, 512, true), READ_DONE);
        }
    }
    ::unsetenv("VANTREL_BENCH_CAPTURE");
    // Returns the bytes of the first capture file whose name starts with the code. If there is
    // none it returns an empty vector, which then fails the comparison.
    auto captured = [&](const char* code) {
        for (const auto& entry : fs::directory_iterator(dir / "captures"))
            if (entry.path().filename().string().rfind(code, 0) == 0) {
                std::ifstream in(entry.path(), std::ios::binary);
                return staging::Pins(std::istreambuf_iterator<char>(in), {});
            }
        return staging::Pins{};
    };
    auto concat = [](std::initializer_list<staging::Pins> parts) {
        staging::Pins out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // The two-wire capture is the preset, the read command, the data clocks for 512 bytes, a
    // released byte and the stop. The four-line capture needs no separate stop because its read
    // clocks already end the frame.
    EXPECT_EQ(captured("ZNA"), concat({{pins::two_wire::kPreset}, staging::TwoWireCommand(0, true),
                                       staging::TwoWireReadClocks(512), {pins::kNone}, staging::kTwoWireStop}));
    EXPECT_EQ(captured("YRB"), concat({{pins::four_line::kPreset}, staging::FourLineHeader(0, true),
                                       staging::FourLineReadClocks(512)}));
}

// An unloaded binding answers each call with 0xFFFFFFFF and does not touch the output argument, so
// n keeps its 5.
TEST(UnloadedBinding, EveryWrapperAnswersMinusOne) {
    d2xx::Binding b;
    DWORD n = 5;
    EXPECT_EQ(b.FT_CreateDeviceInfoList(&n), 0xFFFFFFFFu);
    EXPECT_EQ(b.FT_Close(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(n, 5u);
}

}  // namespace
}  // namespace vantrel
