// Which chips the hardware driver library lists, how it describes them, and which one an open request
// picks.
#include "d2xx/ftdi_identity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vantrel::ftdi::testing {
namespace {

TEST(FtdiIdentity, OnlyUnitsAndFreshBridgesOfTheTwoChipTypesAreAccepted) {
    struct Case {
        uint16_t vendor, product;
        bool accepted;
    };
    const Case cases[] = {
        {0x2E9B, 0x6000, true},  {0x2E9B, 0x6001, true},  {0x0403, 0x6001, true},  {0x0403, 0x6015, true},
        {0x2E9B, 0x6002, false}, {0x2E9B, 0x6015, false}, {0x0403, 0x6000, false}, {0x0403, 0x6010, false},
        {0x0403, 0x6014, false}, {0x1D6B, 0x0002, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.vendor) + ":" + std::to_string(c.product));
        EXPECT_EQ(IsAccepted(c.vendor, c.product), c.accepted);
    }
}

// The pin chunk must stay within the smallest host-to-chip buffer of the chips sharing a release number.
TEST(FtdiIdentity, ReleaseNumberGivesTypeAndASafePinChunk) {
    struct Case {
        uint16_t release;
        FT_DEVICE type;
        uint32_t chunk_at_most;
    };
    const Case cases[] = {
        {0x0600, FT_DEVICE_232R, 128},      // FT232R: 128 bytes; FT245R: 256
        {0x1000, FT_DEVICE_X_SERIES, 512},  // FT-X series
        {0x0400, FT_DEVICE_BM, 128},       {0x0200, FT_DEVICE_AM, 128},
        {0x0700, kDeviceUnknown, 64},      {0x0000, kDeviceUnknown, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.release);
        ChipKind kind = KindOfRelease(c.release);
        EXPECT_EQ(kind.type, c.type);
        EXPECT_GT(kind.pin_chunk, 0u);
        EXPECT_LE(kind.pin_chunk, c.chunk_at_most);
    }
}

TEST(FtdiIdentity, NodesCarryIdentityLocationAndZeroTerminatedTextCutToFit) {
    UsbDevice d;
    d.vendor = 0x2E9B;
    d.product = 0x6001;
    d.release = 0x1000;
    d.bus = 3;
    d.address = 17;
    d.strings_read = true;
    d.serial = "YRB3A0F2-and-more-than-fits";  // 27 characters
    d.description = std::string(70, 'D');      // more than 63

    FT_DEVICE_LIST_INFO_NODE node;
    std::memset(&node, 0x7F, sizeof node);
    FillNode(d, nullptr, node);
    EXPECT_EQ(node.ID, 0x2E9B6001u);
    EXPECT_EQ(node.Type, FT_DEVICE_X_SERIES);
    EXPECT_EQ(node.LocId, (3u << 8) | 17u);
    EXPECT_EQ(node.Flags, 0u);
    EXPECT_EQ(node.ftHandle, nullptr);
    EXPECT_EQ(std::string(node.SerialNumber), "YRB3A0F2-and-mo");  // 15 characters and the zero
    EXPECT_EQ(std::string(node.Description), std::string(63, 'D'));

    // An opened chip is flagged and carries its handle; an unreadable one has empty text.
    FT_HANDLE h = reinterpret_cast<FT_HANDLE>(uintptr_t{0x10010});
    UsbDevice unreadable;
    unreadable.vendor = 0x0403;
    unreadable.product = 0x6015;
    std::memset(&node, 0x7F, sizeof node);
    FillNode(unreadable, h, node);
    EXPECT_EQ(node.Flags, FT_FLAGS_OPENED);
    EXPECT_EQ(node.ftHandle, h);
    EXPECT_EQ(node.ID, 0x04036015u);
    EXPECT_EQ(node.Type, kDeviceUnknown);
    EXPECT_STREQ(node.SerialNumber, "");
    EXPECT_STREQ(node.Description, "");
    EXPECT_EQ(node.SerialNumber[15], 0);  // the rest of the field is cleared too
}

TEST(FtdiIdentity, ListingOrderIsBusThenAddressSoANewChipComesLast) {
    auto at = [](uint8_t bus, uint8_t address, const char* serial) {
        UsbDevice d;
        d.bus = bus;
        d.address = address;
        d.serial = serial;
        return d;
    };
    std::vector<UsbDevice> devices = {at(2, 5, "C"), at(1, 9, "B"), at(1, 4, "A"), at(2, 11, "new")};
    SortForListing(devices);
    std::vector<std::string> order;
    for (auto& d : devices) order.push_back(d.serial);
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "C", "new"}));
}

TEST(FtdiIdentity, AnOpenRequestMatchesTheWholeSerialOrDescriptionOnly) {
    UsbDevice d;
    d.strings_read = true;
    d.serial = "ZNA10234";
    d.description = "ZNA Converter";
    struct Case {
        const char* text;
        DWORD flags;
        bool matches;
    };
    const Case cases[] = {
        {"ZNA10234", FT_OPEN_BY_SERIAL_NUMBER, true},
        {"ZNA1023", FT_OPEN_BY_SERIAL_NUMBER, false},
        {"ZNA102345", FT_OPEN_BY_SERIAL_NUMBER, false},
        {"zna10234", FT_OPEN_BY_SERIAL_NUMBER, false},
        {"ZNA Converter", FT_OPEN_BY_SERIAL_NUMBER, false},
        {"ZNA Converter", FT_OPEN_BY_DESCRIPTION, true},
        {"ZNA10234", FT_OPEN_BY_DESCRIPTION, false},
        {"ZNA10234", 4, false},  // by location: not offered
        {"ZNA10234", 0, false},
        {nullptr, FT_OPEN_BY_SERIAL_NUMBER, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text ? c.text : "(null)") + " flags " + std::to_string(c.flags));
        EXPECT_EQ(MatchesOpenRequest(d, c.text, c.flags), c.matches);
    }

    // A chip whose strings could not be read is never the one asked for, not even by an empty serial.
    UsbDevice unreadable;
    EXPECT_FALSE(MatchesOpenRequest(unreadable, "", FT_OPEN_BY_SERIAL_NUMBER));
}

}  // namespace
}  // namespace vantrel::ftdi::testing
