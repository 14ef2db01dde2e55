// The hardware driver library called from the program's two threads at once: the worker scanning while
// the user-interface thread tries to open and use a unit.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "link/d2xx_binding.h"

namespace vantrel::d2xx::testing {
namespace {

TEST(FtdiLibraryThreads, ScanningAndHandleCallsFromTwoThreadsStayConsistent) {
    Binding drv;
    drv.Attach(OpenSharedLibrary(VANTREL_FTDI_LIBRARY));
    DWORD probe = 0;
    if (drv.FT_CreateDeviceInfoList(&probe) == FT_OK && probe > 0)
        GTEST_SKIP() << probe << " bridge chips attached; this test needs none";

    std::atomic<int> bad{0};
    auto scanner = [&] {
        for (int i = 0; i < 200; ++i) {
            DWORD count = 99;
            drv.FT_CreateDeviceInfoList(&count);
            FT_DEVICE_LIST_INFO_NODE node[1];
            DWORD listed = 99;
            if (count != 0 || drv.FT_GetDeviceInfoList(node, &listed) != FT_OK || listed != 0) ++bad;
        }
    };
    auto user = [&] {
        char serial[] = "YRB3A0F2";
        for (int i = 0; i < 200; ++i) {
            FT_HANDLE h = nullptr;
            if (drv.FT_OpenEx(serial, FT_OPEN_BY_SERIAL_NUMBER, &h) == FT_OK || h != nullptr) ++bad;
            DWORD rx = 0, tx = 0, ev = 0;
            if (drv.FT_GetStatus(h, &rx, &tx, &ev) != FT_INVALID_HANDLE) ++bad;
            if (drv.FT_Close(h) != FT_INVALID_HANDLE) ++bad;
        }
    };
    std::thread a(scanner), b(user);
    a.join();
    b.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace vantrel::d2xx::testing
