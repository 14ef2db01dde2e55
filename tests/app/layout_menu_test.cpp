// The File menu's "L&oad Layouts" and "S&ave Layouts" on the main window: the items act only while a
// multiviewer is selected; the layout commands behind them refuse without one before any file dialog
// or transfer.
#include <gtest/gtest.h>

#include <QAction>

#include "app/layout_commands.h"
#include "polling_fixture.h"

namespace vantrel::testing_support {
namespace {

class LayoutMenuTest : public PollingTest {
  protected:
    using Handler = void (*)(TMainForm&);
    static constexpr std::pair<const char*, Handler> kItems[] = {
        {"MM_SYA_LoadLayouts", &MM_SYA_LoadLayoutsClick},
        {"MM_SYA_SaveLayouts", &MM_SYA_SaveLayoutsClick},
    };
};

TEST_F(LayoutMenuTest, ItemsAreDisabledWithoutAMultiviewerAndTheCommandsRefuse) {
    Add("ZNA10001");  // a converter
    Start();
    UntilScanDone();
    ASSERT_EQ(form->session->NumDevices, 1u);
    for (const auto& [item, handler] : kItems) {
        SCOPED_TRACE(item);
        QAction* action = form->findChild<QAction*>(item);
        EXPECT_FALSE(action->isEnabled());
        dialogs.shown.clear();
        action->trigger();  // a disabled item answers nothing
        EXPECT_TRUE(dialogs.shown.empty());
        handler(*form);  // the command itself still refuses with its message
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].text, "THE SELECTED DEVICE HAS NO LAYOUTS!");
        EXPECT_TRUE(dialogs.fileRequests.empty());
        EXPECT_FALSE(form->session->Busy().UnitHeld());
        EXPECT_FALSE(form->CommandRunning());
        // Nothing at all while a long operation holds the window.
        dialogs.shown.clear();
        form->session->Busy().Enter(Activity::Command);
        handler(*form);
        EXPECT_TRUE(dialogs.shown.empty());
        form->session->Busy().Leave(Activity::Command);
    }
}

TEST_F(LayoutMenuTest, WithoutUnitsNoDevicesPresent) {
    Start();
    UntilScanDone();
    for (const auto& [item, handler] : kItems) {
        SCOPED_TRACE(item);
        EXPECT_FALSE(form->findChild<QAction*>(item)->isEnabled());
        dialogs.shown.clear();
        handler(*form);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].text, "NO DEVICES PRESENT!");
    }
}

TEST_F(LayoutMenuTest, ItemsFollowTheSelectedUnitsFamily) {
    Add("ZNA10001");
    Add("SYA20117");  // a six-window multiviewer
    Start();
    UntilScanDone();
    ASSERT_EQ(form->session->NumDevices, 2u);
    struct Case {
        int item;
        bool enabled;
    } cases[] = {{1, true}, {0, false}, {1, true}};
    for (const Case& c : cases) {
        form->DevicesComboBox->setCurrentIndex(c.item);
        for (const auto& [item, handler] : kItems) {
            EXPECT_EQ(form->findChild<QAction*>(item)->isEnabled(), c.enabled) << item << " unit " << c.item;
        }
    }
}

}  // namespace
}  // namespace vantrel::testing_support
