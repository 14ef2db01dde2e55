// Shaping a layout with the mouse and keys on the editor's preview, against a VGRD-6W on the
// in-process bench: drags and resizes (inside the raster, against an edge, onto another window with
// snapping on and off) store the same flash bytes as typing the numbers into the Windows rows; undo and
// redo bring back the bytes exactly; arrow keys move by one and ten steps; the row follows the selection.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>

#include "layout_editor_fixture.h"
#include "panels/multiviewer/sya_preview_drag.h"

namespace vantrel {
using sya_fixture::kNumWindows;
using sya_fixture::kSya;
namespace {

class LayoutDragTest : public sya_fixture::LayoutEditorFixture {
  protected:
    LayoutDragTest() : LayoutEditorFixture(kNumWindows) {}
    void SetUp() override {
        LayoutEditorFixture::SetUp();
        preview = editor->Layouts_LayoutRectangle;
    }
    // Window 6 (index 5) typed down to 400 x 300 at (1440, 720): room right of and below it. Layout 1
    // of six windows in mode 3 tiles the raster: 1 and 2 are 960 x 720 on top, 3..6 are 480 x 360 below.
    void Room() {
        Commit(editor->Layouts_Windows_W_ComboTrackBar[5], 400);
        Commit(editor->Layouts_Windows_H_ComboTrackBar[5], 300);
    }
    void Read() {
        ASSERT_TRUE(SYA_ProgramAllLayouts(*usb, 0, false, kNumWindows, true, 2, false, false, false));
        editor->Layouts_Change();
        ASSERT_TRUE(editor->LastRead().Is(mode, windows, layout));
    }
    // Press at `from`, move to `to` in two steps (with `mods` held), release: preview pixels. The
    // preview is 288 x 162 pixels for the 1920 x 1080 raster, 20/3 raster pixels each.
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {}) {
        QTest::mousePress(preview, Qt::LeftButton, mods, from);
        QTest::mouseEvent(QTest::MouseMove, preview, Qt::NoButton, mods, (from + to) / 2);
        QTest::mouseEvent(QTest::MouseMove, preview, Qt::NoButton, mods, to);
        QTest::mouseRelease(preview, Qt::LeftButton, mods, to);
    }
    SyaBox Box(int k) const {
        const SYA_LAYOUT_TYPE& r = editor->SYA_layout[size_t(k)];
        return {r.q_x, r.q_y, r.q_w, r.q_h};
    }
    SyaBox Shown(int k) const {
        return {int64_t(editor->Layouts_Windows_X_ComboTrackBar[k]->Value()),
                int64_t(editor->Layouts_Windows_Y_ComboTrackBar[k]->Value()),
                int64_t(editor->Layouts_Windows_W_ComboTrackBar[k]->Value()),
                int64_t(editor->Layouts_Windows_H_ComboTrackBar[k]->Value())};
    }
    SyaLayout Records() const { return editor->SYA_layout; }

    QWidget* preview = nullptr;
};

std::string Str(const SyaBox& b) {
    return std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.w) + "x" +
           std::to_string(b.h);
}

// Each drag of window 6 (after typing it down to 400 x 300) stores what typing its numbers stores: the
// same records, and when Write is on the same flash bytes. Its box on the preview: (216, 108) to
// (276, 153); its centre (246, 130).
TEST_F(LayoutDragTest, DragsAndResizesStoreWhatTypingTheNumbersStores) {
    constexpr auto kAlt = Qt::AltModifier;
    struct Case {
        const char* what;
        QPoint from, to;
        Qt::KeyboardModifiers mods;
        SyaBox expected;  // X, Y, Width, Height of window 6
        bool overlaps;    // Write stays off
    };
    const Case cases[] = {
        {"moved inside the raster, snapping off", {246, 130}, {251, 133}, kAlt, {1473, 740, 400, 300}, false},
        {"moved inside the raster: snaps to the gap beside window 5 and below window 2",
         {246, 130},
         {251, 133},
         {},
         {1442, 722, 400, 300},
         false},
        {"moved against the raster's corner: stops there",
         {246, 130},
         {286, 170},
         kAlt,
         {1520, 780, 400, 300},
         false},
        {"moved onto window 5, snapping off: overlaps",
         {246, 130},
         {226, 130},
         kAlt,
         {1307, 720, 400, 300},
         true},
        {"moved onto window 5, snapping on: put beside it at the gap",
         {246, 130},
         {226, 130},
         {},
         {1442, 720, 400, 300},
         false},
        {"bottom right corner pulled out", {276, 153}, {279, 156}, kAlt, {1440, 720, 420, 320}, false},
        {"right edge pulled past the raster: stops at its edge",
         {276, 130},
         {306, 130},
         {},
         {1440, 720, 480, 300},
         false},
        {"left edge pushed in, snapping on: to the gap beside window 5",
         {216, 130},
         {222, 130},
         {},
         {1442, 720, 398, 300},
         false},
        {"left edge pushed in, snapping off", {216, 130}, {222, 130}, kAlt, {1480, 720, 360, 300}, false},
        {"top edge pulled up onto window 2, snapping on: stops at the gap below it",
         {246, 108},
         {246, 96},
         {},
         {1440, 722, 400, 298},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Read();
        Room();
        const std::vector<uint8_t> before = Area();
        QTest::mouseClick(preview, Qt::LeftButton, {}, {246, 130});  // selects window 6
        ASSERT_EQ(editor->SelectedWindow(), 5);
        Drag(c.from, c.to, c.mods);
        EXPECT_EQ(Str(Box(5)), Str(c.expected));
        EXPECT_EQ(Str(Shown(5)), Str(c.expected)) << "the Windows row shows the stored numbers";
        EXPECT_EQ(editor->Layouts_WriteButton->isEnabled(), !c.overlaps);
        const SyaLayout dragged = Records();
        editor->Layouts_WriteButtonClick();
        const std::vector<uint8_t> dragged_area = Area();
        EXPECT_EQ(dragged_area != before, !c.overlaps);

        // The same numbers typed into window 6's row, in the order X, Y, Width, Height.
        Read();
        Room();
        Commit(editor->Layouts_Windows_X_ComboTrackBar[5], double(c.expected.x));
        Commit(editor->Layouts_Windows_Y_ComboTrackBar[5], double(c.expected.y));
        Commit(editor->Layouts_Windows_W_ComboTrackBar[5], double(c.expected.w));
        Commit(editor->Layouts_Windows_H_ComboTrackBar[5], double(c.expected.h));
        for (uint32_t k = 0; k < windows; ++k) EXPECT_EQ(Records()[k], dragged[k]) << "window " << k + 1;
        editor->Layouts_WriteButtonClick();
        EXPECT_EQ(Area(), dragged_area);
    }
}

// While dragging, overlaps are flagged as the numbers are (Write off) and the numbers are shown beside
// the pointer; the release ends both.
TEST_F(LayoutDragTest, DraggingShowsTheNumbersAndOverlapsWhileTheButtonIsDown) {
    Read();
    Room();
    QTest::mouseClick(preview, Qt::LeftButton, {}, {246, 130});
    QTest::mousePress(preview, Qt::LeftButton, {}, {246, 130});
    QTest::mouseEvent(QTest::MouseMove, preview, Qt::NoButton, Qt::AltModifier, {226, 130});
    EXPECT_TRUE(editor->PreviewDrag()->Dragging());
    EXPECT_EQ(editor->PreviewDrag()->PointerText(), "X 1307  Y 720  400 x 300");
    EXPECT_FALSE(editor->Layouts_WriteButton->isEnabled());
    EXPECT_TRUE(editor->SYA_overlap[6 - 2]);
    QTest::mouseEvent(QTest::MouseMove, preview, Qt::NoButton, Qt::AltModifier, {250, 130});
    EXPECT_EQ(editor->PreviewDrag()->PointerText(), "X 1467  Y 720  400 x 300");
    EXPECT_TRUE(editor->Layouts_WriteButton->isEnabled());
    QTest::mouseRelease(preview, Qt::LeftButton, {}, {250, 130});
    EXPECT_FALSE(editor->PreviewDrag()->Dragging());
    EXPECT_TRUE(editor->PreviewDrag()->PointerText().isEmpty());
    // The preview draws the selection on top of the layout: something white inside window 6's box.
    QImage shot(preview->size(), QImage::Format_ARGB32);
    preview->render(&shot);
    bool white = false;
    for (int x = 216; x < 288 && !white; ++x) white = shot.pixel(x, 108) == qRgb(255, 255, 255);
    EXPECT_TRUE(white);
}

// The preview grows with the window (here to twice its size): a press picks the same window and a drag
// of twice the pixels stores the same numbers.
TEST_F(LayoutDragTest, ThePreviewScalesWithTheWindow) {
    Read();
    Room();
    preview->resize(576, 324);
    QTest::mouseClick(preview, Qt::LeftButton, {}, {492, 260});
    ASSERT_EQ(editor->SelectedWindow(), 5);
    Drag({492, 260}, {502, 266}, Qt::AltModifier);
    EXPECT_EQ(Str(Box(5)), "1473,740 400x300");
    Drag({562, 312}, {568, 318}, Qt::AltModifier);  // the bottom right corner handle, 3 x 3 design pixels
    EXPECT_EQ(Str(Box(5)), "1473,740 420x320");
}

// Window 6 dragged across window 5 step by step with snapping on: at no step do the two overlap (Write
// stays on), it ends beside window 5 at the gap, Write stores the numbers the row shows, and undo goes
// back to the layout as read.
TEST_F(LayoutDragTest, DraggedOntoItsNeighbourItNeverOverlapsIt) {
    Read();
    const SyaLayout read = Records();
    Room();
    QTest::mouseClick(preview, Qt::LeftButton, {}, {246, 130});
    QTest::mousePress(preview, Qt::LeftButton, {}, {246, 130});
    for (int x = 244; x >= 190; x -= 6) {
        SCOPED_TRACE(x);
        QTest::mouseEvent(QTest::MouseMove, preview, Qt::NoButton, {}, {x, 130});
        EXPECT_FALSE(editor->SYA_overlap_detect);
        EXPECT_TRUE(editor->Layouts_WriteButton->isEnabled());
    }
    QTest::mouseRelease(preview, Qt::LeftButton, {}, {190, 130});
    EXPECT_EQ(Str(Box(5)), "1442,720 400x300");
    editor->Layouts_WriteButton->click();
    EXPECT_FALSE(editor->CanUndo());
    editor->Layouts_Change();  // what the unit now stores
    EXPECT_EQ(Str(Shown(5)), "1442,720 400x300");
    Read();
    // Before the Write: the drag and the two typed numbers undo back to the layout as read.
    Room();
    QTest::mouseClick(preview, Qt::LeftButton, {}, {246, 130});
    Drag({246, 130}, {190, 130});
    for (int i = 0; i < 3; ++i) QTest::keyClick(preview, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Records(), read);
}

// Undo and redo walk every edit since the read (one drag is one edit) and bring back the records
// exactly; Write and a new read clear the history.
TEST_F(LayoutDragTest, UndoAndRedoBringBackTheRecordsExactly) {
    Read();
    const SyaLayout read = Records();
    const std::vector<uint8_t> read_area = Area();
    EXPECT_FALSE(editor->Layouts_UndoButton->isEnabled());
    EXPECT_FALSE(editor->Layouts_RedoButton->isEnabled());
    Room();  // two typed edits
    const SyaLayout typed = Records();
    QTest::mouseClick(preview, Qt::LeftButton, {}, {246, 130});
    Drag({246, 130}, {251, 133}, Qt::AltModifier);  // one drag of many steps
    const SyaLayout moved = Records();
    Drag({276, 153}, {279, 156}, Qt::AltModifier);
    const SyaLayout resized = Records();
    ASSERT_NE(moved, resized);

    QTest::keyClick(preview, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Records(), moved);
    QTest::keyClick(preview, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Records(), typed);
    EXPECT_EQ(Str(Shown(5)), "1440,720 400x300") << "the rows follow";
    editor->Layouts_UndoButton->click();
    editor->Layouts_UndoButton->click();
    EXPECT_EQ(Records(), read);
    EXPECT_FALSE(editor->CanUndo());
    EXPECT_FALSE(editor->Layouts_UndoButton->isEnabled());
    EXPECT_FALSE(editor->Edited());
    editor->Layouts_UndoButton->click();  // nothing left: nothing changes
    EXPECT_EQ(Records(), read);

    QTest::keyClick(preview, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(editor->Layouts_RedoButton->isEnabled());
    editor->Layouts_RedoButton->click();
    EXPECT_EQ(Records(), typed);
    editor->Layouts_RedoButton->click();
    QTest::keyClick(preview, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Records(), resized);
    EXPECT_FALSE(editor->CanRedo());

    // Back to the records as read, then written: the flash holds the bytes it held.
    for (int i = 0; i < 4; ++i) editor->Undo();
    EXPECT_EQ(Records(), read);
    editor->Layouts_WriteButtonClick();
    EXPECT_EQ(Area(), read_area);

    // A new edit drops what was undone; Write clears the history, and so does a new read.
    editor->Redo();
    EXPECT_EQ(Records(), read) << "Write cleared what could be redone";
    Room();
    EXPECT_TRUE(editor->CanUndo());
    editor->Layouts_WriteButtonClick();
    EXPECT_FALSE(editor->CanUndo());
    Commit(editor->Layouts_Windows_X_ComboTrackBar[5], 1500);
    EXPECT_TRUE(editor->CanUndo());
    editor->Layouts_Change();
    EXPECT_FALSE(editor->CanUndo());
    EXPECT_FALSE(editor->CanRedo());

    // Default is an edit too.
    editor->Layouts_DefaultButtonClick();
    editor->Undo();
    EXPECT_EQ(Records()[5].q_w, 400u);
}

// Arrow keys move the selected window by one step of its bars, Shift by ten, as typing would; at the
// raster's edge it stays inside.
TEST_F(LayoutDragTest, ArrowKeysMoveTheSelectedWindowByOneAndTenSteps) {
    Read();
    Room();
    QTest::mouseClick(preview, Qt::LeftButton, {}, {246, 130});
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        SyaBox expected;
    };
    const Step steps[] = {
        {Qt::Key_Right, {}, {1441, 720, 400, 300}},
        {Qt::Key_Right, Qt::ShiftModifier, {1451, 720, 400, 300}},
        {Qt::Key_Down, Qt::ShiftModifier, {1451, 730, 400, 300}},
        {Qt::Key_Up, {}, {1451, 729, 400, 300}},
        {Qt::Key_Left, {}, {1450, 729, 400, 300}},
    };
    for (const Step& s : steps) {
        QTest::keyClick(preview, s.key, s.mods);
        EXPECT_EQ(Str(Box(5)), Str(s.expected));
    }
    for (int i = 0; i < 10; ++i) QTest::keyClick(preview, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(Str(Box(5)), "1450,780 400x300") << "stops at the raster's bottom edge";
    // Six presses moved it (729 + 5 x 10, then the last pixel to 780); the other four changed nothing.
    for (int i = 0; i < 6; ++i) editor->Undo();
    EXPECT_EQ(Str(Box(5)), "1450,729 400x300") << "each key press that moved it is one edit";
    editor->Undo();
    EXPECT_EQ(Str(Box(5)), "1451,729 400x300");

    // Window 3 at the left edge: Left keeps it at 0.
    QTest::mouseClick(preview, Qt::LeftButton, {}, {36, 135});
    ASSERT_EQ(editor->SelectedWindow(), 2);
    const SyaLayout before = Records();
    QTest::keyClick(preview, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(Records(), before);
}

// A click selects the topmost window under the pointer and marks its Windows row; a Windows row taking
// the focus selects its window; a click on no window clears the selection.
TEST_F(LayoutDragTest, SelectionFollowsTheRowsAndBack) {
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.activateWindow();
    QApplication::setActiveWindow(&page);
    Read();
    struct Click {
        QPoint at;
        int window;
    };
    for (const Click& c :
         {Click{{10, 10}, 0}, Click{{200, 50}, 1}, Click{{100, 150}, 3}, Click{{287, 161}, 5}}) {
        QTest::mouseClick(preview, Qt::LeftButton, {}, c.at);
        EXPECT_EQ(editor->SelectedWindow(), c.window);
        auto* label = editor->findChild<QLabel*>(QString("Layouts_Windows_Labels[%1]").arg(c.window));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->font().bold());
    }
    editor->Layouts_Windows_Y_ComboTrackBar[2]->Edit()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(editor->SelectedWindow(), 2);
    EXPECT_FALSE(editor->findChild<QLabel*>("Layouts_Windows_Labels[5]")->font().bold());
}

// The context menu copies another window's size or aligns an edge with it, as typed numbers would.
TEST_F(LayoutDragTest, ContextMenuCopiesSizesAndAlignsEdges) {
    Read();
    Room();
    struct Item {
        const char* menu;
        const char* window;
        SyaBox expected;
    };
    const Item items[] = {
        {"Layouts_SameSizeMenu", "Window 3", {1440, 720, 480, 360}},
        {"Layouts_AlignLeftMenu", "Window 2", {960, 720, 480, 360}},
        {"Layouts_AlignTopMenu", "Window 1", {960, 0, 480, 360}},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.menu);
        std::unique_ptr<QMenu> menu(editor->PreviewDrag()->MenuFor(5, preview));
        auto* sub = menu->findChild<QMenu*>(item.menu);
        ASSERT_NE(sub, nullptr);
        QAction* action = nullptr;
        for (QAction* a : sub->actions())
            if (a->text() == item.window) action = a;
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(sub->actions().size(), 5) << "every other window";
        action->trigger();
        EXPECT_EQ(Str(Box(5)), Str(item.expected));
    }
    EXPECT_EQ(editor->findChild<QMenu*>("Layouts_SameSizeMenu"), nullptr);
    editor->Undo();
    EXPECT_EQ(Str(Box(5)), "960,720 480x360") << "one menu command is one edit";
}

}  // namespace
}  // namespace vantrel
