// LinkHold: the link is held (worker paused, scan and read flags cleared, the unit marked) for the
// hold's lifetime and given back however its scope is left. And the wake signal the worker sleeps on.
#include "link/link_hold.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "link_fixture.h"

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

class LinkHoldTest : public LinkTest {
  protected:
    void SetUp() override {
        Start();
        usb->Flags.Pause_Ack = true;  // no worker here: the link counts as paused at once
    }
    // The polling cycle in the middle of a read phase, as a hold finds it.
    void MidCycle() {
        usb->Flags.Scan_Ack = true;
        usb->Flags.Read_Req = true;
        usb->Flags.Read_Ack = true;
        usb->Read_Now = true;
    }
    void RunHeld(LinkHold::Marking marking, const Leaving& way, bool& devChangingInside) {
        try {
            const LinkHold hold(*usb, marking);
            EXPECT_TRUE(usb->Flags.Pause_Req);
            EXPECT_TRUE(usb->BUS_Accessing);
            // Taken from the worker: the cycle starts again with a scan afterwards.
            EXPECT_FALSE(usb->Flags.Scan_Req);
            EXPECT_FALSE(usb->Flags.Scan_Ack);
            EXPECT_FALSE(usb->Flags.Read_Req);
            EXPECT_FALSE(usb->Flags.Read_Ack);
            EXPECT_FALSE(usb->Read_Now);
            devChangingInside = usb->Dev_Changing;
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
        EXPECT_FALSE(usb->Flags.Pause_Req);
        EXPECT_FALSE(usb->BUS_Accessing);
        EXPECT_FALSE(usb->Dev_Changing);
    }
}

TEST_F(LinkHoldTest, LinkOnlyHoldLeavesTheUnitMarkAlone) {
    for (const bool marked : {false, true}) {
        for (const Leaving& way : kWaysOut) {
            SCOPED_TRACE(std::string(way.what) + (marked ? ", unit marked before" : ""));
            usb->Dev_Changing = marked;
            bool inside = !marked;
            RunHeld(LinkHold::LinkOnly, way, inside);
            EXPECT_EQ(inside, marked);
            EXPECT_FALSE(usb->Flags.Pause_Req);
            EXPECT_FALSE(usb->BUS_Accessing);
            EXPECT_EQ(usb->Dev_Changing, marked);
        }
    }
}

// The window's events run while the hold waits for the worker; one that throws leaves nothing held.
class ThrowingEvents : public RecordingStatus {
  public:
    void ProcessMessages() override { throw 42; }
};

TEST_F(LinkHoldTest, ThrowWhileWaitingForTheWorkerGivesTheLinkBack) {
    ThrowingEvents events;
    TUSB link(events, clock, emu::InProcessLibrary(bench));
    link.Flags.Pause_Ack = false;  // the worker has not answered yet
    EXPECT_THROW(LinkHold hold(link), int);
    EXPECT_FALSE(link.Flags.Pause_Req);
    EXPECT_FALSE(link.BUS_Accessing);
    EXPECT_FALSE(link.Dev_Changing);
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
