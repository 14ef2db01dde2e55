// A driver library that lacks a function the link needs part way through an operation: the operation
// raises the library error to its caller and never leaves the unit open behind it.
#include <gtest/gtest.h>

#include "app/unit_update.h"

#include <functional>
#include <string>

#include "flash_fixture.h"

namespace vantrel {
namespace {

struct Operation {
    const char* name;
    std::function<void(TUSB&)> run;
    bool raises;  // false: the operation counts the error as a failed read and answers normally
    const char* missing = "FT_Read";
};
void PrintTo(const Operation& op, std::ostream* os) {
    *os << op.name << " without " << op.missing;
}

uint8_t block[16] = {};

const Operation kOperations[] = {
    {"FPGA_READ_BYTES", [](TUSB& u) { u.FPGA_READ_BYTES(0, block, 0, 16, false); }, true},
    {"FPGA_WRITE_BYTES", [](TUSB& u) { u.FPGA_WRITE_BYTES(0, block, 6, 1); }, true, "FT_Write"},
    {"FPGA_RESET", [](TUSB& u) { u.FPGA_RESET(0); }, true, "FT_Write"},
    {"FPGA_SF_READ", [](TUSB& u) { u.FPGA_SF_READ(0, true, block, 0, 16, false); }, true},
    {"FPGA_FAST_PROGRAM",
     [](TUSB& u) { u.FPGA_FAST_PROGRAM(0, true, true, 0xD7, block, 0x100000, 16, 4096); }, true},
    {"FPGA_ERASE", [](TUSB& u) { u.FPGA_ERASE(0, true); }, true},
    {"USB_FLASH_PROGRAM", [](TUSB& u) { ProgramFpgaImage(u, 0, false, true, true, false); }, true},
    {"USB_AVR_PROGRAM", [](TUSB& u) { ProgramMcuImage(u, 0, false); }, true},
    {"FPGA_FIND_VERSION",
     [](TUSB& u) {
         uint16_t major = 0, minor = 0;
         uint32_t row = 0;
         EXPECT_EQ(u.FPGA_FIND_VERSION(0, major, minor, row), VERSION_READ_FAILED);
     },
     false},
    {"FPGA_LOAD_WAIT", [](TUSB& u) { EXPECT_FALSE(u.FPGA_LOAD_WAIT(0)); }, false},
};

class DriverErrorTest : public FlashTest, public ::testing::WithParamInterface<Operation> {};

// The function goes missing after the unit is open: the reading operations miss FT_Read after their
// frame went out, the writing ones FT_Write.
TEST_P(DriverErrorTest, TheUnitIsClosedAndTheErrorReachesTheCaller) {
    const Operation& op = GetParam();
    emu::Device& d = AddBoard("UJA40512");
    usb = std::make_unique<TUSB>(status, link_clock, emu::InProcessLibrary(bench, {op.missing}));
    Scan();
    UseFirmwareIn(SharedContainer::Dir(), &messages);

    bool raised = false;
    try {
        op.run(*usb);
    } catch (const d2xx::LibraryError& e) {
        raised = true;
        EXPECT_EQ(std::string(e.what()), "USB LIBRARY ERROR (" + std::string(op.missing + 3) + ")");
    }
    EXPECT_EQ(raised, op.raises);
    EXPECT_FALSE(d.IsOpen()) << "the unit was left open";
    EXPECT_FALSE(LinkFaces(*usb).HandleOpen());
    EXPECT_GT(d.Stats().calls["FT_OpenEx"], 0u) << "the operation never reached the unit";
}

INSTANTIATE_TEST_SUITE_P(Operations, DriverErrorTest, ::testing::ValuesIn(kOperations),
                         [](const ::testing::TestParamInfo<Operation>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vantrel
