// Layouts in a multiviewer's serial flash, on the emulated bench: the flash request handshake, single
// layout read and write, the full factory-default image in a running unit and during a firmware update.
#include "panels/multiviewer/sya_layout_flash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "../../link/flash/flash_fixture.h"
#include "emulator/fpga.h"

namespace vantrel {
namespace {

constexpr const char* kSya = "SYA20001";  // VGRD-6W, two-wire, 64 KiB sectors (revision 0)

// A layout unlike any default: every field set, within its width.
SyaLayout Edited(uint32_t windows) {
    SyaLayout l{};
    for (uint32_t k = 0; k < windows; ++k) {
        SYA_LAYOUT_TYPE& r = l[k];
        r.q_x = 10 + 100 * k, r.q_y = 20 + 50 * k, r.q_w = 300 + k, r.q_h = 200 + k;
        r.hd_in_aspect = k & 1, r.sd_in_aspect = uint8_t(k % 3);
        r.b_w = 3, r.b_h = 5;
        r.umd_x = r.q_x + 7, r.umd_y = r.q_y + 150, r.umd_s = 1;
        r.fs_x = r.q_x + 9, r.fs_y = r.q_y + 4, r.fs_s = 0;
        r.tally_x = r.q_x + 11, r.tally_y = r.q_y + 13, r.tally_s = 15;
        r.tc_x = 0, r.tc_y = 0, r.tc_s = 0;
        r.am_x1 = r.q_x + 2, r.am_x2 = r.q_x + 290, r.am_y1 = r.q_y + 30;
        r.am_thickness = 3, r.am_length = 2;
    }
    return l;
}

class SyaLayoutFlashTest : public FlashTest {
  protected:
    void SetUp() override {
        AddBoard(kSya);
        StartLink();
        index = IndexOf(kSya);
    }
    emu::Fpga& Fpga() { return *bench.At(0).FpgaPart(); }
    uint8_t Register(uint32_t a) { return Fpga().registers().BusRead(a, clock.NowUs()); }
    std::vector<uint8_t> Flash() { return FlashOf(kSya).Memory(); }
    std::vector<uint8_t> FlashRange(uint32_t address, uint32_t n) {
        const std::vector<uint8_t>& m = FlashOf(kSya).Memory();
        return {m.begin() + address, m.begin() + address + n};
    }
    std::vector<uint8_t> Opcodes() {
        std::vector<uint8_t> ops;
        for (const auto& c : FlashOf(kSya).Log())
            if (c.executed && c.opcode != 0x05) ops.push_back(c.opcode);
        return ops;
    }
    uint32_t index = 0;
};

TEST_F(SyaLayoutFlashTest, FullImageInARunningUnitLeavesTheFirmwareAndHandsTheFlashBack) {
    const std::vector<uint8_t> before = Flash();
    const std::vector<uint8_t> expected = SYA_BuildDefaultLayoutArea(6, true, 2);
    ASSERT_EQ(expected.size(), 344064u);

    ASSERT_TRUE(SYA_ProgramAllLayouts(*usb, index, false, 6, true, 2, false, /*sector_4k*/ true, false));

    EXPECT_EQ(FlashRange(kSyaLayoutBase, uint32_t(expected.size())), expected);
    const std::vector<uint8_t> after = Flash();
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + kSyaLayoutBase, after.begin()))
        << "the FPGA image below the layout area changed";
    EXPECT_TRUE(std::equal(before.begin() + kSyaLayoutBase + expected.size(), before.end(),
                           after.begin() + kSyaLayoutBase + expected.size()));
    // 4 KiB sector erases only, never a chip erase; the flash is given back and the FPGA reloads.
    const std::vector<uint8_t> ops = Opcodes();
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 0xD7), 344064 / 4096);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 0xC7), 0);
    EXPECT_EQ(Register(kSyaFlashHandshakeByte) & 1, 0);
    EXPECT_EQ(bench.At(0).LayoutReloads(), 1u);
    EXPECT_EQ(Register(kSyaLayoutReloadByte) & 0x02, 0);
}

TEST_F(SyaLayoutFlashTest, WrittenLayoutReadsBackAndItsNeighboursSurvive) {
    // A six-window layout whose records straddle a 64 KiB sector boundary: both sectors are rewritten.
    uint32_t mode = 0, layout = 0;
    bool found = false;
    for (uint32_t m = 0; m < 4 && !found; ++m)
        for (uint32_t l = 0; l < 32 && !found; ++l) {
            const uint32_t s = kSyaLayoutBase + SYA_LayoutAddress(m, 6, l);
            if (s / 65536 != (s + 6 * 128 - 1) / 65536) mode = m, layout = l, found = true;
        }
    ASSERT_TRUE(found);
    ASSERT_TRUE(SYA_ProgramAllLayouts(*usb, index, false, 6, true, 2, false, false, false));
    const std::vector<uint8_t> before = Flash();
    FlashOf(kSya).ClearLog();

    const SyaLayout edited = Edited(6);
    ASSERT_TRUE(SYA_WriteLayout(*usb, index, mode, 6, layout, 6, edited, true, false, false, false));

    const uint32_t s = kSyaLayoutBase + SYA_LayoutAddress(mode, 6, layout);
    const std::vector<uint8_t> after = Flash();
    for (uint32_t a = 0; a < after.size(); ++a) {
        if (a >= s && a < s + 6 * 128) continue;
        ASSERT_EQ(after[a], before[a]) << "byte " << std::hex << a << " outside the layout changed";
    }
    // Two 64 KiB sector erases, the region read first.
    const std::vector<uint8_t> ops = Opcodes();
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 0xD8), 2);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 0xD7), 0);

    SyaLayout read{};
    SyaLayoutSelection last;
    ASSERT_TRUE(SYA_ReadLayout(*usb, index, mode, 6, layout, 6, read, last, false, false));
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(read[k], edited[k]) << "window " << k + 1;
    EXPECT_EQ(read[6], SYA_LAYOUT_TYPE{}) << "records beyond the window count are left alone";
    EXPECT_TRUE(last.Is(mode, 6, layout));
    EXPECT_EQ(Register(kSyaFlashHandshakeByte) & 1, 0);
    EXPECT_EQ(bench.At(0).LayoutReloads(), 2u);
}

TEST_F(SyaLayoutFlashTest, AFlashThatIsNeverGrantedEndsTheWaitAndChangesNothing) {
    ASSERT_TRUE(SYA_ProgramAllLayouts(*usb, index, false, 6, true, 2, false, false, false));
    const std::vector<uint8_t> before = Flash();
    Fpga().registers().SetFlashGrantDelayUs(3'600'000'000ull);
    const uint64_t start = clock.NowMs();

    SyaLayout records = Edited(6);
    const SyaLayout kept = records;
    SyaLayoutSelection last;
    EXPECT_FALSE(SYA_ReadLayout(*usb, index, 1, 6, 4, 6, records, last, false, false));
    EXPECT_EQ(records, kept);
    EXPECT_FALSE(last.Is(1, 6, 4));
    EXPECT_FALSE(SYA_WriteLayout(*usb, index, 1, 6, 4, 6, records, true, false, false, false));
    EXPECT_FALSE(SYA_ProgramAllLayouts(*usb, index, false, 6, true, 2, false, false, false));

    EXPECT_EQ(Flash(), before);
    EXPECT_EQ(Register(kSyaFlashHandshakeByte) & 1, 0) << "the request is withdrawn";
    const uint64_t waited = clock.NowMs() - start;
    EXPECT_GE(waited, 3 * uint64_t(kSyaFlashGrantTimeoutMs));
    EXPECT_LT(waited, 3 * uint64_t(kSyaFlashGrantTimeoutMs) + 1000);
}

TEST_F(SyaLayoutFlashTest, WithoutAListedUnitNothingIsTransferred) {
    usb->Units().NumDevices = 0;
    SyaLayout records = Edited(4);
    const SyaLayout kept = records;
    SyaLayoutSelection last;
    EXPECT_TRUE(SYA_ReadLayout(*usb, 0, 2, 4, 7, 6, records, last, false, false));
    EXPECT_EQ(records, kept);
    EXPECT_TRUE(last.Is(2, 4, 7)) << "the selection counts as read";
    EXPECT_TRUE(SYA_WriteLayout(*usb, 0, 2, 4, 7, 6, records, true, false, false, false));
    EXPECT_FALSE(SYA_ProgramAllLayouts(*usb, 0, false, 6, true, 2, false, false, false));
    EXPECT_FALSE(SYA_RomProgram(*usb, 0, 3, true, 2));
    EXPECT_EQ(bench.At(0).Stats().write_calls, 0u);
}

TEST_F(SyaLayoutFlashTest, RomProgramWritesTheLayoutsIntoTheFreshlyProgrammedUnit) {
    // Open as the firmware write leaves the unit: FPGA held in reset, pins parked on the flash (whose
    // layout area is still blank).
    LinkFaces access(*usb);
    ASSERT_TRUE(access.Open(index, 0xB6, 0xA4));
    ASSERT_TRUE(access.PinsWrite(0x84));
    ASSERT_TRUE(SYA_RomProgram(*usb, index, 3, true, 2));
    ASSERT_TRUE(usb->USB_FLASH_PROGRAM_FINISH());

    EXPECT_EQ(FlashRange(kSyaLayoutBase, 344064), SYA_BuildDefaultLayoutArea(6, true, 2));
    EXPECT_NE(std::find(status.texts.begin(), status.texts.end(), "Programming Layouts SYA20001"),
              status.texts.end());
    // Inside the update the FPGA is held in reset: no flash request, no reload.
    EXPECT_EQ(bench.At(0).LayoutReloads(), 0u);
    EXPECT_TRUE(usb->FPGA_LOAD_WAIT(index));
}

// The RV-FOLD 3 keeps its layouts at 300000h, the first VGRD-4W in 256 KiB erase sectors: reads and
// writes go where each unit keeps them, and a write rewrites the one 256 KiB sector around the layout.
class SyaLayoutFlashPlacesTest : public FlashTest {
  protected:
    static constexpr const char* kJuc = "JUC10001";  // RV-FOLD 3, 64 KiB sectors
    static constexpr const char* kGea = "GEA10001";  // VGRD-4W revision 0, 256 KiB sectors
    void SetUp() override {
        AddBoard(kJuc);
        AddBoard(kGea);
        StartLink();
    }
    std::vector<uint8_t> Range(const char* serial, uint32_t address, uint32_t n) {
        const std::vector<uint8_t>& m = FlashOf(serial).Memory();
        return {m.begin() + address, m.begin() + address + n};
    }
    // Bits of a record as the FPGA reads them: bit b is bit b % 8 of byte b / 8.
    static uint32_t Bits(const std::vector<uint8_t>& record, uint32_t offset, uint32_t width) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < width; ++i) v |= uint32_t((record[(offset + i) / 8] >> ((offset + i) % 8)) & 1) << i;
        return v;
    }
};

TEST_F(SyaLayoutFlashPlacesTest, TheRvFold3KeepsItsLayoutsAt300000h) {
    const uint32_t juc = IndexOf(kJuc);
    ASSERT_TRUE(SYA_ProgramAllLayouts(*usb, juc, false, 4, true, 2, true, false, false));
    // Layout 1 of four windows in 1920x1080 (offset 18000h + 4 x 128 x 96 = 24000h): window 2 is
    // 960 x 540 at (960, 0), the 4-window record's end x at bit 11.
    const std::vector<uint8_t> window2 = Range(kJuc, 0x300000 + 0x24000 + 128, 128);
    EXPECT_EQ(Bits(window2, 0, 11), 960u);
    EXPECT_EQ(Bits(window2, 11, 11), 1919u);
    EXPECT_EQ(Bits(window2, 33, 11), 539u);

    SyaLayout edited = Edited(4);
    SyaLayoutSelection last;
    ASSERT_TRUE(SYA_WriteLayout(*usb, juc, 3, 4, 0, 4, edited, true, true, false, false));
    EXPECT_EQ(Bits(Range(kJuc, 0x300000 + 0x24000 + 128, 128), 0, 11), 110u) << "window 2's q_x";
    // Every erase and page program since the start fell inside the three 64 KiB sectors that hold the
    // 160 KiB area from 300000h.
    for (const emu::FlashCommand& c : FlashOf(kJuc).Log())
        if (c.executed && (c.opcode == 0xD8 || c.opcode == 0xD7 || c.opcode == 0x02)) {
            EXPECT_GE(c.address, 0x300000u);
            EXPECT_LT(c.address, 0x330000u);
        }
    SyaLayout read{};
    ASSERT_TRUE(SYA_ReadLayout(*usb, juc, 3, 4, 0, 4, read, last, false, true));
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(read[k], edited[k]) << "window " << k + 1;
}

TEST_F(SyaLayoutFlashPlacesTest, AWriteOnThe256KiBSectorUnitRewritesTheWholeSectorAroundTheLayout) {
    const uint32_t gea = IndexOf(kGea);
    ASSERT_TRUE(SYA_ProgramAllLayouts(*usb, gea, false, 4, true, 2, false, false, true));
    // Something of the unit's own in the same 256 KiB sector, beyond the 160 KiB layout area.
    const std::vector<uint8_t> mark = {1, 2, 3, 4, 5, 6, 7, 8};
    FlashOf(kGea).Write(0xA30000, mark.data(), mark.size());
    const std::vector<uint8_t> before = Range(kGea, 0xA00000, 0x40000);
    FlashOf(kGea).ClearLog();

    // Layout 32 of three windows in 720x480: offset C000h + 3 x 128 x 31 = EE80h.
    ASSERT_TRUE(SYA_WriteLayout(*usb, gea, 0, 3, 31, 4, Edited(3), true, false, false, true));
    std::vector<uint32_t> erases, reads;
    for (const emu::FlashCommand& c : FlashOf(kGea).Log()) {
        if (!c.executed) continue;
        if (c.opcode == 0xD8 || c.opcode == 0xD7 || c.opcode == 0x20) erases.push_back(c.address);
        if (c.opcode == 0x03 || c.opcode == 0x0B || c.opcode == 0xEB) reads.push_back(c.length);
    }
    EXPECT_EQ(erases, (std::vector<uint32_t>{0xA00000})) << "one 256 KiB sector erase (D8h) at its start";
    uint32_t read_bytes = 0;
    for (uint32_t n : reads) read_bytes += n;
    EXPECT_GE(read_bytes, 0x40000u) << "the whole sector read before it is erased";
    const std::vector<uint8_t> after = Range(kGea, 0xA00000, 0x40000);
    for (uint32_t a = 0; a < after.size(); ++a) {
        if (a >= 0xEE80 && a < 0xEE80 + 3 * 128) continue;
        ASSERT_EQ(after[a], before[a]) << "byte " << std::hex << 0xA00000 + a << " of the sector changed";
    }
    EXPECT_EQ(Bits(Range(kGea, 0xA00000 + 0xEE80 + 256, 128), 0, 11), 210u) << "window 3's q_x";
}

}  // namespace
}  // namespace vantrel
