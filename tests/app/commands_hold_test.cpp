// Whatever is thrown while a command or a panel's write holds the link, the link is given back: the
// worker resumes, the busy state is idle again, and the next polling cycle runs.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "commands_test_base.h"
#include "panels/common/panel_base.h"

namespace vantrel::testing_support {
namespace {

// What a body throws, and what the user sees of it: a standard exception is the driver's kind of
// failure and is shown in an error box; anything else goes on to the caller.
struct Throwing {
    const char* what;
    std::function<void()> raise;
    bool propagates;
    QStringList boxes;
};

const Throwing kThrows[] = {
    {"an int", [] { throw 42; }, true, {}},
    {"a std::runtime_error", [] { throw std::runtime_error("USB LIBRARY ERROR (Write)"); }, false,
     {"USB LIBRARY ERROR (Write)"}},
};

// A panel with no tabs of its own, whose write procedure a test runs with any body.
class ProbePanel : public TPanelBase {
  public:
    explicit ProbePanel(TMainForm& form)
        : TPanelBase(form.MFScaledLayout, {*form.session, *form.usb}, form.DevicesComboBox, form, "TProbe_Panel") {}
    using TPanelBase::WriteProcedure;
};

TEST_F(CommandsTest, ExceptionInsideACommandGivesTheLinkBack) {
    for (const Throwing& c : kThrows) {
        SCOPED_TRACE(c.what);
        Fresh();
        Unit("KJB20001");  // the latest firmware: "Update Firmware" asks first
        Start();
        bool armed = true;
        bool heldWhenAsked = false;
        dialogs.onShow = [&](const QString&) {
            if (!std::exchange(armed, false)) return;
            heldWhenAsked = form->CommandRunning() && form->session->Busy().UnitHeld() && form->session->Flags.Pause_Ack;
            c.raise();
        };

        bool propagated = false;
        try {
            Commands().UpdateDeviceButtonClick();
        } catch (int) {
            propagated = true;
        }

        EXPECT_TRUE(heldWhenAsked);
        EXPECT_EQ(propagated, c.propagates);
        EXPECT_EQ(Shown(), c.boxes);
        ExpectReleased();
        Cycles(1);  // the worker serves the polling again
        EXPECT_FALSE(form->ZNA_Panel->MainTabControl->isHidden());
    }
}

TEST_F(CommandsTest, ExceptionInsideAPanelWriteGivesTheLinkBack) {
    for (const Throwing& c : kThrows) {
        SCOPED_TRACE(c.what);
        Fresh();
        Unit("ZNA10234");
        Start();
        auto probe = std::make_unique<ProbePanel>(*form);
        bool held = false;

        bool propagated = false;
        try {
            probe->WriteProcedure([&](uint32_t) {
                held = form->session->Busy().UnitHeld() && form->session->Busy().LinkTaken() && form->session->Flags.Pause_Ack;
                c.raise();
            });
        } catch (int) {
            propagated = true;
        }

        EXPECT_TRUE(held);
        EXPECT_EQ(propagated, c.propagates);
        EXPECT_EQ(Shown(), c.boxes);
        ExpectReleased();
        // Given back means a second write gets through, and the polling goes on.
        bool ran = false;
        EXPECT_TRUE(probe->WriteProcedure([&](uint32_t) { ran = true; }));
        EXPECT_TRUE(ran);
        Cycles(1);
        probe.reset();
    }
}

}  // namespace
}  // namespace vantrel::testing_support
