// The device table: one row per catalogue code; what it says about each code is what the program and
// the bench have always given that code, and the link, the bridge records and the firmware records read
// it from there.
#include "devices/devices.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "firmware/catalogue.h"
#include "firmware/device_table.h"
#include "link/tusb.h"

namespace vantrel {
namespace {

struct Expected {
    const char* code;
    PanelFamily family;
    int8_t generation;
    BusKind bus;
    BridgeChip chip;
    bool bus_powered;
    FlashSector sector;
};

constexpr PanelFamily kC = PanelFamily::Converter, kE = PanelFamily::Extended, kM = PanelFamily::Multiviewer;
constexpr BusKind k2 = BusKind::TwoWire, k4 = BusKind::FourLine;
constexpr BridgeChip kR = BridgeChip::FT245R, kX = BridgeChip::FT240X;

constexpr bool BP = true, SP = false;
constexpr FlashSector kNo = FlashSector::None, s4 = FlashSector::k4K, s64 = FlashSector::k64K,
                      s256 = FlashSector::k256K;

// The families, buses, chips, bridge power and flash sectors the program and the bench have always given
// these codes.
constexpr Expected kExpected[] = {
    {"RHA", kC, 1, k2, kR, SP, kNo},  {"RHB", kC, 1, k2, kR, SP, kNo},  {"RHC", kC, 1, k2, kR, SP, kNo},
    {"RHD", kE, 1, k2, kR, SP, kNo},  {"RHE", kE, 3, k2, kX, SP, kNo},  {"RHF", kE, 5, k4, kX, SP, kNo},
    {"ZNA", kC, 1, k2, kR, SP, kNo},  {"ZNB", kC, 1, k2, kR, SP, kNo},  {"ZNC", kC, 1, k2, kR, SP, kNo},
    {"ZNE", kC, 3, k2, kX, SP, kNo},  {"KJA", kC, 3, k2, kX, BP, kNo},  {"KJB", kC, 3, k2, kX, BP, kNo},
    {"KJC", kC, 3, k2, kX, BP, kNo},  {"KJD", kC, 3, k2, kX, BP, kNo},  {"JUC", kM, 1, k2, kR, SP, s64},
    {"JUD", kM, 1, k2, kR, SP, s4},   {"GEA", kM, 1, k2, kR, SP, s256}, {"GEB", kM, 1, k2, kR, SP, s4},
    {"SYA", kM, 1, k2, kR, SP, s64},  {"SYB", kM, 1, k2, kR, SP, s4},   {"TBA", kM, 1, k2, kR, SP, s64},
    {"TBB", kM, 1, k2, kR, SP, s4},   {"HNA", kM, 1, k2, kR, SP, s64},  {"HNB", kM, 1, k2, kR, SP, s4},
    {"EWA", kM, 1, k2, kR, SP, s64},  {"EWB", kM, 1, k2, kR, SP, s4},   {"YRA", kE, 1, k2, kR, SP, kNo},
    {"YRB", kE, 5, k4, kX, SP, kNo},  {"UJA", kM, 2, k2, kR, SP, s4},   {"UKA", kM, 2, k2, kR, SP, s4},
};

TEST(DeviceTable, AgreesWithTheCatalogueForEveryCode) {
    ASSERT_EQ(std::size(kExpected), DEVICE_CODE_TABLE.size());
    std::set<std::string> codes;
    for (uint32_t i = 0; i < DEVICE_CODE_TABLE.size(); ++i) {
        const char* code = DEVICE_CODE_TABLE[i].code;
        SCOPED_TRACE(code);
        EXPECT_TRUE(codes.insert(DEVICE_TABLE[i].code).second) << "twice in the device table";
        // exactly one row, at the catalogue's position
        const DeviceRow* row = FindDevice(code);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row, &DEVICE_TABLE[i]);
        EXPECT_EQ(CatalogueRowOf(*row), i);
        EXPECT_EQ(&FirmwareOf(*row), &FirmwareOfRow(i));
        // a serial finds the row of its first three characters
        EXPECT_EQ(FindDevice(std::string(code) + "10234"), row);

        const Expected& e = kExpected[i];
        ASSERT_STREQ(e.code, code);
        EXPECT_EQ(row->family, e.family);
        EXPECT_EQ(row->generation, e.generation);
        EXPECT_EQ(row->bus, e.bus);
        EXPECT_EQ(row->chip, e.chip);
        EXPECT_EQ(row->bus_powered, e.bus_powered);
        EXPECT_EQ(row->sector, e.sector);
        // the bridge record is chosen by the same chip and power
        const std::string serial = std::string(code) + "00001";
        EXPECT_EQ(BridgeChipOfSerial(serial), e.chip);
        EXPECT_EQ(IsBusPoweredSerial(serial), e.bus_powered);

        // the link derives the same generation and bus from a serial
        int8_t version = 0;
        bool qpi = false;
        TUSB::USB_Examine_Serial((std::string(code) + "10234").c_str(), version, qpi);
        EXPECT_EQ(version, row->generation);
        EXPECT_EQ(qpi, row->bus == BusKind::FourLine);

        // a firmware update writes a ROM set only through the panel of the unit's own family
        const uint8_t rom = RomSetOf(*row);
        EXPECT_EQ(rom, FirmwareOfRow(i).rom_num);
        if (rom != 0) {
            EXPECT_EQ(RomSetOwner(rom), row->family) << "ROM set " << int(rom);
        }
        if (row->family == PanelFamily::Converter) {
            EXPECT_EQ(rom, 0);
        }

        // the panel's variant arguments find the row back
        switch (row->family) {
            case PanelFamily::Converter:
                // the converter runs the record of the catalogue row its variant number names
                EXPECT_EQ(row->unit_version, i);
                [[fallthrough]];
            case PanelFamily::Extended:
                EXPECT_EQ(FindVariantRow(row->family, row->unit_version), row);
                EXPECT_EQ(row->mv, MultiviewerModel{});
                break;
            case PanelFamily::Multiviewer: {
                const DeviceRow* model = FindMultiviewerModel(row->mv.windows, row->mv.model);
                ASSERT_NE(model, nullptr);
                // an A and a B code share the model's firmware; B is the model's second revision
                EXPECT_EQ(&FirmwareOf(*model), &FirmwareOf(*row));
                EXPECT_EQ(model->mv.rev, 0);
                EXPECT_EQ(row == model, row->mv.rev == 0);
                break;
            }
            case PanelFamily::None:
                ADD_FAILURE() << "a catalogue code without a panel";
                break;
        }
    }
}

TEST(DeviceTable, LookupsRefuseWhatNoUnitIs) {
    EXPECT_EQ(FindDevice("QQQ"), nullptr);
    EXPECT_EQ(FindDevice("ZN"), nullptr);
    EXPECT_EQ(FindDevice(""), nullptr);
    EXPECT_EQ(FindDevice("zna10234"), nullptr);
    // numbers no code is handed: the converter's 3 to 5 and 14 up, the extended converter's 2 to 4
    for (uint8_t uv : {3, 4, 5, 14, 255}) EXPECT_EQ(FindVariantRow(PanelFamily::Converter, uv), nullptr) << int(uv);
    for (uint8_t uv : {2, 3, 4, 8}) EXPECT_EQ(FindVariantRow(PanelFamily::Extended, uv), nullptr) << int(uv);
    EXPECT_EQ(FindVariantRow(PanelFamily::Multiviewer, 0), nullptr);
    // the model number tells models apart only where several share the window count
    EXPECT_STREQ(FindMultiviewerModel(6, 7)->code, "SYA");
    EXPECT_STREQ(FindMultiviewerModel(4, 2)->code, "JUD");
    EXPECT_EQ(FindMultiviewerModel(4, 3), nullptr);
    EXPECT_EQ(FindMultiviewerModel(16, 2), nullptr);
    EXPECT_EQ(FindMultiviewerModel(8, 0), nullptr);
    const PanelFamily owners[] = {PanelFamily::None,        PanelFamily::Multiviewer, PanelFamily::Multiviewer,
                                  PanelFamily::Multiviewer, PanelFamily::Multiviewer, PanelFamily::Multiviewer,
                                  PanelFamily::Multiviewer, PanelFamily::Extended,    PanelFamily::Extended,
                                  PanelFamily::None};
    for (uint8_t n = 0; n < std::size(owners); ++n) {
        EXPECT_EQ(RomSetOwner(n), owners[n]) << int(n);
        EXPECT_EQ(IsLayoutRomSet(n), owners[n] == PanelFamily::Multiviewer) << int(n);
    }
    // a code not in the table gets the FT245R record, self powered
    for (const char* serial : {"A10KZP3Q", "", "ZN", "QQQ00001"}) {
        EXPECT_EQ(BridgeChipOfSerial(serial), BridgeChip::FT245R) << serial;
        EXPECT_FALSE(IsBusPoweredSerial(serial)) << serial;
    }
    // the model's other revision, and none the model does not have
    EXPECT_STREQ(FindMultiviewerRevision(*FindDevice("GEA"), 1)->code, "GEB");
    EXPECT_STREQ(FindMultiviewerRevision(*FindDevice("SYB"), 0)->code, "SYA");
    EXPECT_EQ(FindMultiviewerRevision(*FindDevice("JUC"), 1), nullptr);
    EXPECT_EQ(FindMultiviewerRevision(*FindDevice("ZNA"), 0), nullptr);
}

// What a serial tells the link: the generation and bus of its code, up to the first zero and at most
// nine characters; one early unit's serial is not driven at all.
TEST(DeviceTable, SerialsGiveTheirCodesInterface) {
    struct Case {
        std::string serial;
        int8_t generation;
        bool qpi;
    };
    const Case cases[] = {
        {"ZNA10234", 1, false}, {"YRB10001", 5, true},  {"RHF1", 5, true},          {"UKA00001", 2, false},
        {"KJC00001", 3, false}, {"ZNA01001", -1, false}, {"ZNA010011", 1, false},   {std::string("ZNA01001\0x", 10), -1, false},
        {"ZN", -1, false},      {"", -1, false},         {"zna10234", -1, false},   {"QQQ10234", -1, false},
        {std::string("ZN\0A0", 5), -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        const SerialInterface unit = InterfaceOfSerial(c.serial);
        EXPECT_EQ(unit.generation, c.generation);
        EXPECT_EQ(unit.qpi, c.qpi);
        int8_t version = 0;
        bool qpi = true;
        TUSB::USB_Examine_Serial(c.serial.c_str(), version, qpi);
        EXPECT_EQ(version, c.generation);
        EXPECT_EQ(qpi, c.qpi);
    }
}

}  // namespace
}  // namespace vantrel
