// The polling worker on its own, on an in-process bench in virtual time: idle, it sleeps without
// running a single pass and without moving the units' time; every request flag written wakes it, and it
// answers promptly however long it slept.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/my_thread.h"
#include "emulator/bench.h"
#include "emulator/in_process.h"
#include "link/tusb.h"
#include "session/unit_session.h"

namespace vantrel {
namespace {

using Ms = std::chrono::milliseconds;

// Polls `done` in real time; false when it does not hold within `limit`.
bool Within(Ms limit, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

class WorkerTest : public ::testing::Test {
  protected:
    WorkerTest() {
        emu::DeviceConfig c;
        c.serial = "ZNA10234";
        bench.AddDevice(c);
    }

    // Waits until the worker has run out of work, then sleeps `idle` of real time and checks that the
    // worker ran no pass and moved no virtual time meanwhile.
    void ExpectIdle(TMyThread& worker, Ms idle) {
        uint64_t passes = worker.Passes();
        ASSERT_TRUE(Within(Ms(5000), [&] {
            std::this_thread::sleep_for(Ms(20));
            const uint64_t before = passes;
            passes = worker.Passes();
            return passes == before;
        })) << "the worker never settles";
        const uint64_t now = clock.NowUs();
        std::this_thread::sleep_for(idle);
        EXPECT_EQ(worker.Passes(), passes) << "the idle worker woke up";
        EXPECT_EQ(clock.NowUs(), now) << "the idle worker moved the units' time";
    }

    VirtualClock clock;
    emu::Bench bench{clock};
    RecordingStatus status;
    UnitSession session{clock};
    TUSB usb{status, clock, session, emu::InProcessLibrary(bench)};
};

TEST_F(WorkerTest, SleepsWhileIdleAndAnswersEveryRequestPromptly) {
    std::mutex labels_mutex;
    std::vector<std::string> labels;
    // The worker waits on the link's virtual clock: a wait without a limit takes no virtual time.
    TMyThread worker(false, usb, session, [&](const char* text) {
        const std::lock_guard<std::mutex> lock(labels_mutex);
        labels.emplace_back(text);
    });
    PollHandshake& f = session.Flags;

    // Each request after a long idle wait: asked, answered, taken back, acknowledgement withdrawn.
    struct Case {
        const char* what;
        std::function<void()> ask;
        std::function<bool()> answered;
        std::function<void()> check;
        std::function<void()> takeBack;
        std::function<bool()> withdrawn;
    } cases[] = {
        {"scan", [&] { f.Scan_Req = true; }, [&] { return f.Scan_Ack.load(); },
         [&] {
             const ScanResult& scan = session.Scanned();
             ASSERT_EQ(scan.count.load(), 1u);
             EXPECT_STREQ(scan.units[0].Serial, "ZNA10234");
             session.NumDevices = 1;
             session.DevInfo[0] = scan.units[0];
         },
         [&] { f.Scan_Req = false; }, [&] { return !f.Scan_Ack; }},
        {"read",
         [&] {
             f.Read_Index_Req = 0;
             f.Read_Req = true;
         },
         [&] { return f.Read_Ack.load(); },
         [&] {
             EXPECT_EQ(f.Read_Result.load(), READ_DONE);
             const UnitSession::BlockRead read = session.TakeBlock();
             EXPECT_EQ(read.index, 0u);
             EXPECT_EQ(read.result, READ_DONE);
             EXPECT_EQ(session.rx_reg[0], 'G');
             EXPECT_EQ(session.rx_reg[1], 'W');
         },
         [&] { f.Read_Req = false; }, [&] { return !f.Read_Ack; }},
        {"pause", [&] { f.Pause_Req = true; }, [&] { return f.Pause_Ack.load(); }, [] {},
         [&] { f.Pause_Req = false; }, [&] { return !f.Pause_Ack; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectIdle(worker, Ms(300));
        c.ask();
        ASSERT_TRUE(Within(Ms(2000), c.answered)) << "no answer";
        c.check();
        ExpectIdle(worker, Ms(100));  // the answer waits for the user-interface thread
        EXPECT_TRUE(c.answered());
        c.takeBack();
        ASSERT_TRUE(Within(Ms(2000), c.withdrawn)) << "acknowledgement not withdrawn";
    }
    {
        const std::lock_guard<std::mutex> lock(labels_mutex);
        EXPECT_EQ(labels, (std::vector<std::string>{"Scan", "Read"}));
    }

    // A paused worker sleeps as well, and a scan asked meanwhile waits for the pause to end.
    f.Pause_Req = true;
    ASSERT_TRUE(Within(Ms(2000), [&] { return f.Pause_Ack.load(); }));
    f.Scan_Req = true;
    ExpectIdle(worker, Ms(100));
    EXPECT_FALSE(f.Scan_Ack);
    f.Pause_Req = false;
    EXPECT_TRUE(Within(Ms(2000), [&] { return f.Scan_Ack.load(); }));
    f.Scan_Req = false;

    // Ending the sleeping worker does not wait for a request.
    ExpectIdle(worker, Ms(100));
    const auto start = std::chrono::steady_clock::now();
    worker.WaitFor();
    EXPECT_LT(std::chrono::steady_clock::now() - start, Ms(2000));
}

}  // namespace
}  // namespace vantrel
