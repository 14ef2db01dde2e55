// The link's serial-flash operations on the bench, on SPI-only (two-wire) and QPI (four-line) units.
#include <gtest/gtest.h>

#include "app/unit_update.h"

#include <functional>

#include "flash_fixture.h"
#include "link/pins.h"
#include "link/staging_flash.h"

namespace vantrel {
namespace {

using staging::Pins;

// Suite parameter: one SPI-only unit and one QPI unit, each with the facts its tests depend on.
struct Kind {
    const char* serial;
    const char* code;
    bool qpi;
    bool reversed;   // the code's build output is stored bit-reversed
    // The verify test sizes its image at one chunk plus 500 bytes so that a difference in the
    // first chunk ends the verify after a single read.
    uint32_t chunk;  // read/verify chunk
};
// ZNA is SPI-only with a bit-reversed build output and 3072-byte chunks; RHF is QPI, not reversed,
// with 14336-byte chunks.
const Kind kKinds[] = {
    {"ZNA10234", "ZNA", false, true, 3072},
    {"RHF10001", "RHF", true, false, 14336},
};

class FlashLinkTest : public FlashTest, public ::testing::WithParamInterface<Kind> {
  protected:
    // An image of `n` bytes as a HEX build output; returns the bytes the flash must end up holding.
    std::vector<uint8_t> WriteHexImage(uint32_t n, uint32_t seed = 1) {
        // Pattern bytes HEX-encoded at address 0 with an end record, written where the link reads
        // this code's build output.
        std::vector<uint8_t> data = Pattern(n, seed);
        WriteBuildOutput(GetParam().code, IntelHex(0, data));
        // For reversed codes the expected flash bytes are the bit-mirrored ones, e.g. 0x01 becomes
        // 0x80.
        if (GetParam().reversed)
            for (auto& b : data) b = Reversed(b);
        return data;
    }
    // Checks the image at `at` and also that the 4096 bytes after it are still 0xFF, so nothing
    // was written past the image's end.
    void ExpectFlashHolds(const std::vector<uint8_t>& data, uint32_t at = 0) {
        const auto& m = FlashOf(GetParam().serial).Memory();
        EXPECT_TRUE(std::equal(data.begin(), data.end(), m.begin() + at)) << "image differs";
        EXPECT_TRUE(std::all_of(m.begin() + at + data.size(), m.begin() + at + data.size() + 4096,
                                [](uint8_t b) { return b == 0xFF; }));
    }
    // Only executed commands are returned; ones the flash logged without executing are skipped.
    std::vector<const emu::FlashCommand*> Commands(uint8_t opcode) {
        std::vector<const emu::FlashCommand*> out;
        for (const auto& c : FlashOf(GetParam().serial).Log())
            if (c.executed && c.opcode == opcode) out.push_back(&c);
        return out;
    }
    bool Texted(const std::string& text) const {
        return std::find(status.texts.begin(), status.texts.end(), text) != status.texts.end();
    }
    // Sets only the chip-erase time, so erase tests finish in seconds of bench clock; all other
    // timings keep their defaults.
    emu::SerialFlashTiming QuickErase(uint32_t us = 2'000'000) {
        emu::SerialFlashTiming t;
        t.chip_erase_us = us;
        return t;
    }
};

TEST_P(FlashLinkTest, EraseProgramVerifyRoundTripEndsOnAPartialPage) {
    const Kind& k = GetParam();
    AddBoard(k.serial, {.flash_timing = QuickErase()});
    StartLink();
    // 868 bytes: three full 256-byte pages and a partial page of 100.
    std::vector<uint8_t> data = WriteHexImage(3 * 256 + 100);
    ASSERT_EQ(ProgramFpgaImage(*usb, 0, true, true, true, true), TUSB::PROGRAM_DONE);
    EXPECT_TRUE(bench.At(0).IsOpen()) << "left open for the ROM images";
    ASSERT_TRUE(usb->USB_FLASH_PROGRAM_FINISH());
    EXPECT_FALSE(bench.At(0).IsOpen());
    EXPECT_EQ(bench.At(0).Stats().port_cycles, 0u);
    ExpectFlashHolds(data);
    EXPECT_FALSE(FlashOf(k.serial).QpiMode());

    // Expected executed opcodes with runs of status polls folded into one. In SPI: write enable,
    // chip erase, status polls, then four write-enable and page-program (0x02) pairs with no polls
    // between them, because each page's idle bytes outlast its programming, and one 0x03 read for
    // the verify.
    std::vector<uint8_t> want =
        k.qpi ? std::vector<uint8_t>{0x06, 0x01, 0x35, 0x06, 0xC7, 0x05, 0xF5, 0x35, 0x06, 0x02,
                                     0x06, 0x02, 0x06, 0x02, 0x06, 0x02, 0xF5, 0x35, 0x0B, 0xF5}
              : std::vector<uint8_t>{0x06, 0xC7, 0x05, 0x06, 0x02, 0x06, 0x02, 0x06, 0x02, 0x06, 0x02, 0x03};
    EXPECT_EQ(CommandSequence(FlashOf(k.serial).Log()), want);
    // The four page programs start at 0, 256, 512 and 768; the last carries the 100 leftover
    // bytes.
    auto pages = Commands(0x02);
    ASSERT_EQ(pages.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(pages[i]->address, 256 * i);
        EXPECT_EQ(pages[i]->length, i < 3 ? 256u : 100u);
    }
    std::string serial = k.serial;
    EXPECT_TRUE(Texted("Erasing Flash " + serial));
    EXPECT_TRUE(Texted("Programming Flash " + serial));
    EXPECT_TRUE(Texted("Verifying FPGA " + serial));
}

TEST_P(FlashLinkTest, EraseStartedWithoutWaitIsWaitedForByTheProgram) {
    const Kind& k = GetParam();
    // A four-second chip erase, long enough to be still running when FPGA_ERASE returns.
    AddBoard(k.serial, {.flash_timing = QuickErase(4'000'000)});
    StartLink();
    std::vector<uint8_t> data = WriteHexImage(700);
    // Taken before the erase starts, so the first page program can be checked to come no sooner
    // than the erase's end.
    uint64_t start = clock.NowUs();
    // False means the erase is only started, not waited for: the unit is closed again while the
    // flash is still busy.
    ASSERT_TRUE(usb->FPGA_ERASE(0, false));
    EXPECT_FALSE(bench.At(0).IsOpen());
    EXPECT_TRUE(FlashOf(k.serial).BusyAt(clock.NowUs()));
    // A QPI flash ignores the exit command while it erases and stays in QPI mode.
    EXPECT_EQ(FlashOf(k.serial).QpiMode(), k.qpi);
    EXPECT_TRUE(Texted(std::string("Erasing ") + k.serial));

    // Clears the log so that the checks below see only the program's commands.
    FlashOf(k.serial).ClearLog();
    // The second flag is false here; the empty 0xC7 list below shows that no erase is issued.
    ASSERT_EQ(ProgramFpgaImage(*usb, 0, true, false, true, true), TUSB::PROGRAM_DONE);
    ASSERT_TRUE(usb->USB_FLASH_PROGRAM_FINISH());
    EXPECT_TRUE(Commands(0xC7).empty()) << "no second erase";
    auto seq = CommandSequence(FlashOf(k.serial).Log());
    ASSERT_FALSE(seq.empty());
    // The program's first command is a status poll, so it waits out the erase still running.
    EXPECT_EQ(seq.front(), 0x05) << "the program waits first";
    ASSERT_FALSE(Commands(0x02).empty());
    EXPECT_GE(Commands(0x02).front()->at_us, start + 4'000'000);
    ExpectFlashHolds(data);
    EXPECT_FALSE(FlashOf(k.serial).QpiMode());
}

TEST_P(FlashLinkTest, AVerifyDifferenceFailsAtOnceAndCyclesThePort) {
    const Kind& k = GetParam();
    AddBoard(k.serial, {.flash_timing = QuickErase()});
    StartLink();
    // One byte more than a chunk plus 500 spans two chunks. Byte 0 becomes 0x00 and bit 0x01 of
    // flash byte 0 is stuck, so the first chunk cannot match.
    std::vector<uint8_t> data = Pattern(k.chunk + 500, 3);
    data[0] = 0x00;
    WriteBuildOutput(k.code, IntelHex(0, data));
    FlashOf(k.serial).StickBits(0, 0x01);
    EXPECT_EQ(ProgramFpgaImage(*usb, 0, true, true, true, true), TUSB::PROGRAM_FAILED);
    EXPECT_FALSE(bench.At(0).IsOpen());
    EXPECT_EQ(bench.At(0).Stats().port_cycles, 1u);
    // A single read command, 0x0B for QPI and 0x03 for SPI, proves the verify stopped at the first
    // chunk.
    EXPECT_EQ(Commands(k.qpi ? 0x0B : 0x03).size(), 1u) << "the first chunk's difference ends the verify";
    EXPECT_FALSE(FlashOf(k.serial).QpiMode());
    EXPECT_FALSE(status.visible);
}

TEST_P(FlashLinkTest, ABuildOutputWithoutDataWritesNothingAndIsRefused) {
    // Once taken as an image of size 0 and reported as programmed; now refused with its message.
    const Kind& k = GetParam();
    AddBoard(k.serial);
    StartLink();
    // Empty data gives a HEX file holding only an end record.
    const std::string path = WriteBuildOutput(k.code, IntelHex(0, {}));
    // A snapshot of the memory, so the test can show the refused file left the flash untouched;
    // the empty log shows no command reached it either.
    std::vector<uint8_t> before = FlashOf(k.serial).Memory();
    EXPECT_EQ(ProgramFpgaImage(*usb, 0, true, true, true, true), TUSB::PROGRAM_FAILED);
    EXPECT_EQ(messages.errors, std::vector<std::string>{"File " + path + " holds no image data!"});
    EXPECT_FALSE(bench.At(0).IsOpen());
    EXPECT_TRUE(FlashOf(k.serial).Log().empty());
    EXPECT_EQ(FlashOf(k.serial).Memory(), before);
}

TEST_P(FlashLinkTest, SectorEraseCoversTheLastSectorWhole) {
    const Kind& k = GetParam();
    struct Case {
        uint8_t se_cmd;
        uint32_t sector;
    };
    // Runs once with the 0xD7 opcode and 4096-byte sectors and once with 0xD8 and 65536-byte
    // sectors.
    for (Case c : {Case{0xD7, 4096}, Case{0xD8, 65536}}) {
        SCOPED_TRACE(c.sector);
        // A fresh board per case, e.g. ZNA20001 and ZNA20002; IndexOf finds each one in the link's
        // list after the rescan.
        std::string serial = std::string(k.code) + (c.sector == 4096 ? "20001" : "20002");
        AddBoard(serial, {.blank_flash = true});
        StartLink();
        emu::SerialFlash& flash = FlashOf(serial);
        // 0x40000 is 64 sectors of 4096 or 4 sectors of 65536, so the base is sector-aligned in
        // both cases.
        uint32_t base = 0x40000;
        // Four zeroed sectors make erasure visible: erased bytes read 0xFF and bytes the link did
        // not touch stay 0x00.
        std::vector<uint8_t> zeros(4 * c.sector, 0x00);
        flash.Write(base, zeros.data(), zeros.size());
        // Two sectors plus 100 bytes spans three sectors. With 4096-byte sectors that is 8292
        // bytes, so the erase must cover the third sector up to base+12288 and must not touch the
        // fourth.
        std::vector<uint8_t> data = Pattern(2 * c.sector + 100, 5);
        ASSERT_TRUE(usb->FPGA_FAST_PROGRAM(IndexOf(serial), true, true, c.se_cmd, data.data(), base,
                                           uint32_t(data.size()), c.sector));
        EXPECT_FALSE(bench.Find(serial)->IsOpen());
        const auto& m = flash.Memory();
        EXPECT_TRUE(std::equal(data.begin(), data.end(), m.begin() + base));
        EXPECT_TRUE(std::all_of(m.begin() + base + data.size(), m.begin() + base + 3 * c.sector,
                                [](uint8_t b) { return b == 0xFF; }))
            << "the third sector is erased whole";
        EXPECT_TRUE(std::all_of(m.begin() + base + 3 * c.sector, m.begin() + base + 4 * c.sector,
                                [](uint8_t b) { return b == 0x00; }))
            << "nothing beyond it";
        std::vector<uint32_t> erased;
        for (const auto& cmd : flash.Log())
            if (cmd.executed && cmd.opcode == c.se_cmd) erased.push_back(cmd.address);
        // Exactly three erases, one at the start of each covered sector, in ascending order.
        EXPECT_EQ(erased, (std::vector<uint32_t>{base, base + c.sector, base + 2 * c.sector}));
        EXPECT_FALSE(flash.QpiMode());
        EXPECT_TRUE(Texted("Erasing Flash " + serial));
        EXPECT_TRUE(Texted("Programming Flash " + serial));
    }
}

TEST_P(FlashLinkTest, ReadBackReturnsTheFlashContents) {
    const Kind& k = GetParam();
    AddBoard(k.serial);
    StartLink();
    // The expected bytes come straight from the emulated memory, starting at the unaligned offset
    // 0x100.
    std::vector<uint8_t> want(FlashOf(k.serial).Memory().begin() + 0x100,
                              FlashOf(k.serial).Memory().begin() + 0x100 + 5000);
    std::vector<uint8_t> got(5000);
    // With the last flag true the read shows a status text; the next checks require that text to
    // appear and then be cleared once the read is done.
    ASSERT_TRUE(usb->FPGA_SF_READ(0, true, got.data(), 0x100, 5000, true));
    EXPECT_EQ(got, want);
    EXPECT_TRUE(Texted(std::string("Reading ") + k.serial));
    EXPECT_EQ(status.text, "");
    EXPECT_FALSE(bench.At(0).IsOpen());
}

TEST_P(FlashLinkTest, ChipEraseWaitPollsUntilTheFlashIsReady) {
    const Kind& k = GetParam();
    AddBoard(k.serial, {.flash_timing = QuickErase(3'000'000)});
    StartLink();
    // Measured on the bench clock: the wait must last at least the three-second erase and overrun
    // it by less than 1.5 seconds.
    uint64_t start = clock.NowMs();
    ASSERT_TRUE(usb->FPGA_ERASE(0, true));
    uint64_t took = clock.NowMs() - start;
    EXPECT_GE(took, 3000u);
    EXPECT_LT(took, 4500u);
    EXPECT_TRUE(std::all_of(FlashOf(k.serial).Memory().begin(), FlashOf(k.serial).Memory().end(),
                            [](uint8_t b) { return b == 0xFF; }));
    EXPECT_FALSE(FlashOf(k.serial).QpiMode());
    EXPECT_EQ(status.max, 1200);
    // More than fifteen status reads show that the wait polled repeatedly rather than sleeping
    // once.
    EXPECT_GT(Commands(0x05).size(), 15u);
}

TEST_P(FlashLinkTest, AFlashThatStaysBusyEndsTheWaitWithAFailure) {
    const Kind& k = GetParam();
    AddBoard(k.serial);
    StartLink();
    // The flash never reports ready, so the link's wait ends in a failure and a port cycle.
    FlashOf(k.serial).StickBusy(true);
    EXPECT_FALSE(usb->FPGA_ERASE(0, true));
    EXPECT_FALSE(bench.At(0).IsOpen());
    EXPECT_EQ(bench.At(0).Stats().port_cycles, 1u);
    // No exit is sent to a flash that is still erasing (it would ignore it).
    EXPECT_EQ(FlashOf(k.serial).QpiMode(), k.qpi);
}

TEST_P(FlashLinkTest, PagesGoOutInBatchesByteForByte) {
    const Kind& k = GetParam();
    AddBoard(k.serial, {.blank_flash = true});
    StartLink();
    // Pages sent per flush: 20 for QPI and 10 for SPI.
    uint32_t perFlush = k.qpi ? 20 : 10;
    // Two full flushes plus five pages, short by 17 bytes: 6383 bytes for SPI and 11503 for QPI,
    // each ending on a 239-byte page, so three flushes go out.
    uint32_t n = (2 * perFlush + 5) * 256 - 17;
    std::vector<uint8_t> data = Pattern(n, 9);
    LinkFaces a(*usb);
    // Opens and parks the pins the way a link operation does, then clears the capture so only the
    // program's pin bytes are compared.
    ASSERT_TRUE(a.Open(0, k.qpi ? pins::flash::kHoldMaskQpi : pins::flash::kHoldMaskSpi, k.qpi ? pins::flash::kPresetQpi : pins::flash::kPresetSpi));
    ASSERT_TRUE(a.PinsWrite(k.qpi ? pins::flash::kParkQpi : pins::flash::kParkSpi));
    bench.At(0).ClearCapture();
    uint64_t writes = bench.At(0).Stats().write_calls;
    ASSERT_TRUE(k.qpi ? usb->SF_QPI_FAST_PROGRAM(0, data.data(), n)
                      : usb->SF_SPI_FAST_PROGRAM(0, data.data(), n));
    // Three page writes, plus the entry to and exit from QPI mode.
    EXPECT_EQ(bench.At(0).Stats().write_calls - writes, k.qpi ? 5u : 3u);

    // Builds the exact expected pin stream with the staging helpers: QPI entry when needed, each
    // page's program sequence at 256-byte steps, then the QPI exit.
    Pins want = k.qpi ? staging::QpiEnter() : Pins{};
    for (uint32_t done = 0; done < n; done += 256) {
        uint32_t m = std::min(256u, n - done);
        if (k.qpi) {
            staging::QpiPageProgram(want, done, data.data() + done, m);
        } else {
            staging::SpiPageProgram(want, done, data.data() + done, m);
        }
    }
    if (k.qpi) {
        Pins exit = staging::QpiExit();
        want.insert(want.end(), exit.begin(), exit.end());
    }
    EXPECT_EQ(bench.At(0).Capture(), want);
    // The progress counts flushes: three in all, and it ends on the last.
    EXPECT_EQ(status.max, 3);
    EXPECT_EQ(status.value, 3);
    ASSERT_TRUE(a.Close());
    ExpectFlashHolds(data);
}

TEST_P(FlashLinkTest, EveryFailureAfterTheOpenCyclesThePortAndCloses) {
    const Kind& k = GetParam();
    // A 0.3-second erase keeps the twelve runs of this test short.
    AddBoard(k.serial, {.flash_timing = QuickErase(300'000)});
    StartLink();
    std::vector<uint8_t> data = WriteHexImage(3000);
    std::vector<uint8_t> readBack(3000);
    struct Op {
        const char* name;
        std::function<bool()> run;
        bool cycles;  // a failed read still releases and closes normally
    };
    const Op ops[] = {
        {"erase", [&] { return usb->FPGA_ERASE(0, true); }, true},
        {"program",
         [&] {
             if (ProgramFpgaImage(*usb, 0, true, true, true, true) != TUSB::PROGRAM_DONE) return false;
             return usb->USB_FLASH_PROGRAM_FINISH();
         },
         true},
        {"fast program",
         [&] { return usb->FPGA_FAST_PROGRAM(0, true, true, 0xD7, data.data(), 0, 3000, 4096); }, true},
        {"read", [&] { return usb->FPGA_SF_READ(0, true, readBack.data(), 0, 3000, false); }, false},
    };
    // Each operation first runs clean to count its FT_Write calls, then runs three more times with
    // one chosen write failing.
    for (const Op& op : ops) {
        LetPortComeBack();
        bench.At(0).ResetStats();
        ASSERT_TRUE(op.run()) << op.name;
        uint32_t writes = uint32_t(bench.At(0).Stats().write_calls);
        // The open's own preset write is the first; fail the second, one in the middle and the last.
        for (uint32_t skip : {1u, writes / 2, writes - 1}) {
            SCOPED_TRACE(std::string(op.name) + " write " + std::to_string(skip + 1) + " of " +
                         std::to_string(writes));
            LetPortComeBack();
            bench.At(0).ResetStats();
            // Lets `skip` calls through and fails the next one, which is write skip+1 of the clean
            // run's count.
            bench.At(0).FailCalls("FT_Write", {skip, 1});
            EXPECT_FALSE(op.run());
            bench.At(0).ClearFaults();
            EXPECT_FALSE(bench.At(0).IsOpen());
            // Read failures in the middle may close without a cycle, so only the first and last
            // failed writes are checked for every operation.
            if (op.cycles || skip == 1 || skip == writes - 1) {
                EXPECT_EQ(bench.At(0).Stats().port_cycles, 1u);
            }
            LinkFaces a(*usb);
            // The link's own handle must be closed as well as the device.
            EXPECT_FALSE(a.HandleOpen());
        }
    }
}

// Test names become Spi and Qpi, taken from each kind's qpi flag.
INSTANTIATE_TEST_SUITE_P(BothKinds, FlashLinkTest, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.qpi ? "Qpi" : "Spi"); });

class QpiModeTest : public FlashTest {};

// Whichever way a QPI sequence ends, the flash is back in SPI mode: after a success, after a verify
// difference, and after a write or status read that the driver lost in the middle of the sequence.
TEST_F(QpiModeTest, SequencesLeaveQpiModeOnTheirWayOut) {
    struct Case {
        const char* serial;
        uint32_t failed_write;  // the nth FT_Write of the operation fails; 0: none
        bool verify_other;      // verify against different data
        bool ok;
    };
    // Writes of the program: preset, park, enter QPI, two flushes of pages (24 pages, 20 per flush).
    // Of the sector erase: preset, park, the erase command, then each status read's two writes.
    const Case cases[] = {
        {"RHF10001", 0, false, true},
        {"RHF10002", 5, false, false},  // the last flush of pages
        {"RHF10003", 0, true, false},
        {"RHF10004", 4, false, false},  // the first status read of the sector erase
    };
    // A sector erase done within a few pin bytes: the exit after a lost status read reaches a flash
    // that is no longer busy (a busy one would ignore it).
    for (const Case& c : cases) AddBoard(c.serial, {.blank_flash = true, .flash_timing = {.sector_erase_us = 1}});
    StartLink();
    const std::vector<uint8_t> data = Pattern(6000, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        LetPortComeBack();
        const uint32_t index = IndexOf(c.serial);
        emu::Device& d = *bench.Find(c.serial);
        // The case counts writes from one, while FailCalls takes the number of calls to let
        // through first, hence the minus one.
        if (c.failed_write) d.FailCalls("FT_Write", {c.failed_write - 1, 1});
        // Erasing is asked for only in the case whose failure falls in the sector erase's status
        // read; the other cases program the blank flash without erasing it.
        bool ok = usb->FPGA_FAST_PROGRAM(index, true, c.failed_write == 4, 0xD7, data.data(), 0, 6000, 4096);
        if (!c.failed_write) {
            ASSERT_TRUE(ok);
            std::vector<uint8_t> expect = data;
            // Flipping bit 0x40 of byte 5 makes the verify see a difference, so that case ends
            // with ok false.
            if (c.verify_other) expect[5] ^= 0x40;
            LinkFaces a(*usb);
            ASSERT_TRUE(a.Open(index, pins::flash::kHoldMaskQpi, pins::flash::kPresetQpi));
            ASSERT_TRUE(a.PinsWrite(pins::flash::kParkQpi));
            ok = a.QpiVerify(0, expect.data(), uint32_t(expect.size()));
            // After the QPI verify the direction mask must be back to the QPI read mask.
            EXPECT_EQ(d.Bridge().direction_mask, pins::flash::kMaskQpiRead) << "data lines released";
            EXPECT_TRUE(a.Close());
        }
        d.ClearFaults();
        EXPECT_EQ(ok, c.ok);
        EXPECT_FALSE(FlashOf(c.serial).QpiMode()) << "left in QPI mode";
        EXPECT_FALSE(d.IsOpen());
    }
}

// A driver function that goes missing in QPI mode raises its error straight to the caller: nothing
// more is sent to the unit (the operation abandons it), so the flash is still in QPI mode.
TEST_F(QpiModeTest, ADriverErrorInQpiModeReachesTheCallerWithoutTheExit) {
    AddBoard("RHF10001", {.blank_flash = true});
    // The library lacks FT_Read, so the first read the verify attempts raises.
    usb = std::make_unique<TUSB>(status, link_clock, emu::InProcessLibrary(bench, {"FT_Read"}));
    Scan();
    LinkFaces a(*usb);
    ASSERT_TRUE(a.Open(0, pins::flash::kHoldMaskQpi, pins::flash::kPresetQpi));
    ASSERT_TRUE(a.PinsWrite(pins::flash::kParkQpi));
    std::vector<uint8_t> data = Pattern(300, 1);
    uint64_t writes = bench.At(0).Stats().write_calls;
    EXPECT_THROW(a.QpiVerify(0, data.data(), uint32_t(data.size())), d2xx::LibraryError);
    EXPECT_TRUE(FlashOf("RHF10001").QpiMode());
    EXPECT_EQ(bench.At(0).Stats().write_calls, writes + 3) << "enter, read header, read clocks; no exit";
    // Closing still succeeds after the raised error.
    EXPECT_TRUE(a.Close());
}

class FirmwareSourceTest : public FlashTest {};

// A link that was given no image source knows no unit's firmware: it says so and opens nothing.
TEST_F(FirmwareSourceTest, WithoutAnImageSourceFirmwareWritesFailAndSaySo) {
    AddBoard("UJA10001");
    StartLink();
    // Removes the image source, so the link has no facts about any unit.
    usb->Images.reset();
    EXPECT_EQ(ProgramFpgaImage(*usb, 0, false, true, true, true), TUSB::PROGRAM_FAILED);
    EXPECT_EQ(status.text, "No firmware images: the link was given no image source");
    status.text.clear();
    EXPECT_EQ(ProgramMcuImage(*usb, 0, false), TUSB::PROGRAM_FAILED);
    EXPECT_EQ(status.text, "No firmware images: the link was given no image source");
    EXPECT_EQ(bench.At(0).Stats().opens, 0u);
    // Preset to 9 so that the test can see each output overwritten: unit to 0 and major to the UJA
    // row's version read from the unit.
    uint16_t major = 9, minor = 9;
    uint32_t unit = 9;
    EXPECT_EQ(usb->FPGA_FIND_VERSION(0, major, minor, unit), VERSION_DIFFERS) << "no version is the latest";
    EXPECT_EQ(unit, 0u);
    EXPECT_EQ(major, FirmwareOfRow(*FindDeviceCode("UJA")).fw_major) << "the unit's own version is read";
}

// The link takes what its source gives: the facts decide, the images go in as handed over.
TEST_F(FirmwareSourceTest, TheLinkProgramsWhatItsSourceHandsOver) {
    // Stub source: it gives the same facts for every serial and records who asked. By those facts
    // the unit has no MCU, so McuImage must never be called.
    class OneImage : public ImageSource {
      public:
        std::optional<UnitFirmware> FirmwareOf(std::string_view serial) override {
            asked.emplace_back(serial);
            return UnitFirmware{7, 3, 1, false};
        }
        bool FpgaImage(const UnitFirmware& unit, bool from_build_output, FirmwareImage& image,
                       LinkStatus&) override {
            EXPECT_EQ(unit.unit_num, 7u);
            EXPECT_FALSE(from_build_output);
            // The buffer holds 64 KiB of 0xFF but size is 1000, so only the first 1000 bytes may
            // reach the flash.
            image.bytes.assign(1 << 16, 0xFF);
            for (uint32_t i = 0; i < 1000; ++i) image.bytes[i] = uint8_t(i * 7);
            image.size = 1000;
            return true;
        }
        bool McuImage(const UnitFirmware&, bool, FirmwareImage&, LinkStatus&) override {
            ADD_FAILURE() << "asked for an MCU image of a type without one";
            return false;
        }
        // Expects two entries, one for each of the two operations the test runs.
        std::vector<std::string> asked;
    };
    AddBoard("ZNA10234", {.blank_flash = true});
    StartLink();
    auto source = std::make_shared<OneImage>();
    usb->Images = source;
    EXPECT_EQ(ProgramMcuImage(*usb, 0, false), TUSB::PROGRAM_NOT_APPLICABLE) << "the source says: no MCU";
    ASSERT_EQ(ProgramFpgaImage(*usb, 0, false, true, true, true), TUSB::PROGRAM_DONE);
    EXPECT_TRUE(usb->USB_FLASH_PROGRAM_FINISH());
    const auto& m = FlashOf("ZNA10234").Memory();
    for (uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(m[i], uint8_t(i * 7)) << i;
    EXPECT_EQ(m[1000], 0xFF) << "only `size` bytes are programmed";
    EXPECT_EQ(source->asked, (std::vector<std::string>{"ZNA10234", "ZNA10234"}));
}

// The link writes the bytes it is handed and reads no firmware itself: with no image source at all, an
// image given to it goes into the flash, and one given to the MCU into the MCU.
TEST_F(FirmwareSourceTest, HandedBytesNeedNoImageSource) {
    AddBoard("UJA10001", {.blank_flash = true});  // a unit with an MCU
    StartLink();
    usb->Images.reset();
    FirmwareImage fpga;
    fpga.bytes.assign(4096, 0xFF);
    for (uint32_t i = 0; i < 600; ++i) fpga.bytes[i] = uint8_t(i ^ 0x5A);
    fpga.size = 600;
    // The image is handed over directly, so no image source is consulted.
    ASSERT_EQ(usb->USB_FLASH_PROGRAM(0, fpga, true, true, true), TUSB::PROGRAM_DONE);
    EXPECT_TRUE(usb->USB_FLASH_PROGRAM_FINISH());
    const auto& m = FlashOf("UJA10001").Memory();
    EXPECT_TRUE(std::equal(fpga.bytes.begin(), fpga.bytes.begin() + 600, m.begin()));
    EXPECT_EQ(m[600], 0xFF) << "only `size` bytes are programmed";

    FirmwareImage mcu;
    // Sized to the whole MCU flash, with size equal to the buffer, so the entire flash must match
    // afterwards.
    mcu.bytes.assign(McuOf("UJA10001").Flash().size(), 0xFF);
    for (uint32_t i = 0; i < 300; ++i) mcu.bytes[i] = uint8_t(i * 3);
    mcu.size = uint32_t(mcu.bytes.size());
    ASSERT_EQ(usb->USB_AVR_PROGRAM(0, mcu), TUSB::PROGRAM_DONE);
    EXPECT_EQ(McuOf("UJA10001").Flash(), mcu.bytes);
}

class FlashOperationTest : public FlashTest {};

TEST_F(FlashOperationTest, UnknownCodesGetTwoWithoutOpening) {
    // Add rather than AddBoard: the unit has no parts, and its code XYZ is unknown to the link.
    Add("XYZ12345");
    StartLink();
    EXPECT_EQ(ProgramFpgaImage(*usb, 0, false, true, true, true), TUSB::PROGRAM_NOT_APPLICABLE);
    EXPECT_EQ(ProgramMcuImage(*usb, 0, false), TUSB::PROGRAM_NOT_APPLICABLE);
    EXPECT_EQ(bench.At(0).Stats().opens, 0u);
}

// The image is read before the unit is opened: a failed read leaves the unit alone.
TEST_F(FlashOperationTest, ImageReaderFailuresShowTheirMessageAndLeaveTheUnitUnopened) {
    AddBoard("ZNA10234");
    AddBoard("YRA10001");
    StartLink();
    struct Case {
        const char* serial;
        bool from_file;
        std::string file;  // build output to write first (empty: none)
        std::string message;
    };
    const FIRMWARE_TYPE& yra = FirmwareOfRow(*FindDeviceCode("YRA"));
    const FIRMWARE_TYPE& zna = FirmwareOfRow(*FindDeviceCode("ZNA"));
    // Container mode with no QDX.DAT in the scratch directory; file mode with no build output; and
    // a build output one byte bigger than the flash_size named in the message.
    const Case cases[] = {
        {"ZNA10234", false, "", "Opening " + scratch.Dir() + "QDX.DAT"},
        {"ZNA10234", true, "", "Opening " + scratch.Dir() + zna.image_path},  // a HEX file that is missing
        {"YRA10001", true, std::string(yra.flash_size + 1, 'x'),
         "File " + scratch.Dir() + yra.image_path + " 16777217/16777216 is greater than Serial Flash!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial + std::string(" ") + c.message);
        messages.errors.clear();
        // The first three characters of the serial are its device code.
        if (!c.file.empty()) WriteBuildOutput(std::string(c.serial).substr(0, 3), c.file);
        LetPortComeBack();
        emu::Device& d = *bench.Find(c.serial);
        // Resetting stats per case lets the zero open and cycle counts cover this call only.
        d.ResetStats();
        EXPECT_EQ(ProgramFpgaImage(*usb, IndexOf(c.serial), c.from_file, true, true, false),
                  TUSB::PROGRAM_FAILED);
        EXPECT_FALSE(d.IsOpen());
        EXPECT_EQ(d.Stats().opens, 0u);
        EXPECT_EQ(d.Stats().port_cycles, 0u);
        EXPECT_EQ(messages.errors,
                  c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    }
}

TEST_F(FlashOperationTest, RomImagesGoIntoTheErasedFlashBeforeTheRelease) {
    AddBoard("YRA10001");
    StartLink();
    std::vector<uint8_t> image = Pattern(10000, 11);
    // A raw binary build output, not HEX, for the YRA code.
    WriteBuildOutput("YRA", std::string(image.begin(), image.end()));
    ASSERT_EQ(ProgramFpgaImage(*usb, 0, true, true, true, true), TUSB::PROGRAM_DONE);
    std::vector<uint8_t> rom = Pattern(3072, 12);
    // The ROM image is written at 0xA10000 between the program and FINISH, while the unit is still
    // open, and both regions must hold their bytes afterwards.
    ASSERT_TRUE(usb->SF_SPI_FAST_PROGRAM(0xA10000, rom.data(), uint32_t(rom.size())));
    ASSERT_TRUE(usb->USB_FLASH_PROGRAM_FINISH());
    const auto& m = FlashOf("YRA10001").Memory();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), m.begin()));
    EXPECT_TRUE(std::equal(rom.begin(), rom.end(), m.begin() + 0xA10000));
    EXPECT_FALSE(bench.At(0).IsOpen());
}

}  // namespace
}  // namespace vantrel
