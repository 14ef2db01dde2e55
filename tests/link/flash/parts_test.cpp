// The emulated serial flash and MCU, driven through the link's own primitives on the bench: every
// sample index the link's readers use lands on the bit the part drove, the parts keep the rules of the
// real chips (write enable, busy, bits only cleared, page wrap, quad enable, routing), and their memory
// survives a save and a load.
#include <gtest/gtest.h>

#include "../../common/file_size_limit.h"
#include "flash_fixture.h"
#include "link/staging_avr.h"
#include "link/staging_flash.h"

namespace vantrel {
namespace {

using staging::Pins;
using namespace pins::flash;

class FlashPartTest : public FlashTest {};

// Decodes the D0 bits of a SPI read's samples starting `shift` samples away from the stated index.
std::vector<uint8_t> DecodeShifted(const std::vector<uint8_t>& samples, uint32_t n, int shift) {
    std::vector<uint8_t> out(n);
    for (uint32_t k = 0; k < n; ++k)
        for (uint32_t b = 0; b < 8; ++b)
            out[k] = uint8_t(out[k] << 1 | (samples[67 + 16 * k + 2 * b + shift] & 1));
    return out;
}

TEST_F(FlashPartTest, SpiReadAndStatusSamplesLandOnTheDrivenBits) {
    AddBoard("ZNA10234", {.blank_flash = true});
    StartLink();
    std::vector<uint8_t> data = {0x55, 0xAA, 0x0F, 0xF0, 0x81, 0x7E};
    FlashOf("ZNA10234").Write(0x1000, data.data(), data.size());
    LinkFaces a(*usb);
    ASSERT_TRUE(a.Open(0, kHoldMaskSpi, kPresetSpi));
    ASSERT_TRUE(a.PinsWrite(kParkSpi));

    Pins read;
    staging::SpiRead(read, 0x1000, uint32_t(data.size()));
    ASSERT_TRUE(a.Drain() && a.StageAll(read) && a.Flush());
    std::vector<uint8_t> samples = a.Samples(uint32_t(read.size()));
    std::vector<uint8_t> decoded(data.size());
    staging::DecodeSpiRead(samples.data(), uint32_t(data.size()), decoded.data());
    EXPECT_EQ(decoded, data);
    EXPECT_NE(DecodeShifted(samples, uint32_t(data.size()), -1), data)
        << "one sample early is the previous bit";
    EXPECT_EQ(DecodeShifted(samples, uint32_t(data.size()), +1), data) << "the clock-high byte keeps the bit";
    // Before the first data bit the flash drives nothing: D0 floats high.
    EXPECT_EQ(samples[66] & 1, 1);

    // Status while a chip erase runs: busy and write enable set, quad enable kept.
    ASSERT_TRUE(a.Drain() && a.StageAll(staging::SpiChipErase()) && a.Flush());
    uint8_t status = 0;
    ASSERT_TRUE(a.SpiStatus(status));
    EXPECT_EQ(status, 0x43);
    clock.AdvanceUs(9'000'000);
    ASSERT_TRUE(a.SpiStatus(status));
    EXPECT_EQ(status, 0x40);
    EXPECT_TRUE(a.Close());
}

TEST_F(FlashPartTest, QpiNibblesLandOnSamplesOneAndThree) {
    AddBoard("RHF10001", {.blank_flash = true});
    StartLink();
    std::vector<uint8_t> data = {0x12, 0x34, 0xA5, 0x5A, 0xFF, 0x00, 0xC3};
    FlashOf("RHF10001").Write(0x20, data.data(), data.size());
    LinkFaces a(*usb);
    ASSERT_TRUE(a.Open(0, kHoldMaskQpi, kPresetQpi));
    ASSERT_TRUE(a.PinsWrite(kParkQpi));
    ASSERT_TRUE(a.QpiEnter());
    EXPECT_TRUE(FlashOf("RHF10001").QpiMode());
    uint8_t status = 0;
    ASSERT_TRUE(a.QpiStatus(status));
    EXPECT_EQ(status, 0x40);

    ASSERT_TRUE(a.Drain() && a.Mask(kMaskFourLine) && a.StageAll(staging::QpiFastReadHeader(0x20)) && a.Flush() &&
                a.Drain());
    ASSERT_TRUE(a.Mask(kMaskQpiRead));
    Pins clocks;
    staging::QpiReadClocks(clocks, uint32_t(data.size()));
    ASSERT_TRUE(a.StageAll(clocks) && a.Flush());
    std::vector<uint8_t> samples = a.Samples(uint32_t(clocks.size()));
    std::vector<uint8_t> decoded(data.size()), early(data.size());
    staging::DecodeFourLineRead(samples.data(), uint32_t(data.size()), decoded.data());
    for (size_t k = 0; k < data.size(); ++k)
        early[k] = staging::DecodeFourLine(samples[4 * k], samples[4 * k + 2]);
    EXPECT_EQ(decoded, data);
    EXPECT_NE(early, data);
    ASSERT_TRUE(a.QpiExit());
    EXPECT_FALSE(FlashOf("RHF10001").QpiMode());
    EXPECT_TRUE(a.Close());
}

TEST_F(FlashPartTest, McuEchoAndReplyLandOnTheStatedSamples) {
    AddBoard("UJA10001", {.flash = false});
    StartLink();
    LinkFaces a(*usb);
    ASSERT_TRUE(a.Open(0, pins::mcu::kMaskSpi, pins::mcu::kPresetSpi, 10000));
    // As the programming enable does it: the reset byte's sample stays queued in front of the frame's.
    ASSERT_TRUE(a.PinsWrite(pins::mcu::kResetReleased) && a.PinsWrite(pins::mcu::kResetAsserted));
    ASSERT_TRUE(a.StageAll(staging::AvrInstruction(0xAC, 0x53, 0x00, 0x00)) && a.Flush());
    std::vector<uint8_t> s = a.Samples(67);
    EXPECT_EQ(staging::DecodeAvrByte(s.data(), staging::avr::kEchoFirstSample), 0x53);
    EXPECT_NE(staging::DecodeAvrByte(s.data(), 34), 0x53);
    EXPECT_TRUE(McuOf("UJA10001").ProgrammingEnabled());

    ASSERT_TRUE(a.Drain() && a.StageAll(staging::AvrInstruction(0x50, 0x00, 0x00, 0x00)) && a.Flush());
    s = a.Samples(67);
    EXPECT_EQ(staging::DecodeAvrByte(s.data(), staging::avr::kReplyFirstSample), 0xAF);
    EXPECT_NE(staging::DecodeAvrByte(s.data(), 49), 0xAF);
    ASSERT_TRUE(a.Drain() && a.StageAll(staging::AvrInstruction(0x58, 0x08, 0x00, 0x00)) && a.Flush());
    s = a.Samples(67);
    EXPECT_EQ(staging::DecodeAvrByte(s.data(), staging::avr::kReplyFirstSample), 0x11);
    EXPECT_TRUE(a.Close());
}

TEST_F(FlashPartTest, FlashAnswersOnlyWhenRoutedAndReleasedByTheFpga) {
    AddBoard("ZNA10234");
    AddBoard("RHF10001");
    StartLink();
    LinkFaces a(*usb);
    struct Case {
        const char* name;
        uint32_t index;
        uint8_t mask, preset, park;
        bool d7;       // the status read's bytes carry D7
        bool reached;  // the flash answers
    };
    const Case cases[] = {
        {"two-wire, D7 high, FPGA in reset", 0, kHoldMaskSpi, kPresetSpi, kParkSpi, true, true},
        {"two-wire, D7 low, FPGA in reset", 0, kHoldMaskSpi, kPresetSpi, kParkSpi & ~pins::kFlashRoute, false,
         false},
        {"two-wire, FPGA running", 0, kFreeMaskSpi, kPresetSpi, kParkSpi, true, false},
        {"four-line, FPGA in reset", 1, kHoldMaskSpi, kPresetQpi, kParkSpi, true, true},
        {"four-line, FPGA running", 1, kFreeMaskSpi, kPresetQpi, kParkSpi, true, false},
    };
    for (const Case& c : cases) {
        emu::SerialFlash& flash = FlashOf(c.index == 0 ? "ZNA10234" : "RHF10001");
        flash.ClearLog();
        ASSERT_TRUE(a.Open(c.index, c.mask, c.preset)) << c.name;
        ASSERT_TRUE(a.PinsWrite(c.park)) << c.name;
        Pins frame = staging::SpiReadStatus();
        if (!c.d7)
            for (uint8_t& b : frame) b &= 0x7F;
        ASSERT_TRUE(a.Drain() && a.StageAll(frame) && a.Flush()) << c.name;
        std::vector<uint8_t> samples = a.Samples(uint32_t(frame.size()));
        if (c.reached) {
            EXPECT_EQ(staging::DecodeSpiStatus(samples.data()), 0x40) << c.name;
        }
        EXPECT_EQ(flash.Log().size(), c.reached ? 1u : 0u) << c.name;
        ASSERT_TRUE(a.Mask(0x00) && a.PinsWrite(c.preset));
        ASSERT_TRUE(a.Close());
        clock.AdvanceUs(5'000'000);  // the FPGA loads again
    }
    // Register frames on the shared four-line pins leave the flash alone.
    FlashOf("RHF10001").ClearLog();
    uint8_t block[6] = {};
    EXPECT_EQ(usb->FPGA_READ_BYTES(1, block, 0, 6, true), READ_DONE);
    EXPECT_EQ(block[0], 'G');
    EXPECT_TRUE(FlashOf("RHF10001").Log().empty());
}

TEST_F(FlashPartTest, ProgramClearsBitsOnlyWrapsInItsPageAndNeedsWriteEnable) {
    AddBoard("ZNA10234", {.blank_flash = true});
    StartLink();
    emu::SerialFlash& flash = FlashOf("ZNA10234");
    std::vector<uint8_t> f0(16, 0xF0);
    flash.Write(0x300, f0.data(), f0.size());
    std::vector<uint8_t> data(32);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(0x3C + i);
    // 32 bytes from 0x3F0 run past the page end: the last 16 wrap to 0x300.
    ASSERT_TRUE(usb->FPGA_FAST_PROGRAM(0, true, false, 0xD7, data.data(), 0x3F0, 32, 4096));
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(flash.Memory()[0x3F0 + i], data[i]);
        EXPECT_EQ(flash.Memory()[0x300 + i], uint8_t(data[16 + i] & 0xF0)) << i;
    }
    EXPECT_EQ(flash.Memory()[0x400], 0xFF);

    // A page program staged while a chip erase runs is ignored, and so is one without write enable.
    LinkFaces a(*usb);
    LetPortComeBack();
    ASSERT_TRUE(a.Open(0, kHoldMaskSpi, kPresetSpi));
    ASSERT_TRUE(a.PinsWrite(kParkSpi));
    uint64_t ignored = flash.Ignored();
    Pins both = staging::SpiChipErase();
    staging::SpiPageProgram(both, 0x800, data.data(), 4);
    ASSERT_TRUE(a.Drain() && a.StageAll(both) && a.Flush());
    EXPECT_EQ(flash.Ignored(), ignored + 2);  // write enable and page program
    Pins noWren = {0x84, 0x80};
    staging::SerialByte(noWren, 0x80, 0x02);
    for (uint8_t b : {0x00, 0x09, 0x00, 0x00}) staging::SerialByte(noWren, 0x80, b);
    noWren.insert(noWren.end(), {0x80, 0x84});
    clock.AdvanceUs(9'000'000);
    ASSERT_TRUE(a.Drain() && a.StageAll(noWren) && a.Flush());
    EXPECT_EQ(flash.Ignored(), ignored + 3);
    EXPECT_TRUE(
        std::all_of(flash.Memory().begin(), flash.Memory().end(), [](uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(a.Close());
}

TEST_F(FlashPartTest, QpiNeedsQuadEnableWhichTheQpiEraseSets) {
    AddBoard("RHF10001");
    StartLink();
    emu::SerialFlash& flash = FlashOf("RHF10001");
    flash.SetQuadEnabled(false);
    LinkFaces a(*usb);
    ASSERT_TRUE(a.Open(0, kHoldMaskQpi, kPresetQpi));
    ASSERT_TRUE(a.PinsWrite(kParkQpi));
    ASSERT_TRUE(a.QpiEnter());
    EXPECT_FALSE(flash.QpiMode());
    ASSERT_TRUE(a.Close());
    ASSERT_TRUE(usb->FPGA_ERASE(0, true));
    EXPECT_TRUE(flash.QuadEnabled());
    EXPECT_FALSE(flash.QpiMode());
    EXPECT_EQ(flash.Memory()[0], 0xFF);
}

TEST_F(FlashPartTest, McuChipEraseKeepsTheEepromOnlyWithEesave) {
    for (uint8_t high : {uint8_t(0x11), uint8_t(0x99)}) {
        SCOPED_TRACE(int(high));
        emu::AvrMcuConfig config;
        config.low_fuse = 0xAF;
        config.high_fuse = high;
        std::string serial = high == 0x11 ? "UJA10001" : "UJA10002";
        AddBoard(serial, {.flash = false, .mcu_config = config});
        McuOf(serial).WriteEeprom(0, {1, 2, 3});
        McuOf(serial).WriteFlash(0, {4, 5, 6});
        StartLink();
        LinkFaces a(*usb);
        ASSERT_TRUE(a.Open(IndexOf(serial), 0xB2, 0x24, 10000));
        ASSERT_TRUE(usb->AVR_PE());
        ASSERT_TRUE(usb->AVR_REG_WRITE(0xAC, 0x80, 0x00, 0x00));
        EXPECT_EQ(McuOf(serial).Flash()[0], 0xFF);
        EXPECT_EQ(McuOf(serial).Eeprom()[0], high == 0x11 ? 1 : 0xFF);
        uint8_t v = 0;
        ASSERT_TRUE(usb->AVR_REG_READ(0x30, 0x00, 0x01, v));
        EXPECT_EQ(v, 0x97);  // signature byte 1
        EXPECT_TRUE(a.Close());
    }
}

TEST_F(FlashPartTest, MemoriesSurviveSaveAndLoadAsRawImages) {
    AddBoard("UJA10001");
    emu::SerialFlash& flash = FlashOf("UJA10001");
    emu::AvrMcu& mcu = McuOf("UJA10001");
    std::vector<uint8_t> data = Pattern(300, 7);
    flash.Write(0x123400, data.data(), data.size());
    mcu.WriteFlash(0x100, data);
    mcu.WriteEeprom(0, {'U', 'J', 'A'});
    std::filesystem::path dir = scratch.Path() / "state";
    bench.At(0).SaveState(dir);

    std::ifstream f(dir / "flash.bin", std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(file, flash.Memory());
    EXPECT_EQ(std::filesystem::file_size(dir / "mcu-flash.bin"), 128u * 1024);
    EXPECT_EQ(std::filesystem::file_size(dir / "mcu-eeprom.bin"), 4096u);

    // Unchanged memory is not written again.
    std::ofstream(dir / "flash.bin", std::ios::binary | std::ios::trunc) << "x";
    bench.At(0).SaveState(dir);
    EXPECT_EQ(std::filesystem::file_size(dir / "flash.bin"), 1u);
    flash.Write(0, data.data(), 1);
    bench.At(0).SaveState(dir);
    EXPECT_EQ(std::filesystem::file_size(dir / "flash.bin"), flash.Size());

    emu::Device& other = AddBoard("UJA10002", {.blank_flash = true});
    other.LoadState(dir);
    EXPECT_EQ(FlashOf("UJA10002").Memory(), flash.Memory());
    EXPECT_EQ(McuOf("UJA10002").Flash(), mcu.Flash());
    EXPECT_EQ(McuOf("UJA10002").Eeprom()[2], 'A');
    EXPECT_EQ(McuOf("UJA10002").LowFuse(), 0xAF);
}

// A save that fails part-way (here the process's file size limit, as on a full disk) leaves every file
// of the unit's folder as the last save left it or wholly rewritten, never cut short, and no temporary
// file behind; the memories whose save failed are saved at the next save.
TEST_F(FlashPartTest, FailedSaveKeepsTheEarlierFilesAndIsDoneAgainNextTime) {
    emu::Device& unit = AddBoard("UJA10001");
    emu::SerialFlash& flash = FlashOf("UJA10001");
    emu::AvrMcu& mcu = McuOf("UJA10001");
    const std::filesystem::path dir = scratch.Path() / "state", changed = scratch.Path() / "changed";
    std::vector<uint8_t> data = Pattern(300, 7);
    flash.Write(0x123400, data.data(), data.size());
    mcu.WriteEeprom(0, {'U', 'J', 'A'});
    unit.SaveState(dir);
    const auto earlier = test_common::FolderFiles(dir);

    data = Pattern(300, 9);
    flash.Write(0x200000, data.data(), data.size());
    mcu.WriteFlash(0x100, data);
    mcu.WriteEeprom(0, {'N', 'E', 'W'});
    unit.SetCustomName("Control Room");
    unit.SetRegister(80, 0x5A);
    unit.SaveState(changed);  // what a save of the changed unit writes
    const auto now = test_common::FolderFiles(changed);
    ASSERT_EQ(now.size(), earlier.size());

    constexpr rlim_t kLimit = 1024;
    ::testing::internal::CaptureStderr();
    {
        test_common::FileSizeLimit limit(kLimit);
        unit.SaveState(dir);
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("device bench: cannot write " + (dir / "flash.bin").string()), std::string::npos) << err;
    const auto after = test_common::FolderFiles(dir);
    ASSERT_EQ(after.size(), earlier.size()) << "no temporary file is left";
    for (const auto& [name, bytes] : after) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(earlier.count(name) && now.count(name));
        if (now.at(name).size() > kLimit) {
            EXPECT_EQ(bytes, earlier.at(name)) << "too large to be written: the earlier file stays";
        } else {
            EXPECT_TRUE(bytes == earlier.at(name) || bytes == now.at(name)) << "whole, old or new";
        }
    }

    unit.SaveState(dir);
    EXPECT_EQ(test_common::FolderFiles(dir), now);
}

TEST_F(FlashPartTest, FpgaBootsOnlyFromAValidImageOfItsOwnRecord) {
    auto flash = std::make_shared<emu::SerialFlash>();
    uint32_t kjb = DEVICE_CODE_TABLE[*FindDeviceCode("KJB")].fw_index;
    emu::FlashConfiguration boot(flash, kjb);
    EXPECT_FALSE(boot.Configure()) << "blank flash";

    std::vector<uint8_t> image = BuildSyntheticFpgaImage(kjb, 1, 0);
    flash->Write(0, image.data(), image.size());
    ASSERT_TRUE(boot.Configure());
    EXPECT_EQ(*boot.Configure(), (emu::FirmwareVersion{1, 0}));

    uint8_t flipped = uint8_t(image[image.size() / 2] ^ 0x01);
    flash->Write(uint32_t(image.size() / 2), &flipped, 1);
    EXPECT_FALSE(boot.Configure()) << "checksum broken";

    std::vector<uint8_t> other = BuildSyntheticFpgaImage(kjb + 1);
    flash->Write(0, other.data(), other.size());
    EXPECT_FALSE(boot.Configure()) << "another type's image";
    emu::FlashConfiguration any(flash, std::nullopt);
    EXPECT_TRUE(any.Configure());
}

}  // namespace
}  // namespace vantrel
