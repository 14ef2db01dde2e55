// The File menu's "L&oad Layouts" and "S&ave Layouts" on the main window: the items reach the layout
// commands, which refuse without a multiviewer before any file dialog or transfer.
#include <gtest/gtest.h>

#include <QAction>

#include "polling_fixture.h"

namespace vantrel::testing_support {
namespace {

class LayoutMenuTest : public PollingTest {};

TEST_F(LayoutMenuTest, MenuItemsRunTheLayoutCommandsOnTheSelectedUnit) {
    Add("ZNA10001");  // a converter
    Start();
    UntilScanDone();
    ASSERT_EQ(form->usb->NumDevices, 1u);
    for (const char* item : {"MM_SYA_LoadLayouts", "MM_SYA_SaveLayouts"}) {
        SCOPED_TRACE(item);
        dialogs.shown.clear();
        form->findChild<QAction*>(item)->trigger();
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].text, "THE SELECTED DEVICE HAS NO LAYOUTS!");
        EXPECT_TRUE(dialogs.fileRequests.empty());
        EXPECT_FALSE(form->usb->Dev_Changing);
        EXPECT_FALSE(form->App_Busy);
        // Nothing at all while a long operation holds the window.
        dialogs.shown.clear();
        form->App_Busy = true;
        form->findChild<QAction*>(item)->trigger();
        EXPECT_TRUE(dialogs.shown.empty());
        form->App_Busy = false;
    }
}

TEST_F(LayoutMenuTest, WithoutUnitsNoDevicesPresent) {
    Start();
    UntilScanDone();
    for (const char* item : {"MM_SYA_LoadLayouts", "MM_SYA_SaveLayouts"}) {
        SCOPED_TRACE(item);
        dialogs.shown.clear();
        form->findChild<QAction*>(item)->trigger();
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].text, "NO DEVICES PRESENT!");
    }
}

}  // namespace
}  // namespace vantrel::testing_support
