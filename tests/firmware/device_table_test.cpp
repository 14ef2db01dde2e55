// The device table beside the catalogue: one row per catalogue code, and what it says about each code
// agrees with the catalogue's records, the link's generation rules and the bench's defaults.
#include "firmware/device_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "firmware/catalogue.h"
#include "link/tusb.h"

namespace vantrel {
namespace {

struct Expected {
    const char* code;
    PanelFamily family;
    int8_t generation;
    BusKind bus;
    BridgeChip chip;
};

constexpr PanelFamily kC = PanelFamily::Converter, kE = PanelFamily::Extended, kM = PanelFamily::Multiviewer;
constexpr BusKind k2 = BusKind::TwoWire, k4 = BusKind::FourLine;
constexpr BridgeChip kR = BridgeChip::FT245R, kX = BridgeChip::FT240X;

// The families, buses and chips the program and the bench have always given these codes.
constexpr Expected kExpected[] = {
    {"RHA", kC, 1, k2, kR}, {"RHB", kC, 1, k2, kR}, {"RHC", kC, 1, k2, kR}, {"RHD", kE, 1, k2, kR},
    {"RHE", kE, 3, k2, kX}, {"RHF", kE, 5, k4, kX}, {"ZNA", kC, 1, k2, kR}, {"ZNB", kC, 1, k2, kR},
    {"ZNC", kC, 1, k2, kR}, {"ZNE", kC, 3, k2, kX}, {"KJA", kC, 3, k2, kX}, {"KJB", kC, 3, k2, kX},
    {"KJC", kC, 3, k2, kX}, {"KJD", kC, 3, k2, kX}, {"JUC", kM, 1, k2, kR}, {"JUD", kM, 1, k2, kR},
    {"GEA", kM, 1, k2, kR}, {"GEB", kM, 1, k2, kR}, {"SYA", kM, 1, k2, kR}, {"SYB", kM, 1, k2, kR},
    {"TBA", kM, 1, k2, kR}, {"TBB", kM, 1, k2, kR}, {"HNA", kM, 1, k2, kR}, {"HNB", kM, 1, k2, kR},
    {"EWA", kM, 1, k2, kR}, {"EWB", kM, 1, k2, kR}, {"YRA", kE, 1, k2, kR}, {"YRB", kE, 5, k4, kX},
    {"UJA", kM, 2, k2, kR}, {"UKA", kM, 2, k2, kR},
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
    for (uint8_t n = 0; n < std::size(owners); ++n) EXPECT_EQ(RomSetOwner(n), owners[n]) << int(n);
}

}  // namespace
}  // namespace vantrel
