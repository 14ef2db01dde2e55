// Units as they come onto the bench: the serial flash of their firmware record holding the image they
// run (the FPGA boots from it), the MCU on the models with one, and the bridge's pin rate; the
// DeviceConfig switches; and their flash and MCU memories kept as state.
#include "emulator/parts/board.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "link/staging_flash.h"
#include "wire.h"

namespace vantrel::emu::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes Head(FirmwareVersion v) {
    return {'G', 'W', uint8_t(v.major >> 8), uint8_t(v.major), uint8_t(v.minor >> 8), uint8_t(v.minor)};
}

FirmwareVersion Latest(const std::string& code) {
    return *LatestFirmwareOfCode(code);
}

uint32_t RecordOf(const std::string& code) {
    return DEVICE_CODE_TABLE[*FindDeviceCode(code)].fw_index;
}

struct BoardTest : BenchFixture {
    Bytes Read(Device& d, uint32_t address, uint32_t n) {
        return d.Bus() == BusVariant::FourLine ? wire.ReadFourLine(d.Serial(), address, n)
                                               : wire.ReadTwoWire(d.Serial(), address, n);
    }
    // The link's FPGA reset: D5 low, then all pins released; the FPGA loads for its load time.
    void ResetFpga(Device& d) {
        bool four = d.Bus() == BusVariant::FourLine;
        ASSERT_TRUE(wire.Open(d.Serial(), four ? pins::flash::kHoldMaskQpi : pins::flash::kHoldMaskSpi,
                              four ? pins::flash::kPresetQpi : pins::flash::kPresetSpi));
        ASSERT_TRUE(wire.PinsWrite(four ? pins::flash::kParkQpi : pins::flash::kParkSpi));
        ASSERT_TRUE(wire.Mask(pins::kNone));
        ASSERT_TRUE(wire.Close());
        clock.SleepMs(2500);
    }
    // The SPI flash status of a two-wire unit, read with the FPGA held in reset and D7 routing the pins.
    uint8_t SpiStatus(const std::string& serial) {
        EXPECT_TRUE(wire.Open(serial, pins::flash::kHoldMaskSpi, pins::flash::kPresetSpi));
        EXPECT_TRUE(wire.PinsWrite(pins::flash::kParkSpi));
        EXPECT_TRUE(wire.Drain());
        staging::Pins frame = staging::SpiReadStatus();
        EXPECT_TRUE(wire.Flush(frame));
        Bytes s = wire.Read(DWORD(frame.size()));
        EXPECT_TRUE(wire.Close());
        return s.size() == frame.size() ? staging::DecodeSpiStatus(s.data()) : 0xEE;
    }
};

// Every catalogue code: a flash of its record's size, the MCU where the catalogue has one (fuses as in
// the field), the 1,000,000 pin bytes a second, and an FPGA answering with the catalogue's version,
// booted from an image the flash does not even build until somebody reads it.
TEST_F(BoardTest, EveryCatalogueUnitComesWithItsFlashAndMcu) {
    for (uint32_t row = 0; row < DEVICE_CODE_TABLE.size(); ++row) {
        const std::string code = DEVICE_CODE_TABLE[row].code;
        SCOPED_TRACE(code);
        Device& d = bench.AddDevice({.serial = code + "10001"});
        BoardParts parts = d.Parts();
        ASSERT_NE(parts.flash, nullptr);
        EXPECT_EQ(parts.flash->Size(), FirmwareOfRow(row).flash_size);
        ASSERT_NE(parts.boot, nullptr);
        EXPECT_EQ(parts.boot->Record(), DEVICE_CODE_TABLE[row].fw_index);
        EXPECT_EQ(parts.mcu != nullptr, DEVICE_CODE_TABLE[row].has_mcu);
        if (parts.mcu) {
            EXPECT_EQ(parts.mcu->LowFuse(), 0xAF);
            EXPECT_EQ(parts.mcu->HighFuse(), 0x11);
        }
        EXPECT_EQ(d.PinBytesPerSecond(), kDefaultPinRate);
        EXPECT_EQ(Read(d, 0, 6), Head(Latest(code)));
        EXPECT_FALSE(parts.flash->Built()) << "a unit nobody programs costs no flash memory";
    }
}

// Units outside the catalogue, or without a register bus, have no parts and clock at once.
TEST_F(BoardTest, UnitsOutsideTheCatalogueHaveNoParts) {
    struct Case {
        DeviceConfig config;
        Bytes head;  // empty: no FPGA
    };
    const Case cases[] = {
        {{.serial = "A10KZP3Q", .vendor_id = 0x0403, .product_id = 0x6001}, {}},
        {{.serial = "QQQ00001", .bus = BusVariant::TwoWire, .family = Family::Converter}, Head({1, 0})},
        {{.serial = "UJA40512", .bus = BusVariant::None}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config.serial);
        Device& d = bench.AddDevice(c.config);
        BoardParts parts = d.Parts();
        EXPECT_EQ(parts.flash, nullptr);
        EXPECT_EQ(parts.mcu, nullptr);
        EXPECT_EQ(d.PinBytesPerSecond(), 0u);
        if (!c.head.empty()) {
            EXPECT_EQ(Read(d, 0, 6), c.head);
        }
    }
}

// What the flash holds is a valid image of the record and the version the unit runs, at address 0, with
// the rest erased: the same answer the FPGA's full check gives, not only what the set-up assumed.
TEST_F(BoardTest, TheFlashHoldsAValidImageOfTheVersionTheUnitRuns) {
    struct Case {
        DeviceConfig config;
        FirmwareVersion runs;
    };
    const Case cases[] = {
        {{.serial = "ZNA10234"}, Latest("ZNA")},
        {{.serial = "KJB0M7R2", .firmware = FirmwareVersion{1, 0}}, {1, 0}},
        {{.serial = "RHF10001", .firmware = FirmwareVersion{1, 9}}, {1, 9}},  // four-line
        {{.serial = "UKA10001"}, Latest("UKA")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config.serial);
        Device& d = bench.AddDevice(c.config);
        const std::string code = c.config.serial.substr(0, 3);
        EXPECT_EQ(Read(d, 0, 6), Head(c.runs));
        const SerialFlash& flash = *d.Parts().flash;
        const Bytes& memory = flash.Memory();
        std::optional<SyntheticImageInfo> info = ParseSyntheticHeader(memory.data(), memory.size());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->record, RecordOf(code));
        EXPECT_EQ(info->major, c.runs.major);
        EXPECT_EQ(info->minor, c.runs.minor);
        EXPECT_EQ(info->size, FIRMWARE_TABLE[RecordOf(code)].fpga_size);
        EXPECT_TRUE(
            std::all_of(memory.begin() + info->size, memory.end(), [](uint8_t b) { return b == 0xFF; }));
        EXPECT_EQ(Bytes(memory.begin(), memory.begin() + info->size),
                  BuildSyntheticFpgaImage(RecordOf(code), c.runs.major, c.runs.minor));
        FlashConfiguration fresh(d.Parts().flash, RecordOf(code));
        EXPECT_EQ(fresh.Configure(), c.runs);
        EXPECT_TRUE(flash.AsSetUp());
    }
}

// The FPGA boots from its flash at every reset release: the version follows the image, and without a
// valid image it stays silent however long one waits.
TEST_F(BoardTest, TheFpgaReportsWhatItsFlashHoldsAndStaysSilentWithoutAnImage) {
    Device& d = bench.AddDevice({.serial = "KJB0M7R2", .firmware = FirmwareVersion{1, 0}});
    SerialFlash& flash = *d.Parts().flash;
    EXPECT_EQ(Read(d, 0, 6), Head({1, 0}));

    Bytes latest = BuildSyntheticFpgaImage(RecordOf("KJB"));
    flash.Write(0, latest.data(), latest.size());
    EXPECT_EQ(Read(d, 0, 6), Head({1, 0})) << "the running configuration stays until a reset";
    ResetFpga(d);
    EXPECT_EQ(Read(d, 0, 6), Head(Latest("KJB")));

    uint8_t broken = uint8_t(latest[latest.size() - 1] ^ 0x80);  // one bit of the image's last byte
    flash.Write(uint32_t(latest.size() - 1), &broken, 1);
    ResetFpga(d);
    EXPECT_EQ(d.FpgaStatus(), FpgaState::Unconfigured);
    clock.SleepMs(60000);
    EXPECT_EQ(Read(d, 0, 2), (Bytes{0xFF, 0xFF}));
}

TEST_F(BoardTest, ABlankFlashLeavesTheFpgaSilentFromPowerUpButTheFlashReachable) {
    Device& d = bench.AddDevice({.serial = "ZNA10234", .blank_flash = true});
    EXPECT_EQ(d.FpgaStatus(), FpgaState::Unconfigured);
    EXPECT_EQ(Read(d, 0, 2), (Bytes{0xFF, 0xFF}));
    ResetFpga(d);
    clock.SleepMs(60000);
    EXPECT_EQ(Read(d, 0, 2), (Bytes{0xFF, 0xFF}));
    EXPECT_EQ(SpiStatus("ZNA10234"), 0x40);  // quad enable, idle: an update can reach it
    const Bytes& memory = d.Parts().flash->Memory();
    EXPECT_TRUE(std::all_of(memory.begin(), memory.end(), [](uint8_t b) { return b == 0xFF; }));
}

// The DeviceConfig switches reach the parts.
TEST_F(BoardTest, ConfigSwitchesReachTheParts) {
    Device& plain =
        bench.AddDevice({.serial = "ZNA10001", .firmware = FirmwareVersion{1, 3}, .flash = false});
    EXPECT_EQ(plain.Parts().flash, nullptr);
    EXPECT_EQ(plain.PinBytesPerSecond(), 0u);
    EXPECT_EQ(Read(plain, 0, 6), Head({1, 3}));  // a fixed configuration
    ResetFpga(plain);
    EXPECT_EQ(Read(plain, 0, 6), Head({1, 3}));

    Device& mcu_only = bench.AddDevice({.serial = "UJA10001", .flash = false, .mcu_fuses = {{0xE1, 0x99}}});
    EXPECT_EQ(mcu_only.Parts().flash, nullptr);
    ASSERT_NE(mcu_only.Parts().mcu, nullptr);
    EXPECT_EQ(mcu_only.Parts().mcu->LowFuse(), 0xE1);
    EXPECT_EQ(mcu_only.Parts().mcu->HighFuse(), 0x99);
    EXPECT_EQ(mcu_only.PinBytesPerSecond(), kDefaultPinRate);

    Device& no_mcu = bench.AddDevice({.serial = "UJA10002", .mcu = false});
    EXPECT_NE(no_mcu.Parts().flash, nullptr);
    EXPECT_EQ(no_mcu.Parts().mcu, nullptr);

    Device& extra = bench.AddDevice({.serial = "SYA10001", .mcu = true});
    EXPECT_NE(extra.Parts().mcu, nullptr);
}

// A chip erase keeps the flash busy for the configured time of clock time.
TEST_F(BoardTest, ChipEraseTimeIsTheConfiguredOne) {
    Device& d = bench.AddDevice({.serial = "ZNA10234", .chip_erase_ms = 30});
    SerialFlash& flash = *d.Parts().flash;
    ASSERT_TRUE(wire.Open("ZNA10234", pins::flash::kHoldMaskSpi, pins::flash::kPresetSpi));
    ASSERT_TRUE(wire.PinsWrite(pins::flash::kParkSpi));
    ASSERT_TRUE(wire.Flush(staging::SpiChipErase()));
    ASSERT_TRUE(wire.Close());
    ASSERT_FALSE(flash.Log().empty());
    const FlashCommand erase = flash.Log().back();
    ASSERT_EQ(erase.opcode, 0xC7);
    ASSERT_TRUE(erase.executed);
    EXPECT_EQ(SpiStatus("ZNA10234"), 0x43) << "busy, write enabled";
    auto at = [&](uint64_t us) {
        if (clock.NowUs() < us) clock.AdvanceUs(us - clock.NowUs());
        d.PinLevels();  // lets the flash see the time
        return flash.Busy();
    };
    EXPECT_TRUE(at(erase.at_us + 29'999));
    EXPECT_FALSE(at(erase.at_us + 30'000));
    EXPECT_EQ(SpiStatus("ZNA10234"), 0x40);
}

// The pin rate: written bytes leave the transmit queue at the configured rate.
TEST_F(BoardTest, PinRateDrainsTheTransmitQueueInClockTime) {
    struct Case {
        DeviceConfig config;
        uint32_t left_after_1ms;  // of 1,000 bytes written
    };
    const Case cases[] = {
        {{.serial = "ZNA10001"}, 0},  // 1,000,000 a second: all gone after a millisecond
        {{.serial = "ZNA10002", .pin_bytes_per_second = 250000}, 750},
        {{.serial = "ZNA10003", .pin_bytes_per_second = 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config.serial);
        Device& d = bench.AddDevice(c.config);
        FT_HANDLE h = Open(c.config.serial);
        ASSERT_EQ(drv.FT_SetBitMode(h, pins::two_wire::kMask, FT_BITMODE_SYNC_BITBANG), FT_OK);
        Bytes bytes(1000, pins::two_wire::kPreset);
        DWORD n = 0, rx = 0, tx = 0, ev = 0;
        ASSERT_EQ(drv.FT_Write(h, bytes.data(), DWORD(bytes.size()), &n), FT_OK);
        ASSERT_EQ(drv.FT_GetStatus(h, &rx, &tx, &ev), FT_OK);
        EXPECT_EQ(tx, d.PinBytesPerSecond() ? 1000u : 0u) << "nothing is clocked before time passes";
        clock.AdvanceUs(1000);
        ASSERT_EQ(drv.FT_GetStatus(h, &rx, &tx, &ev), FT_OK);
        EXPECT_EQ(tx, c.left_after_1ms);
        EXPECT_EQ(rx, 1000u - c.left_after_1ms);
        drv.FT_Close(h);
    }
}

// A test's own parts replace the unit's: the old flash leaves the pins, and the FPGA boots from the new.
TEST_F(BoardTest, AttachingPartsAgainReplacesThem) {
    Device& d = bench.AddDevice({.serial = "ZNA10234"});
    BoardParts before = d.Parts();
    BoardParts after = AttachBoardParts(d, {.blank_flash = true});
    EXPECT_NE(after.flash, before.flash);
    EXPECT_EQ(d.Parts().flash, after.flash);
    EXPECT_EQ(Read(d, 0, 6), Head(Latest("ZNA"))) << "the present configuration stays";
    before.flash->ClearLog();
    EXPECT_EQ(SpiStatus("ZNA10234"), 0x40);
    EXPECT_TRUE(before.flash->Log().empty()) << "the old flash hears nothing";
    EXPECT_EQ(after.flash->Log().size(), 1u);
    ResetFpga(d);
    EXPECT_EQ(d.FpgaStatus(), FpgaState::Unconfigured);

    AttachBoardParts(d, {.flash = false});
    EXPECT_EQ(d.Parts().flash, nullptr);
    ResetFpga(d);
    EXPECT_EQ(Read(d, 0, 6), Head(Latest("ZNA"))) << "without a flash: the fixed configuration";
}

// Saved state is a restart: a saved flash wins over the set-up's image and the FPGA boots from it; a
// flash still as set up writes no image (and leaves none behind).
TEST_F(BoardTest, ASavedFlashWinsOverTheSetUpAndAnUnchangedOneIsNotSaved) {
    fs::path dir = fs::temp_directory_path() / ("vantrel-board-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    Device& updated = bench.AddDevice({.serial = "KJB0M7R2"});
    Bytes old = BuildSyntheticFpgaImage(RecordOf("KJB"), 1, 0);
    SerialFlash& flash = *updated.Parts().flash;
    flash.Fill(0xFF);
    flash.Write(0, old.data(), old.size());
    updated.SaveState(dir / "a");
    ASSERT_EQ(fs::file_size(dir / "a" / "flash.bin"), FirmwareOfRow(*FindDeviceCode("KJB")).flash_size);

    Device& fresh = bench.AddDevice({.serial = "KJB0M7R3"});
    EXPECT_EQ(Read(fresh, 0, 6), Head(Latest("KJB")));
    fs::remove(dir / "a" / "identity.txt");  // keeps its own serial on this bench
    fresh.LoadState(dir / "a");
    EXPECT_EQ(Read(fresh, 0, 6), Head({1, 0})) << "the loaded flash boots at once";
    EXPECT_EQ(fresh.Parts().flash->Memory(), flash.Memory());
    EXPECT_FALSE(fresh.Parts().flash->AsSetUp());

    Device& untouched = bench.AddDevice({.serial = "KJB0M7R4"});
    fs::create_directories(dir / "b");
    std::ofstream(dir / "b" / "flash.bin") << "stale";
    untouched.SaveState(dir / "b");
    EXPECT_FALSE(fs::exists(dir / "b" / "flash.bin"));
    EXPECT_TRUE(fs::exists(dir / "b" / "flash-status.bin"));
    EXPECT_FALSE(untouched.Parts().flash->Built());
    fs::remove_all(dir);
}

// A new firmware version put in by a test is a change of the unit's content: saved like a program.
TEST_F(BoardTest, SetFirmwareVersionRewritesTheFlash) {
    Device& d = bench.AddDevice({.serial = "SYA20117"});
    d.SetFirmwareVersion({1, 2});
    EXPECT_EQ(Read(d, 0, 6), Head(Latest("SYA"))) << "until the next configuration load";
    ResetFpga(d);
    EXPECT_EQ(Read(d, 0, 6), Head({1, 2}));
    EXPECT_FALSE(d.Parts().flash->AsSetUp());

    Device& foreign = bench.AddDevice({.serial = "QQQ00001", .bus = BusVariant::TwoWire, .flash = true});
    EXPECT_THROW(foreign.SetFirmwareVersion({1, 1}), std::logic_error);
}

}  // namespace
}  // namespace vantrel::emu::testing
