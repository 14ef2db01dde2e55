// "Update All Devices" over the whole demo bench, built from the demo's own bench file as its driver
// library builds it, in virtual time: every unit ends on the catalogue's version, the flash each unit
// saves holds the container's image bytes (and a multiviewer's factory layouts), and the two-wire flash
// traffic decodes in sigrok as the expected command sequence; and the window's thread keeps handling its
// events all through (its longest gap is printed: ctest -R UpdateAllOnTheDemoBench -V).
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "../common/demo_bench.h"
#include "../common/sigrok_decode.h"
#include "../common/ui_gaps.h"
#include "commands_test_base.h"
#include "emulator/parts/logic_probe.h"
#include "panels/multiviewer/sya_layout_rom.h"

namespace vantrel::testing_support {
namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST_F(CommandsTest, UpdateAllOnTheDemoBenchBringsEveryUnitToTheCatalogue) {
    VANTREL_SKIP_UNDER_SANITIZERS();
    const std::filesystem::path file = test_common::CopyDemoBench(VANTREL_DEMO_BENCH, scratch.Path());
    // The smallest two-wire unit's pins are recorded for sigrok.
    const std::string probed = "KJB0M7R2";
    auto probe = std::make_shared<emu::LogicProbe>();
    FromBenchFile(file, [&](emu::Device& d, const emu::BenchFileDevice&) {
        if (d.Serial() == probed) d.Attach(probe);
    });
    Start();
    ASSERT_FALSE(form->MM_VerifyProgram->isChecked());
    form->MM_VerifyProgramClick();
    ASSERT_TRUE(form->MM_VerifyProgram->isChecked());

    struct Unit {
        std::string serial;
        emu::Device* device;
    };
    std::vector<Unit> units;
    for (size_t i = 0; i < bench().Size(); ++i) {
        emu::Device& d = bench().At(i);
        if (FindDeviceCode(d.Serial().substr(0, 3))) units.push_back({d.Serial(), &d});
    }
    ASSERT_EQ(units.size(), 8u);
    ASSERT_EQ(form->session->NumDevices, 8u);
    probe->Clear();
    // Yes to the first question and to the one on the multiviewers' layouts.
    dialogs.answers = {Button::Yes, Button::Yes};
    // The window's thread keeps handling its events all through: the longest stretch between two passes
    // of its event loop, in that thread's processor time (what the window itself spent) and in wall time.
    ProgressStatus gaps;
    auto wall_last = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration wall_longest{};
    // A pass every millisecond at most: a zero-interval timer would spin the window's thread for the
    // whole update and slow it and every test beside it, for no finer measure against 33 ms.
    QTimer pass;
    pass.setTimerType(Qt::PreciseTimer);
    pass.setInterval(1);
    QObject::connect(&pass, &QTimer::timeout, [&] {
        gaps.Yielded();
        const auto now = std::chrono::steady_clock::now();
        wall_longest = std::max(wall_longest, now - wall_last);
        wall_last = now;
    });
    pass.start();
    gaps.ResetGaps();
    wall_last = std::chrono::steady_clock::now();

    Commands().MM_UpdateAllDevicesClick();
    gaps.Yielded();
    pass.stop();

    const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::printf("Update All, 8 demo units: the window thread's longest gap %.1f ms of its processor time, %.1f ms wall\n",
                ms(gaps.longest_gap), ms(wall_longest));
    RecordProperty("longest_gap_cpu_us", std::to_string(gaps.longest_gap.count() / 1000));
    RecordProperty("longest_gap_wall_us",
                   std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(wall_longest).count()));
    EXPECT_LT(gaps.longest_gap, std::chrono::milliseconds(33));

    EXPECT_EQ(ShownSteps(), QStringList{kUpdateAllText});
    ExpectReleased();
    // Every unit's settings, and the layouts of the five multiviewers, were kept first.
    const QStringList kept = BackupFiles();
    EXPECT_EQ(kept.filter(".kds").size(), 8) << kept.join(" ").toStdString();
    EXPECT_EQ(kept.filter(".mvl").size(), 5) << kept.join(" ").toStdString();
    for (const Unit& u : units) {
        EXPECT_TRUE(SameVersion(Running(*u.device), Latest(u.serial.substr(0, 3)))) << u.serial;
    }

    // What each unit keeps in the demo's state folder.
    session_->SaveChanged();
    const std::filesystem::path state = scratch.Path() / "state";
    for (const Unit& u : units) {
        SCOPED_TRACE(u.serial);
        const std::string code = u.serial.substr(0, 3);
        const FIRMWARE_TYPE& fw = FirmwareOfRow(*FindDeviceCode(code));
        const std::vector<uint8_t> flash = ReadFile(state / u.device->Key() / "flash.bin");
        ASSERT_EQ(flash.size(), fw.flash_size);
        EXPECT_TRUE(HoldsAt(flash, 0, ContainerFpgaImage(SharedContainerDir(), code)));
        if (fw.rom_num >= 1 && fw.rom_num <= 6) {
            const SyaRomSet set = SYA_RomSet(fw.rom_num);
            EXPECT_TRUE(HoldsAt(flash, set.flash_base, SYA_BuildDefaultLayoutArea(set.windows, true, 2)));
        }
        if (fw.avr_size != 0) {
            const std::vector<uint8_t> mcu = ReadFile(state / u.device->Key() / "mcu-flash.bin");
            EXPECT_TRUE(HoldsAt(mcu, 0, ContainerBytes(SharedContainerDir(), fw.avr_pos, fw.avr_size)));
        }
    }

    if (!SigrokAvailable()) GTEST_SKIP() << "sigrok-cli is not installed: the wire decode is not checked";
    const std::vector<std::string> seq = SpiFlashCommandSequence(
        SigrokDecode(probe->Samples(), scratch.Dir() + "kjb.bin", kSpiFlashDecoders, "spiflash"));
    // Write enable, chip erase, status polls, then write-enabled page programs in ascending order over
    // the whole image, then the verify's reads in ascending order.
    ASSERT_GE(seq.size(), 4u);
    EXPECT_EQ(seq[0], "WREN");
    EXPECT_EQ(seq[1], "CE2");
    EXPECT_EQ(seq[2], "RDSR");
    const uint32_t image = FirmwareOfRow(*FindDeviceCode("KJB")).fpga_size;
    uint32_t next_page = 0, next_read = 0, reads = 0;
    bool reading = false;
    for (size_t i = 3; i < seq.size(); ++i) {
        const std::string& s = seq[i];
        if (s == "WREN" || s == "RDSR") {
            EXPECT_FALSE(reading) << "flash command after the verify began, at " << i;
            continue;
        }
        if (s.rfind("PP@", 0) == 0) {
            EXPECT_FALSE(reading) << i;
            EXPECT_EQ(std::stoul(s.substr(3)), next_page) << i;
            next_page += 256;
        } else if (s.rfind("READ@", 0) == 0) {
            reading = true;
            EXPECT_GE(std::stoul(s.substr(5)), next_read) << i;
            next_read = uint32_t(std::stoul(s.substr(5)));
            ++reads;
        } else {
            ADD_FAILURE() << "unexpected command " << s << " at " << i;
        }
    }
    EXPECT_GE(next_page, image / 256 * 256) << "page programs cover the image";
    EXPECT_GT(reads, 0u) << "verify reads";
}

}  // namespace
}  // namespace vantrel::testing_support
