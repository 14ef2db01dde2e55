// The session: the window's hold on the link (worker paused, scan and read flags cleared, the unit
// marked) for the hold's lifetime, given back however its scope is left; the hand-over of a scan and a
// block read from the worker's thread; and the wake signal the worker sleeps on.
#include "session/link_hold.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "link/clock.h"
#include "link/unit_io.h"
#include "session/unit_session.h"

namespace vantrel {
namespace {

struct Leaving {
    const char* what;
    std::function<void()> leave;
};

const Leaving kWaysOut[] = {
    {"normally", [] {}},
    {"by a std::runtime_error", [] { throw std::runtime_error("driver"); }},
    {"by an int", [] { throw 42; }},
    {"by a class of its own", [] {
         struct Unrelated {};
         throw Unrelated{};
     }},
};

class LinkHoldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        session->Flags.Pause_Ack = true;  // no worker here: the link counts as paused at once
    }
    // The polling cycle in the middle of a read phase, as a hold finds it.
    void MidCycle() {
        session->Flags.Scan_Ack = true;
        session->Flags.Read_Req = true;
        session->Flags.Read_Ack = true;
        session->Read_Now = true;
    }
    VirtualClock clock;
    std::unique_ptr<UnitSession> session = std::make_unique<UnitSession>(clock);

    void RunHeld(LinkHold::Marking marking, const Leaving& way, bool& devChangingInside) {
        try {
            const LinkHold hold(*session, marking);
            EXPECT_TRUE(session->Flags.Pause_Req);
            EXPECT_TRUE(session->Busy().LinkTaken());
            // Taken from the worker: the cycle starts again with a scan afterwards.
            EXPECT_FALSE(session->Flags.Scan_Req);
            EXPECT_FALSE(session->Flags.Scan_Ack);
            EXPECT_FALSE(session->Flags.Read_Req);
            EXPECT_FALSE(session->Flags.Read_Ack);
            EXPECT_FALSE(session->Read_Now);
            devChangingInside = session->Busy().UnitHeld();
            way.leave();
        } catch (...) {
        }
    }
};

TEST_F(LinkHoldTest, MarkedHoldIsGivenBackHoweverItsScopeIsLeft) {
    for (const Leaving& way : kWaysOut) {
        SCOPED_TRACE(way.what);
        MidCycle();
        bool inside = false;
        RunHeld(LinkHold::MarkUnit, way, inside);
        EXPECT_TRUE(inside);
        EXPECT_FALSE(session->Flags.Pause_Req);
        EXPECT_FALSE(session->Busy().LinkTaken());
        EXPECT_FALSE(session->Busy().UnitHeld());
    }
}

TEST_F(LinkHoldTest, LinkOnlyHoldLeavesTheUnitMarkAlone) {
    for (const bool marked : {false, true}) {
        for (const Leaving& way : kWaysOut) {
            SCOPED_TRACE(std::string(way.what) + (marked ? ", unit marked before" : ""));
            // A unit marked before: a panel being shown its block.
            std::optional<BusyState::Scope> shown;
            if (marked) shown.emplace(session->Busy(), Activity::Refreshing);
            bool inside = !marked;
            RunHeld(LinkHold::LinkOnly, way, inside);
            EXPECT_EQ(inside, marked);
            EXPECT_FALSE(session->Flags.Pause_Req);
            EXPECT_FALSE(session->Busy().LinkTaken());
            EXPECT_EQ(session->Busy().UnitHeld(), marked);
            shown.reset();
            EXPECT_TRUE(session->Busy().Idle());
        }
    }
}

// The window's wait step runs while the hold waits for the worker; one that throws leaves nothing held.
TEST_F(LinkHoldTest, ThrowWhileWaitingForTheWorkerGivesTheLinkBack) {
    session->Flags.Pause_Ack = false;  // the worker has not answered yet
    session->SetPauseWait([] { throw 42; });
    EXPECT_THROW(LinkHold hold(*session), int);
    EXPECT_FALSE(session->Flags.Pause_Req);
    EXPECT_FALSE(session->Busy().LinkTaken());
    EXPECT_FALSE(session->Busy().UnitHeld());
}

// The hold waits for a worker on another thread, running the window's wait step meanwhile (the window
// answers what the worker asks of it then), and only then clears the cycle's flags.
TEST_F(LinkHoldTest, WaitsForTheWorkerRunningTheWaitStep) {
    session->Flags.Pause_Ack = false;
    std::atomic<int> steps{0};
    std::atomic<bool> asked_worker{false};
    session->SetPauseWait([&] {
        if (++steps == 5) asked_worker = true;  // the worker's call to the window, answered here
    });
    std::thread worker([&] {
        while (!session->Flags.Pause_Req.load() || !asked_worker.load()) std::this_thread::yield();
        session->Flags.Scan_Ack = true;  // a scan it finished before it saw the request
        session->Flags.Pause_Ack = true;
    });
    {
        const LinkHold hold(*session);
        EXPECT_TRUE(session->Flags.Pause_Ack);
        EXPECT_FALSE(session->Flags.Scan_Ack) << "the scan is asked for again after the hold";
    }
    worker.join();
    EXPECT_GE(steps.load(), 5);
    EXPECT_FALSE(session->Flags.Pause_Req);
}

// What the worker hands over on its thread is what the window takes: a scan (the list, the refused
// units, the change mark) and a block read, which becomes the mirror with its unit and result.
TEST(SessionHandOverTest, ScanAndBlockCrossFromTheWorkersThread) {
    VirtualClock clock;
    UnitSession session(clock);
    RegisterBlock written{};
    for (size_t i = 0; i < written.size(); ++i) written[i] = uint8_t(i * 7 + 3);
    std::thread worker([&] {
        ScanResult& scan = session.WorkerScan();
        std::strcpy(scan.units[0].Serial, "ZNA10234");
        std::strcpy(scan.units[1].Serial, "SYA20117");
        scan.refused.assign(1, scan.units[1]);
        scan.count = 2;
        scan.changed = true;
        session.HandOverScan();
        while (!session.Flags.Read_Req.load()) std::this_thread::yield();
        session.WorkerBlock() = written;
        session.HandOverBlock(session.Flags.Read_Index_Req.load(), READ_NO_SIGNATURE);
    });
    while (!session.Flags.Scan_Ack.load()) std::this_thread::yield();
    const ScanResult& scan = session.Scanned();
    EXPECT_EQ(scan.count.load(), 2u);
    EXPECT_STREQ(scan.units[0].Serial, "ZNA10234");
    ASSERT_EQ(scan.refused.size(), 1u);
    EXPECT_STREQ(scan.refused[0].Serial, "SYA20117");
    EXPECT_TRUE(scan.changed);
    EXPECT_NE(session.rx_reg, written) << "the mirror is the window's until a block is taken";

    session.Flags.Read_Index_Req = 1;
    session.Flags.Read_Req = true;
    while (!session.Flags.Read_Ack.load()) std::this_thread::yield();
    worker.join();
    const UnitSession::BlockRead read = session.TakeBlock();
    EXPECT_EQ(read.index, 1u);
    EXPECT_EQ(read.result, READ_NO_SIGNATURE);
    EXPECT_EQ(session.rx_reg, written);

    // A name written at the window: the next scan reads every name again.
    EXPECT_FALSE(session.Scanned().custom_name_written);
    session.NoteCustomNameWritten();
    EXPECT_TRUE(session.WorkerScan().custom_name_written);
}

// The wait the polling worker sleeps in: a raise before the wait is not lost, a limited wait that is
// not raised takes its time (virtual time on a virtual clock), an unlimited one returns on a raise from
// another thread without moving virtual time.
TEST(WakeSignalTest, WaitsThroughEitherClock) {
    VirtualClock virtualClock;
    SystemClock systemClock;
    for (Clock* c : {static_cast<Clock*>(&virtualClock), static_cast<Clock*>(&systemClock)}) {
        SCOPED_TRACE(c == &virtualClock ? "virtual clock" : "system clock");
        WakeSignal signal;
        uint64_t seen = signal.Raised();
        signal.Raise();  // between the look and the wait
        EXPECT_TRUE(c->WaitRaised(signal, seen, Clock::kNoLimit));
        EXPECT_TRUE(c->WaitRaised(signal, seen, 50));

        seen = signal.Raised();
        const uint64_t start = c->NowUs();
        EXPECT_FALSE(c->WaitRaised(signal, seen, 30));
        EXPECT_GE(c->NowUs() - start, 30000u);

        const uint64_t virtualBefore = virtualClock.NowUs();
        std::thread raiser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            signal.Raise();
        });
        EXPECT_TRUE(c->WaitRaised(signal, seen, Clock::kNoLimit));
        raiser.join();
        EXPECT_EQ(virtualClock.NowUs(), virtualBefore);
    }
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// What each activity tells the window's rules, and that scopes nest and unwind.
TEST(BusyStateTest, EachActivityAnswersTheRulesAndScopesNest) {
    struct Case {
        Activity activity;
        bool command, unit_held, link_taken, polling, units_free;
    } const cases[] = {
        {Activity::Polling, false, false, false, true, true},
        {Activity::Refreshing, false, true, false, false, false},
        {Activity::ListChange, false, false, true, false, false},
        {Activity::Holding, false, true, true, false, false},
        {Activity::Command, true, true, false, false, false},
    };
    BusyState busy;
    EXPECT_TRUE(busy.Idle());
    EXPECT_TRUE(busy.UnitsFree());
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.activity));
        {
            const BusyState::Scope scope(busy, c.activity, 3);
            EXPECT_FALSE(busy.Idle());
            EXPECT_EQ(busy.CommandRunning(), c.command);
            EXPECT_EQ(busy.UnitHeld(), c.unit_held);
            EXPECT_EQ(busy.LinkTaken(), c.link_taken);
            EXPECT_EQ(busy.Polling(), c.polling);
            EXPECT_EQ(busy.UnitsFree(), c.units_free);
            EXPECT_EQ(busy.CommandUnit(), c.command ? 3u : BusyState::kEveryUnit);
        }
        EXPECT_TRUE(busy.Idle());
    }
    // A command holding the link, with a handler's hold inside it (a question's events): leaving the
    // inner one keeps the outer.
    {
        const BusyState::Scope command(busy, Activity::Command, 2);
        {
            const BusyState::Scope hold(busy, Activity::Holding);
            const BusyState::Scope again(busy, Activity::Holding);
            EXPECT_TRUE(busy.LinkTaken());
        }
        EXPECT_FALSE(busy.LinkTaken());
        EXPECT_TRUE(busy.CommandRunning());
        EXPECT_EQ(busy.CommandUnit(), 2u);
        try {
            const BusyState::Scope list(busy, Activity::ListChange);
            throw 1;
        } catch (int) {
        }
        EXPECT_FALSE(busy.LinkTaken()) << "left however the scope is left";
    }
    EXPECT_TRUE(busy.Idle());
    EXPECT_EQ(busy.CommandUnit(), BusyState::kEveryUnit);
}

}  // namespace
}  // namespace vantrel
