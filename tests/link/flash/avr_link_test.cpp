// The link's MCU programming on the bench: fuse check, program upload, serial number in the EEPROM.
#include <gtest/gtest.h>

#include "app/unit_update.h"

#include "firmware/synthetic_image.h"
#include "flash_fixture.h"

namespace vantrel {
namespace {

// Fixture for units that carry an MCU; each unit added through AddUnit has an emulated MCU and no
// serial flash, so only the link's MCU path runs.
class AvrLinkTest : public FlashTest {
  protected:
    // The config defaults to FieldMcu, whose fuses the link leaves unchanged, so only tests that
    // pass another config see fuse writes.
    emu::Device& AddUnit(const std::string& serial, const emu::AvrMcuConfig& config = FieldMcu()) {
        return AddBoard(serial, {.flash = false, .mcu = true, .mcu_config = config});
    }
    // The fuse values a unit must end up with; the second-pass test checks that a default config
    // is brought to exactly these.
    static emu::AvrMcuConfig FieldMcu() {
        emu::AvrMcuConfig c;
        c.low_fuse = 0xAF;
        c.high_fuse = 0x11;
        return c;
    }
    // The MCU image the container holds for UJA, in a buffer of the MCU's flash size.
    static std::vector<uint8_t> ContainerImage() {
        // Padded with 0xFF to 128 KiB, the size of the emulated MCU's flash, so the whole flash
        // can be compared byte for byte with the image.
        std::vector<uint8_t> image = BuildSyntheticMcuImage(19);
        image.resize(128 * 1024, 0xFF);
        return image;
    }
    // Counts 256-byte pages holding any byte other than 0xFF, which is the number of page writes
    // expected once blank pages are skipped. The image size must be a multiple of 256, as 128 KiB
    // (512 pages) is, or the last window would run past the end.
    static uint64_t NonBlankPages(const std::vector<uint8_t>& image) {
        uint64_t n = 0;
        for (size_t p = 0; p < image.size(); p += 256)
            n +=
                !std::all_of(image.begin() + p, image.begin() + p + 256, [](uint8_t b) { return b == 0xFF; });
        return n;
    }
    // Counts calls on the first bench device only; StartLink resets the stats after its scan, so
    // the scan's own calls are not included.
    uint64_t Calls(const char* function) { return bench.At(0).Stats().calls[function]; }
};

TEST_F(AvrLinkTest, RightFusesAreLeftAloneAndTheContainerImageGoesIn) {
    AddUnit("UJA10001");
    StartLink();
    UseFirmwareIn(SharedContainer::Dir(), &messages);
    // False takes the MCU image from the container; the blank-page test passes true to read a HEX
    // file at the code's avr_path instead.
    ASSERT_EQ(ProgramMcuImage(*usb, 0, false), TUSB::PROGRAM_DONE);
    emu::AvrMcu& mcu = McuOf("UJA10001");
    std::vector<uint8_t> image = ContainerImage();
    EXPECT_EQ(mcu.Flash(), image);
    EXPECT_EQ(mcu.FuseWrites(), 0u);
    EXPECT_EQ(mcu.ResetPulses(), 1u) << "one programming enable";
    EXPECT_EQ(mcu.ChipErases(), 1u);
    // Equal to the non-blank page count and, by the next check, under 512, which proves blank
    // pages were skipped.
    EXPECT_EQ(mcu.PageWrites(), NonBlankPages(image));
    EXPECT_LT(mcu.PageWrites(), 512u);
    EXPECT_FALSE(mcu.InReset()) << "released to run its program";
    EXPECT_FALSE(bench.At(0).IsOpen());
    // Success needs no port cycle; the failure tests below expect exactly one.
    EXPECT_EQ(bench.At(0).Stats().port_cycles, 0u);
    EXPECT_EQ(Calls("FT_SetBaudRate"), 2u);  // 10,000 to open, 1,000,000 for the upload
    EXPECT_EQ(status.texts.back(), "Programming MCU UJA10001");
    // The maximum is one less than the 512 pages in the 128 KiB image.
    EXPECT_EQ(status.max, 511);
    EXPECT_EQ(status.peak, 512) << "every page counts, written or skipped";
    EXPECT_FALSE(status.visible);
}

TEST_F(AvrLinkTest, WrongFusesAreCorrectedInASecondPass) {
    AddUnit("UJA10001", emu::AvrMcuConfig{});  // factory fuses E1h, 99h
    StartLink();
    UseFirmwareIn(SharedContainer::Dir(), &messages);
    ASSERT_EQ(ProgramMcuImage(*usb, 0, false), TUSB::PROGRAM_DONE);
    emu::AvrMcu& mcu = McuOf("UJA10001");
    EXPECT_EQ(mcu.LowFuse(), 0xAF);
    EXPECT_EQ(mcu.HighFuse(), 0x11);
    // One write for each fuse, and a second reset pulse because programming is entered again after
    // the fuses change.
    EXPECT_EQ(mcu.FuseWrites(), 2u);
    EXPECT_EQ(mcu.ResetPulses(), 2u);
    EXPECT_EQ(mcu.Flash(), ContainerImage());
}

TEST_F(AvrLinkTest, FailuresBeforeTheUploadEraseNothing) {
    struct Case {
        const char* name;
        std::function<void(emu::AvrMcu&)> fault;
        uint64_t reset_pulses;
    };
    // Each case pairs an injected MCU behaviour with the reset pulses the link sends before it
    // gives up.
    const Case cases[] = {
        {"fuses that do not take", [](emu::AvrMcu& m) { m.LockFuses(true); }, 5},
        {"no programming-mode echo", [](emu::AvrMcu& m) { m.MissProgrammingEnable(-1); }, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds UJA10001 for the first case and UJA10002 for the second from the case's index, so
        // each case gets a board of its own on the growing bench.
        std::string serial = std::string("UJA1000") + char('1' + (&c - cases));
        emu::Device& d = AddUnit(serial, emu::AvrMcuConfig{});
        // Known bytes at the start of flash: finding the 1 still there afterwards proves nothing
        // was erased or written.
        McuOf(serial).WriteFlash(0, {1, 2, 3});
        c.fault(McuOf(serial));
        // StartLink rebuilds the link, rescans and resets every device's stats, so the counts
        // below cover this case only.
        StartLink();
        UseFirmwareIn(SharedContainer::Dir(), &messages);
        EXPECT_EQ(ProgramMcuImage(*usb, IndexOf(serial), false), TUSB::PROGRAM_FAILED);
        EXPECT_EQ(McuOf(serial).ResetPulses(), c.reset_pulses);
        EXPECT_EQ(McuOf(serial).ChipErases(), 0u);
        EXPECT_EQ(McuOf(serial).Flash()[0], 1);
        EXPECT_FALSE(d.IsOpen());
        EXPECT_EQ(d.Stats().port_cycles, 1u);
    }
}

TEST_F(AvrLinkTest, ProgrammingEnableIsRetriedWithResetPulses) {
    AddUnit("UJA10001");
    // The first five programming enables go unanswered.
    McuOf("UJA10001").MissProgrammingEnable(5);
    StartLink();
    UseFirmwareIn(SharedContainer::Dir(), &messages);
    ASSERT_EQ(ProgramMcuImage(*usb, 0, false), TUSB::PROGRAM_DONE);
    EXPECT_EQ(McuOf("UJA10001").ResetPulses(), 6u) << "the sixth attempt answers";
}

TEST_F(AvrLinkTest, BlankPagesAreSkippedButCounted) {
    AddUnit("UKA10001");
    StartLink();
    std::vector<uint8_t> image(128 * 1024, 0xFF);
    // Every third byte of pages 0, 1, 5 and 511 gets page plus offset, e.g. page 5 byte 3 becomes
    // 8, so those four pages are non-blank and all others stay 0xFF.
    for (uint32_t page : {0u, 1u, 5u, 511u})
        for (uint32_t i = 0; i < 256; i += 3) image[page * 256 + i] = uint8_t(page + i);
    std::string hex;
    // Only the four pages go into the HEX text, each without an end record; one end record is
    // appended afterwards, and the pages left out must read back as 0xFF.
    for (uint32_t page : {0u, 1u, 5u, 511u}) {
        std::vector<uint8_t> bytes(image.begin() + page * 256, image.begin() + page * 256 + 256);
        hex += IntelHex(page * 256, bytes, false);
    }
    hex += ":00000001FF\r\n";
    // Written under the scratch directory that StartLink points the link at, to the path the UKA
    // row names for its MCU file.
    scratch.Write(FirmwareOfRow(*FindDeviceCode("UKA")).avr_path, hex);
    ASSERT_EQ(ProgramMcuImage(*usb, 0, true), TUSB::PROGRAM_DONE);
    // Four page writes, yet the progress peak still reaches all 512 pages.
    EXPECT_EQ(McuOf("UKA10001").PageWrites(), 4u);
    EXPECT_EQ(McuOf("UKA10001").Flash(), image);
    EXPECT_EQ(status.peak, 512);
}

TEST_F(AvrLinkTest, APageThatDoesNotGoInFailsTheProgramming) {
    emu::AvrMcuConfig config = FieldMcu();
    config.timing.page_write_us = 10'000'000;  // far beyond the hundred ready polls
    AddUnit("UJA10001", config);
    StartLink();
    UseFirmwareIn(SharedContainer::Dir(), &messages);
    // The first page write never finishes within the link's polls, so the upload stops after one
    // page, cycles the port and hides the progress.
    EXPECT_EQ(ProgramMcuImage(*usb, 0, false), TUSB::PROGRAM_FAILED);
    EXPECT_EQ(McuOf("UJA10001").PageWrites(), 1u);
    EXPECT_EQ(bench.At(0).Stats().port_cycles, 1u);
    EXPECT_FALSE(status.visible);
}

TEST_F(AvrLinkTest, ContainerMissingShowsItsMessage) {
    AddUnit("UJA10001");
    StartLink();
    // UseFirmwareIn is never pointed at the shared container here, so the link looks in the
    // scratch directory, finds no QDX.DAT, and fails before opening the unit.
    EXPECT_EQ(ProgramMcuImage(*usb, 0, false), TUSB::PROGRAM_FAILED);
    EXPECT_EQ(messages.errors, (std::vector<std::string>{"Opening " + scratch.Dir() + "QDX.DAT"}));
    EXPECT_EQ(bench.At(0).Stats().opens, 0u);
}

TEST_F(AvrLinkTest, SerialNumberIsStoredAndConfirmed) {
    // The eight-character serial followed by a terminating zero, nine bytes in all.
    const uint8_t serial[9] = {'U', 'J', 'A', '1', '0', '0', '0', '1', 0};
    struct Case {
        const char* name;
        bool stored_before;
        uint64_t writes, reads;
    };
    // Already stored: nine reads and no writes. New: nine writes, and nine reads both before and
    // after them.
    const Case cases[] = {
        {"already stored", true, 0, 9},
        {"new", false, 9, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dev = c.stored_before ? "UJA10001" : "UJA10002";
        AddUnit(dev);
        if (c.stored_before) McuOf(dev).WriteEeprom(0, std::vector<uint8_t>(serial, serial + 9));
        StartLink();
        EXPECT_EQ(usb->USB_AVR_PROGRAM_SERIAL(dev.c_str(), serial), TUSB::PROGRAM_DONE);
        EXPECT_EQ(McuOf(dev).EepromWrites(), c.writes);
        uint64_t reads = 0;
        // Counts logged instructions whose first byte is 0xA0 and compares them with the case's
        // read count.
        for (const auto& i : McuOf(dev).Log()) reads += i[0] == 0xA0;
        EXPECT_EQ(reads, c.reads);
        EXPECT_TRUE(std::equal(serial, serial + 9, McuOf(dev).Eeprom().begin()));
        EXPECT_FALSE(bench.Find(dev)->IsOpen());
    }
}

TEST_F(AvrLinkTest, OnlyUnitsWithAnMcuAreOpened) {
    // A board with default parts and the ZNA code, which the link treats as having no MCU, so both
    // MCU operations return PROGRAM_NOT_APPLICABLE without any open.
    AddBoard("ZNA10234");
    StartLink();
    const uint8_t serial[9] = {};
    EXPECT_EQ(usb->USB_AVR_PROGRAM_SERIAL("ZNA10234", serial), TUSB::PROGRAM_NOT_APPLICABLE);
    EXPECT_EQ(ProgramMcuImage(*usb, 0, false), TUSB::PROGRAM_NOT_APPLICABLE);
    EXPECT_EQ(bench.At(0).Stats().opens, 0u);
}

}  // namespace
}  // namespace vantrel
