// An independent check of the wire format: the pin levels recorded on the bench during a flash update
// and an MCU upload, decoded by sigrok's own SPI flash and AVR programming decoders.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>

#include "flash_fixture.h"

namespace vantrel {
namespace {

// Runs sigrok-cli on the recorded levels (one sample per level change, eight channels named 0..7) with
// the given decoder stack and annotation filter; returns its output lines.
std::vector<std::string> Decode(const std::vector<uint8_t>& samples, const std::string& file,
                                const std::string& decoders, const std::string& annotations) {
    {
        std::ofstream f(file, std::ios::binary);
        f.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size()));
    }
    std::string cmd = "sigrok-cli -I binary:numchannels=8:samplerate=1000000 -i '" + file + "' -P " +
                      decoders + " -A " + annotations + " 2>&1";
    std::vector<std::string> lines;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return lines;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) {
        std::string line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        lines.push_back(line);
    }
    ::pclose(p);
    return lines;
}

bool SigrokAvailable() {
    return std::system("sigrok-cli -V >/dev/null 2>&1") == 0;
}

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
    ASSERT_EQ(usb->USB_FLASH_PROGRAM(true, 0, true, true, true), TUSB::PROGRAM_DONE);
    ASSERT_TRUE(usb->USB_FLASH_PROGRAM_FINISH());

    std::vector<std::string> lines = Decode(probe->Samples(), scratch.Dir() + "spi.bin",
                                            "spi:clk=1:cs=2:mosi=4:miso=0,spiflash", "spiflash");
    // Fold the output into the sequence of commands, with the address of each page program and read.
    std::vector<std::string> seq;
    std::regex command(R"(Command: .*\((\w+)\))"), address(R"(Address: 0x([0-9a-fA-F]+))");
    std::smatch m;
    for (const std::string& line : lines) {
        if (std::regex_search(line, m, command)) {
            std::string name = m[1];
            if (name == "RDSR" && !seq.empty() && seq.back() == "RDSR") continue;
            seq.push_back(name);
        } else if (std::regex_search(line, m, address) && !seq.empty() &&
                   (seq.back() == "PP" || seq.back() == "READ")) {
            seq.back() += "@" + std::to_string(std::stoul(m[1], nullptr, 16));
        }
    }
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
    ASSERT_EQ(usb->USB_AVR_PROGRAM(true, 0), TUSB::PROGRAM_DONE);

    std::vector<std::string> lines =
        Decode(probe->Samples(), scratch.Dir() + "avr.bin", "spi:clk=1:mosi=4:miso=0,avr_isp", "avr_isp");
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
