// The hardware driver library as the program loads it, on a machine without attached units: what it
// exports, how enumeration and opening answer, and that no handle function trusts a handle it did not
// hand out.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "link/d2xx_binding.h"

namespace vantrel::d2xx::testing {
namespace {

const std::set<std::string>& DriverFunctionNames() {
    static const std::set<std::string> names = {
#define VANTREL_NAME(name, params, args) #name,
        VANTREL_D2XX_FUNCTIONS(VANTREL_NAME) VANTREL_D2XX_EXTRA_FUNCTIONS(VANTREL_NAME)
#undef VANTREL_NAME
    };
    return names;
}

// Names of the symbols a 64-bit ELF shared library defines in its dynamic symbol table, i.e. exports.
std::set<std::string> ExportedSymbols(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    if (file.size() < sizeof(Elf64_Ehdr)) return names;
    Elf64_Ehdr header;
    std::memcpy(&header, file.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return names;
    auto section = [&](size_t i) {
        Elf64_Shdr s;
        std::memcpy(&s, file.data() + header.e_shoff + i * header.e_shentsize, sizeof s);
        return s;
    };
    for (size_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM) continue;
        Elf64_Shdr strings = section(symbols.sh_link);
        for (size_t k = 0; k < symbols.sh_size / sizeof(Elf64_Sym); ++k) {
            Elf64_Sym sym;
            std::memcpy(&sym, file.data() + symbols.sh_offset + k * sizeof sym, sizeof sym);
            int bind = ELF64_ST_BIND(sym.st_info);
            if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
            names.insert(file.data() + strings.sh_offset + sym.st_name);
        }
    }
    return names;
}

struct FtdiLibraryTest : ::testing::Test {
    Binding drv;
    FtdiLibraryTest() { drv.Attach(OpenSharedLibrary(VANTREL_FTDI_LIBRARY)); }
};

TEST_F(FtdiLibraryTest, ExportsExactlyTheDriverFunctions) {
    EXPECT_EQ(ExportedSymbols(VANTREL_FTDI_LIBRARY), DriverFunctionNames());
    auto library = OpenSharedLibrary(VANTREL_FTDI_LIBRARY);
    for (const std::string& name : DriverFunctionNames())
        EXPECT_NE(library->Find(name.c_str()), nullptr) << name;
}

// Either the bus is reachable and has no units, or there is no USB access and enumeration says so.
// Both leave an empty list behind, also after the library is unloaded and loaded again.
TEST_F(FtdiLibraryTest, EnumerationFindsNoDevicesOrFailsCleanly) {
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        DWORD count = 12345;
        FT_STATUS status = drv.FT_CreateDeviceInfoList(&count);
        if (status == FT_OK && count > 0)
            GTEST_SKIP() << count << " bridge chips attached; this test needs none";
        EXPECT_NE(status, FT_NOT_LOADED);
        EXPECT_EQ(count, 0u);

        FT_DEVICE_LIST_INFO_NODE node[1];
        std::memset(node, 0x5A, sizeof node);
        count = 12345;
        EXPECT_EQ(drv.FT_GetDeviceInfoList(node, &count), FT_OK);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(node[0].ID, 0x5A5A5A5Au);  // nothing written

        EXPECT_EQ(drv.FT_CreateDeviceInfoList(nullptr), FT_INVALID_PARAMETER);
        EXPECT_EQ(drv.FT_GetDeviceInfoList(node, nullptr), FT_INVALID_PARAMETER);

        drv.Unload();
        drv.Attach(OpenSharedLibrary(VANTREL_FTDI_LIBRARY));
    }
}

TEST_F(FtdiLibraryTest, OpeningAnUnknownSerialFailsAndBadRequestsAreRejected) {
    char serial[] = "ZNA10234";
    FT_HANDLE h = reinterpret_cast<FT_HANDLE>(uintptr_t{0x1234});
    FT_STATUS status = drv.FT_OpenEx(serial, FT_OPEN_BY_SERIAL_NUMBER, &h);
    EXPECT_NE(status, FT_OK);
    EXPECT_NE(status, FT_NOT_LOADED);
    EXPECT_EQ(h, nullptr);

    h = reinterpret_cast<FT_HANDLE>(uintptr_t{0x1234});
    EXPECT_EQ(drv.FT_OpenEx(serial, 4, &h), FT_INVALID_PARAMETER);  // by location: not offered
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(drv.FT_OpenEx(nullptr, FT_OPEN_BY_SERIAL_NUMBER, &h), FT_INVALID_PARAMETER);
    EXPECT_EQ(drv.FT_OpenEx(serial, FT_OPEN_BY_SERIAL_NUMBER, nullptr), FT_INVALID_PARAMETER);
}

// Calls `call` with a count output (bytes written or read, queue length) that holds 77 and expects the
// call to leave it so: nothing is reported through a handle the library does not know.
FT_STATUS LeavesCountAlone(const std::function<FT_STATUS(DWORD*)>& call) {
    DWORD count = 77;
    FT_STATUS s = call(&count);
    EXPECT_EQ(count, 77u);
    return s;
}

// One call of every function that takes a handle, with harmless arguments.
struct HandleCall {
    const char* name;
    std::function<FT_STATUS(Binding&, FT_HANDLE)> call;
};

std::vector<HandleCall> HandleCalls() {
    return {
        {"FT_GetDeviceInfo",
         [](Binding& d, FT_HANDLE h) {
             FT_DEVICE type = 77;
             DWORD id = 77;
             char serial[16] = "untouched";
             char description[64] = "untouched";
             FT_STATUS s = d.FT_GetDeviceInfo(h, &type, &id, serial, description, nullptr);
             EXPECT_EQ(type, 77u);
             EXPECT_STREQ(serial, "untouched");
             return s;
         }},
        {"FT_Close", [](Binding& d, FT_HANDLE h) { return d.FT_Close(h); }},
        {"FT_ResetDevice", [](Binding& d, FT_HANDLE h) { return d.FT_ResetDevice(h); }},
        {"FT_SetBitMode",
         [](Binding& d, FT_HANDLE h) { return d.FT_SetBitMode(h, 0x48, FT_BITMODE_SYNC_BITBANG); }},
        {"FT_SetUSBParameters",
         [](Binding& d, FT_HANDLE h) { return d.FT_SetUSBParameters(h, 65535, 65535); }},
        {"FT_SetChars", [](Binding& d, FT_HANDLE h) { return d.FT_SetChars(h, 0, 0, 0, 0); }},
        {"FT_SetTimeouts", [](Binding& d, FT_HANDLE h) { return d.FT_SetTimeouts(h, 0, 5000); }},
        {"FT_SetLatencyTimer", [](Binding& d, FT_HANDLE h) { return d.FT_SetLatencyTimer(h, 1); }},
        {"FT_SetFlowControl",
         [](Binding& d, FT_HANDLE h) { return d.FT_SetFlowControl(h, FT_FLOW_RTS_CTS, 0, 0); }},
        {"FT_GetStatus",
         [](Binding& d, FT_HANDLE h) {
             DWORD tx = 77, ev = 77;
             return LeavesCountAlone([&](DWORD* rx) { return d.FT_GetStatus(h, rx, &tx, &ev); });
         }},
        {"FT_Purge", [](Binding& d, FT_HANDLE h) { return d.FT_Purge(h, FT_PURGE_RX | FT_PURGE_TX); }},
        {"FT_CyclePort", [](Binding& d, FT_HANDLE h) { return d.FT_CyclePort(h); }},
        {"FT_SetBaudRate", [](Binding& d, FT_HANDLE h) { return d.FT_SetBaudRate(h, 3000000); }},
        {"FT_Write",
         [](Binding& d, FT_HANDLE h) {
             uint8_t bytes[4] = {0x48, 0x40, 0x00, 0x48};
             return LeavesCountAlone([&](DWORD* written) { return d.FT_Write(h, bytes, 4, written); });
         }},
        {"FT_Read",
         [](Binding& d, FT_HANDLE h) {
             uint8_t bytes[4] = {};
             return LeavesCountAlone([&](DWORD* got) { return d.FT_Read(h, bytes, 4, got); });
         }},
        {"FT_EEPROM_Program",
         [](Binding& d, FT_HANDLE h) {
             uint8_t record[56] = {};
             char m[] = "M", mid[] = "MI", desc[] = "D", ser[] = "ZNA10234";
             return d.FT_EEPROM_Program(h, record, sizeof record, m, mid, desc, ser);
         }},
        {"FT_EE_Program", [](Binding& d, FT_HANDLE h) { return d.FT_EE_Program(h, nullptr); }},
        {"FT_EE_UAWrite",
         [](Binding& d, FT_HANDLE h) {
             UCHAR name[17] = "Bench One";
             return d.FT_EE_UAWrite(h, name, 17);
         }},
        {"FT_EE_UARead",
         [](Binding& d, FT_HANDLE h) {
             UCHAR name[16] = {};
             return LeavesCountAlone([&](DWORD* got) { return d.FT_EE_UARead(h, name, 16, got); });
         }},
        {"FT_EE_UASize",
         [](Binding&, FT_HANDLE h) {
             // Not one the program calls: looked up in the library itself.
             auto size = reinterpret_cast<FT_STATUS (*)(FT_HANDLE, DWORD*)>(
                 OpenSharedLibrary(VANTREL_FTDI_LIBRARY)->Find("FT_EE_UASize"));
             return LeavesCountAlone([&](DWORD* bytes) { return size(h, bytes); });
         }},
    };
}

TEST_F(FtdiLibraryTest, EveryHandleFunctionRejectsHandlesItDidNotHandOut) {
    // The table covers every driver function but the three that take no handle.
    std::set<std::string> covered = {"FT_CreateDeviceInfoList", "FT_GetDeviceInfoList", "FT_OpenEx"};
    for (const HandleCall& c : HandleCalls()) covered.insert(c.name);
    EXPECT_EQ(covered, DriverFunctionNames());

    int local = 0;
    const FT_HANDLE handles[] = {
        nullptr,
        reinterpret_cast<FT_HANDLE>(uintptr_t{0x10000}),  // the form of the first handle it would give
        reinterpret_cast<FT_HANDLE>(uintptr_t{0xDEADBEEF}),
        &local,
    };
    for (FT_HANDLE h : handles) {
        for (const HandleCall& c : HandleCalls()) {
            SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(reinterpret_cast<uintptr_t>(h)));
            EXPECT_EQ(c.call(drv, h), FT_INVALID_HANDLE);
        }
    }
    EXPECT_EQ(local, 0);
}

}  // namespace
}  // namespace vantrel::d2xx::testing
