#include "firmware/catalogue.h"

#include <cstring>

namespace vantrel {

// The build-output paths point into the developer's own build tree; they matter only when images are
// taken from build outputs instead of the container.
#define FPGA_OUT(name) "fpga/" name "/output/" name
#define AVR_OUT(name) "mcu/" name "/output/" name ".hex"

const std::array<FIRMWARE_TYPE, kFirmwareCount> FIRMWARE_TABLE = {{
    {"RHA", 1, 7, 0x0000000, 0x2564E1, 0, 0, 0x1000000, 1, FPGA_OUT("rha"), 0, "", 0},
    {"RHB", 1, 7, 0x02564E1, 0x2564E1, 0, 0, 0x1000000, 1, FPGA_OUT("rhb"), 0, "", 0},
    {"RHD", 2, 0, 0x04AC9C2, 0x328344, 0, 0, 0x1000000, 0, FPGA_OUT("rhd"), 0, "", 0},
    {"RHF", 2, 0, 0x07D4D06, 0x33F54C, 0, 0, 0x1000000, 0, FPGA_OUT("rhf"), 0, "", 0},
    {"ZNA", 1, 7, 0x0B14252, 0x2622E3, 0, 0, 0x1000000, 1, FPGA_OUT("zna"), 0, "", 0},
    {"ZNB", 1, 7, 0x0D76535, 0x2622E3, 0, 0, 0x1000000, 1, FPGA_OUT("znb"), 0, "", 0},
    {"ZNE", 1, 8, 0x0FD8818, 0x32FE08, 0, 0, 0x1000000, 0, FPGA_OUT("zne"), 0, "", 0},
    {"KJA", 1, 1, 0x1308620, 0x08F62C, 0, 0, 0x0100000, 1, FPGA_OUT("kja"), 0, "", 0},
    {"KJB", 1, 1, 0x1397C4C, 0x07DBD2, 0, 0, 0x0100000, 1, FPGA_OUT("kjb"), 0, "", 0},
    {"KJD", 1, 1, 0x141581E, 0x0D27AC, 0, 0, 0x0200000, 0, FPGA_OUT("kjd"), 0, "", 0},
    {"JUC", 2, 0, 0x14E7FCA, 0x2564E0, 0, 0, 0x0400000, 1, FPGA_OUT("juc"), 0, "", 1},
    {"JUD", 1, 0, 0x173E4AA, 0x2537A7, 0, 0, 0x1000000, 1, FPGA_OUT("jud"), 0, "", 2},
    {"GEA", 2, 3, 0x1991C51, 0x2537A4, 0, 0, 0x1000000, 1, FPGA_OUT("gea"), 0, "", 2},
    {"SYA", 1, 5, 0x1BE53F5, 0x5D74A0, 0, 0, 0x1000000, 0, FPGA_OUT("sya"), 0, "", 3},
    {"TBA", 1, 5, 0x21BC895, 0x64562C, 0, 0, 0x1000000, 0, FPGA_OUT("tba"), 0, "", 5},
    {"HNA", 1, 6, 0x2801EC1, 0x670724, 0, 0, 0x1000000, 0, FPGA_OUT("hna"), 0, "", 6},
    {"EWA", 1, 4, 0x2E725E5, 0x662318, 0, 0, 0x1000000, 0, FPGA_OUT("ewa"), 0, "", 6},
    {"YRA", 1, 5, 0x34D48FD, 0x90B4C0, 0, 0, 0x1000000, 2, FPGA_OUT("yra"), 0, "", 7},
    {"YRB", 1, 5, 0x3DDFDBD, 0xC665A0, 0, 0, 0x1000000, 0, FPGA_OUT("yrb"), 0, "", 0},
    {"UJA", 1, 2, 0x4A4635D, 0x641D48, 0x50880A5, 0x9C84, 0x1000000, 0, FPGA_OUT("uja"), 0x20000,
     AVR_OUT("uja"), 4},
    {"UKA", 1, 0, 0x5091D29, 0x250A6E, 0x52E2797, 0x8C77, 0x1000000, 1, FPGA_OUT("uka"), 0x20000,
     AVR_OUT("uka"), 2},
}};

std::optional<uint32_t> FindDeviceCode(std::string_view code) {
    const DeviceRow* row = FindExactCode(code);
    if (!row) return std::nullopt;
    return CatalogueRowOf(*row);
}

std::optional<uint32_t> FindDeviceRowForSerial(const char* serial) {
    return FindDeviceCode(std::string_view(serial, strnlen(serial, 3)));
}

const FIRMWARE_TYPE& FirmwareOfRow(uint32_t row) { return FIRMWARE_TABLE.at(DEVICE_TABLE.at(row).fw_index); }

}  // namespace vantrel
