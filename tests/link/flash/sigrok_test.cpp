// An independent check of the wire format: the pin levels recorded on the bench during a flash update
// and an MCU upload, decoded by sigrok's own SPI flash and AVR programming decoders.
#include <gtest/gtest.h>

#include "app/unit_update.h"

#include <sstream>

#include "../../common/sigrok_decode.h"
#include "flash_fixture.h"

namespace vantrel {
namespace {

using testing_support::SigrokAvailable;
using testing_support::SigrokDecode;

class SigrokTest : public FlashTest {
  protected:
    void SetUp() override {
        if (!SigrokAvailable()) GTEST_SKIP() << "sigrok-cli is not installed";
    }
    std::shared_ptr<emu::LogicProbe> Probe(emu::Device& d) {
        auto probe = std::make_shared<emu::LogicProbe>();
        d.Attach(probe);
        return probe;
    }
};

TEST_F(SigrokTest, SpiFlashUpdateDecodesAsEraseStatusPollsAscendingPagesAndReads) {
    emu::BoardPartsOptions options;
    options.flash_timing.chip_erase_us = 500'000;
    emu::Device& d = AddBoard("ZNA10234", options);
    auto probe = Probe(d);
    StartLink();
    std::vector<uint8_t> data = Pattern(3 * 256 + 100, 21);
    WriteBuildOutput("ZNA", IntelHex(0, data));
    probe->Clear();
    ASSERT_EQ(ProgramFpgaImage(*usb, 0, true, true, true, true), TUSB::PROGRAM_DONE);
    ASSERT_TRUE(usb->USB_FLASH_PROGRAM_FINISH());

    std::vector<std::string> lines = SigrokDecode(probe->Samples(), scratch.Dir() + "spi.bin",
                                                  testing_support::kSpiFlashDecoders, "spiflash");
    const std::vector<std::string> seq = testing_support::SpiFlashCommandSequence(lines);
    std::vector<std::string> want = {"WREN",   "CE2",  "RDSR",   "WREN", "PP@0",   "WREN",
                                     "PP@256", "WREN", "PP@512", "WREN", "PP@768", "READ@0"};
    EXPECT_EQ(seq, want) << ::testing::PrintToString(lines);
    // The status polls read the busy bit while the erase runs.
    bool sawBusy = false;
    for (const std::string& line : lines)
        sawBusy |= line.find("Write operation in progress") != std::string::npos;
    EXPECT_TRUE(sawBusy) << ::testing::PrintToString(lines);
}

TEST_F(SigrokTest, McuUploadDecodesAsProgrammingEnableFuseReadsAndChipErase) {
    emu::Device& d = AddBoard("UKA10001", {.flash = false});
    auto probe = Probe(d);
    StartLink();
    std::vector<uint8_t> page = Pattern(256, 31);
    std::string hex = IntelHex(0x200, page);
    scratch.Write(FirmwareOfRow(*FindDeviceCode("UKA")).avr_path, hex);
    probe->Clear();
    ASSERT_EQ(ProgramMcuImage(*usb, 0, true), TUSB::PROGRAM_DONE);

    std::vector<std::string> lines =
        SigrokDecode(probe->Samples(), scratch.Dir() + "avr.bin", "spi:clk=1:mosi=4:miso=0,avr_isp", "avr_isp");
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    // The decoder names the programming enable, the fuse reads (with the values the MCU answered) and
    // the chip erase, in this order.
    std::vector<std::string> names;
    for (const std::string& line : lines)
        for (const char* n : {"Programming enable", "Read fuse bits", "Read fuse high bits", "Chip erase"})
            if (line.find(std::string("avr_isp-1: ") + n) == 0 && (names.empty() || names.back() != n))
                names.push_back(n);
    std::vector<std::string> want = {"Programming enable", "Read fuse bits", "Read fuse high bits",
                                     "Chip erase"};
    EXPECT_EQ(names, want) << all;
    EXPECT_NE(all.find("0xaf"), std::string::npos) << all;
    EXPECT_NE(all.find("0x11"), std::string::npos) << all;
}

}  // namespace
}  // namespace vantrel
