// The bench used from several threads at once: a polling worker reading registers and scanning while
// the test thread inspects and changes the devices.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "wire.h"

namespace vantrel::emu::testing {
namespace {

TEST(BenchThreadsTest, WorkerTransfersAndInspectionOverlapSafely) {
    VirtualClock clock;
    Bench bench(clock);
    Device& two = bench.AddDevice({.serial = "ZNA10234"});
    Device& four = bench.AddDevice({.serial = "YRB3A0F2"});
    std::atomic<bool> stop{false};
    std::atomic<int> good{0}, bad{0};
    std::thread worker([&] {
        d2xx::Binding drv;
        drv.Attach(InProcessLibrary(bench));
        Wire wire(drv);
        wire.clock_sleep_ = [&](uint32_t ms) { clock.SleepMs(ms); };  // the bridges clock in clock time
        while (!stop.load()) {
            DWORD n = 0;
            drv.FT_CreateDeviceInfoList(&n);
            auto a = wire.ReadTwoWire("ZNA10234", 0, 16);
            auto b = wire.ReadFourLine("YRB3A0F2", 0, 16);
            bool ok = a.size() == 16 && a[0] == 'G' && b.size() == 16 && b[0] == 'G';
            (ok ? good : bad).fetch_add(1);
        }
    });
    for (int i = 0; i < 200; ++i) {
        two.SetRegister(10, uint8_t(i));
        four.SetRegister(10, uint8_t(i));
        (void)two.Stats();
        (void)four.Capture().size();
        (void)bench.Calls();
        if (i % 50 == 0) {
            two.ClearCapture();
            four.ClearCapture();
        }
        std::this_thread::yield();
    }
    while (good.load() + bad.load() < 20) std::this_thread::yield();
    stop = true;
    worker.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace vantrel::emu::testing
