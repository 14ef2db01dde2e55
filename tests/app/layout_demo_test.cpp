// The multiviewer layout editor through the main window on the demo bench, used as a user uses it: its
// controls found by name under the multiviewer panel, numbers typed into the bars and committed with
// Enter, the three lists choosing a layout, and the File menu's layout items. Checked against the six-
// window unit's serial flash: overlapping windows drawn red with "Write" disabled, a written layout read
// back after choosing another one, and a layout file with one number changed loaded back into exactly
// that one record.
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <map>

#include "../common/demo_bench.h"
#include "commands_test_base.h"
#include "operation_watch.h"
#include "panels/common/combo_track_bar.h"
#include "panels/multiviewer/sya_layout_editor.h"
#include "panels/multiviewer/sya_layout_rom.h"
#include "panels/multiviewer/sya_panel_layout.h"

namespace vantrel::testing_support {
namespace {

constexpr const char* kSerial = "SYA20117";  // six windows
constexpr uint32_t kWindows = 6;
constexpr uint32_t kMode = 3;  // 1920x1080, the lists' preselection
constexpr uint32_t kRecord = 128;

using Numbers = std::map<QString, double>;

class LayoutDemoTest : public CommandsTest {
  protected:
    void SetUp() override {
        const std::filesystem::path file = test_common::CopyDemoBench(VANTREL_DEMO_BENCH, scratch.Path());
        FromBenchFile(file);
        unit = bench().Find(kSerial);
        ASSERT_NE(unit, nullptr);
        FlashOf(*unit).ClearLog();
        Start();
        const int item = form->DevicesComboBox->findText(kSerial, Qt::MatchContains);
        ASSERT_GE(item, 0);
        ASSERT_NO_FATAL_FAILURE(Select(item));
        panel = form->SYA_Panel;
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->MainTabControl->isEnabled());
    }

    // A control of the panel (its tabs hold them all).
    template <typename T>
    T* Child(const QString& name) {
        T* w = panel->MainTabControl->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    TComboTrackBar* Bar(const char* name, int window) {
        return Child<TComboTrackBar>(QString("%1[%2]").arg(name).arg(window));
    }
    // Types a number into a bar's edit and presses Enter.
    static void Type(TComboTrackBar* bar, double value) {
        QLineEdit* edit = bar->Edit();
        edit->selectAll();
        QTest::keyClicks(edit, QString::number(value));
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Every number the editor shows for the unit's windows, by control name.
    Numbers Shown() {
        Numbers n;
        QWidget* editor = Child<QWidget>("TSYA_LayoutEditor");
        for (TComboTrackBar* bar : editor->findChildren<TComboTrackBar*>())
            if (!bar->isHidden()) n[bar->objectName()] = bar->Value();
        for (QComboBox* list : editor->findChildren<QComboBox*>())
            if (!list->isHidden()) n[list->objectName()] = list->currentIndex();
        return n;
    }
    std::vector<uint8_t> Area() {
        const std::vector<uint8_t>& m = FlashOf(*unit).Memory();
        return {m.begin() + kSyaLayoutBase, m.begin() + kSyaLayoutBase + SYA_LayoutAreaSize(kWindows)};
    }
    // Reads that started at the first record of a layout.
    size_t ReadsOf(uint32_t layout) {
        const uint32_t at = kSyaLayoutBase + SYA_LayoutAddress(kMode, kWindows, layout);
        size_t n = 0;
        for (const emu::FlashCommand& c : FlashOf(*unit).Log())
            n += c.executed && c.address == at && (c.opcode == 0x03 || c.opcode == 0x0B || c.opcode == 0xEB);
        return n;
    }
    // The windows the preview draws red (bit k: 0-based window k), from what it draws and from its pixels.
    int RedWindows() {
        int red = 0;
        for (const SyaPreviewElement& e : panel->LayoutEditor->PreviewElements())
            if (e.what == SyaPreviewElement::What::Window && e.colour == sya_colour::kRed)
                red |= 1 << e.window;
        return red;
    }
    bool RedPixels() {
        const QImage image = Child<QWidget>("Layouts_LayoutRectangle")->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == sya_colour::kRed) return true;
        return false;
    }
    // The demo unit's flash holds no layouts yet: the factory's, as "Reset All" stores them.
    void ResetAll() {
        dialogs.answers = {Button::Yes};
        QTest::mouseClick(Child<QPushButton>("Layouts_ResetAllButton"), Qt::LeftButton);
        ASSERT_EQ(Area(), SYA_BuildDefaultLayoutArea(kWindows, true, 2));
        ASSERT_EQ(dialogs.shown.size(), 1u) << "Reset All's question only";
        dialogs.shown.clear();
    }
    // Window lines of a layout file: position and length of line `line` (0..7) of 0-based window
    // `window` in the section of layout `layout` (mode 3, six windows).
    static constexpr int kPictureLine = 0, kBorderLine = 2;
    static std::pair<size_t, size_t> LineOf(const std::string& text, uint32_t layout, int window, int line) {
        size_t p = text.find("MODE 3\r\n");
        EXPECT_NE(p, std::string::npos);
        p = text.find("WINDOWS 6\r\n", p);
        EXPECT_NE(p, std::string::npos);
        p = text.find("LAYOUT " + std::to_string(layout) + "\r\n", p);
        EXPECT_NE(p, std::string::npos);
        for (int n = 0; n < 1 + window * 8 + line; ++n) p = text.find("\r\n", p) + 2;
        return {p, text.find("\r\n", p) - p};
    }
    // "S&ave Layouts" to `path`; the file's text.
    void SaveFile(const std::string& path, std::string& text) {
        Trigger("MM_SYA_SaveLayouts", path);
        ASSERT_TRUE(dialogs.shown.empty());
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        text = file.readAll().toStdString();
        ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    }
    static void WriteFile(const std::string& path, const std::string& text) {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(text.data(), qint64(text.size())), qint64(text.size()));
    }
    void Trigger(const char* action, const std::string& path) {
        dialogs.fileAnswers = {QString::fromStdString(path)};
        form->findChild<QAction*>(action)->trigger();
        EXPECT_TRUE(dialogs.fileAnswers.empty()) << action << " asked for its file";
    }

    emu::Device* unit = nullptr;
    TSYA_Panel* panel = nullptr;
};

TEST_F(LayoutDemoTest, OverlapWriteReturnAndLayoutFileRoundTrip) {
    TSYA_LayoutEditor& editor = *panel->LayoutEditor;
    QComboBox* layouts = Child<QComboBox>("Layouts_LayoutsComboBox");
    QPushButton* write = Child<QPushButton>("Layouts_WriteButton");
    ASSERT_TRUE(layouts && write);

    // Panel_On read the preselected layout once; the polls' refreshes after it read nothing.
    EXPECT_EQ(Child<QComboBox>("Layouts_ModeComboBox")->currentIndex(), int(kMode));
    EXPECT_EQ(Child<QComboBox>("Layouts_WindowsComboBox")->currentIndex(), int(kWindows - 1));
    EXPECT_TRUE(editor.LastRead().Is(kMode, kWindows, 0));
    Cycles(2);
    EXPECT_EQ(ReadsOf(0), 1u);

    ASSERT_NO_FATAL_FAILURE(ResetAll());
    EXPECT_EQ(Shown().size(), kWindows * 22) << "six rows of every column";

    panel->MainTabControl->setCurrentIndex(sya::kLayoutsTab);
    form->show();
    const Numbers factory = Shown();
    EXPECT_EQ(RedWindows(), 0);
    EXPECT_FALSE(RedPixels());
    EXPECT_TRUE(write->isEnabled());

    // Window 3 onto window 2: both red, Write disabled.
    TComboTrackBar* x3 = Bar("Layouts_Windows_X_ComboTrackBar", 2);
    TComboTrackBar* y3 = Bar("Layouts_Windows_Y_ComboTrackBar", 2);
    const double x3_was = x3->Value(), y3_was = y3->Value();
    Type(x3, Bar("Layouts_Windows_X_ComboTrackBar", 1)->Value());
    Type(y3, Bar("Layouts_Windows_Y_ComboTrackBar", 1)->Value());
    EXPECT_NE(Shown(), factory);
    EXPECT_TRUE(editor.SYA_overlap_detect);
    EXPECT_EQ(RedWindows(), 0b110);
    EXPECT_TRUE(RedPixels());
    EXPECT_FALSE(write->isEnabled());

    // Apart again, a border changed, Write.
    Type(x3, x3_was);
    Type(y3, y3_was);
    EXPECT_EQ(Shown(), factory);
    EXPECT_EQ(RedWindows(), 0);
    EXPECT_FALSE(RedPixels());
    ASSERT_TRUE(write->isEnabled());
    TComboTrackBar* bw3 = Bar("Layouts_Windows_BW_ComboTrackBar", 2);
    Type(bw3, factory.at(bw3->objectName()) + 4);
    const Numbers edited = Shown();
    ASSERT_NE(edited, factory);
    ASSERT_EQ(bw3->Value(), factory.at(bw3->objectName()) + 4);

    const std::vector<uint8_t> before_write = Area();
    const uint32_t at = SYA_LayoutAddress(kMode, kWindows, 0);
    QTest::mouseClick(write, Qt::LeftButton);
    EXPECT_TRUE(dialogs.shown.empty());
    const std::vector<uint8_t> written = Area();
    EXPECT_TRUE(std::equal(written.begin(), written.begin() + at, before_write.begin()));
    EXPECT_TRUE(std::equal(written.begin() + at + kWindows * kRecord, written.end(),
                           before_write.begin() + at + kWindows * kRecord));
    EXPECT_FALSE(std::equal(written.begin() + at, written.begin() + at + kWindows * kRecord,
                            before_write.begin() + at));

    // Another layout, then back: the written numbers return from the unit.
    layouts->setCurrentIndex(1);
    EXPECT_TRUE(editor.LastRead().Is(kMode, kWindows, 1));
    EXPECT_NE(Shown(), edited);
    layouts->setCurrentIndex(0);
    EXPECT_TRUE(editor.LastRead().Is(kMode, kWindows, 0));
    EXPECT_EQ(Shown(), edited);
    EXPECT_EQ(ReadsOf(0), 3u) << "Panel_On, Reset All and coming back";

    // Every layout of the unit to a file; in it, window 3's border line of this layout holds the
    // written border. One number of it changed.
    const std::string path = (scratch.Path() / "gallery.mvl").string();
    std::string text;
    ASSERT_NO_FATAL_FAILURE(SaveFile(path, text));
    const std::pair<size_t, size_t> border = LineOf(text, 0, 2, kBorderLine);
    const QString bh = QString::number(Bar("Layouts_Windows_BH_ComboTrackBar", 2)->Value());
    ASSERT_EQ(text.substr(border.first, border.second),
              (QString::number(bw3->Value()) + " " + bh).toStdString());
    const double changed = bw3->Value() + 2;
    text.replace(border.first, border.second, (QString::number(changed) + " " + bh).toStdString());
    ASSERT_NO_FATAL_FAILURE(WriteFile(path, text));

    // Loaded back: the editor shows the change at once; only window 3's record of this layout moved.
    const std::vector<uint8_t> before_load = Area();
    Trigger("MM_SYA_LoadLayouts", path);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(bw3->Value(), changed);
    Numbers expected = edited;
    expected[bw3->objectName()] = changed;
    EXPECT_EQ(Shown(), expected);
    const std::vector<uint8_t> loaded = Area();
    const uint32_t record = at + 2 * kRecord;
    EXPECT_TRUE(std::equal(loaded.begin(), loaded.begin() + record, before_load.begin()));
    EXPECT_TRUE(
        std::equal(loaded.begin() + record + kRecord, loaded.end(), before_load.begin() + record + kRecord));
    EXPECT_FALSE(
        std::equal(loaded.begin() + record, loaded.begin() + record + kRecord, before_load.begin() + record));
    EXPECT_TRUE(write->isEnabled());
    ExpectReleased();
}

// The flash work of every layout command runs off the window's thread: Reset All, Write, Save Layouts
// and Load Layouts each let the window's event loop pass in the middle of the unit's work
// (operation_watch.h), with the command's traffic from another thread (but for the editor's read of the
// loaded layout, which stays on the window's thread), and each ends as it always did.
TEST_F(LayoutDemoTest, WindowHandlesItsEventsWhileTheLayoutsAreReadOrWritten) {
    TSYA_LayoutEditor& editor = *panel->LayoutEditor;
    TComboTrackBar* bw3 = Bar("Layouts_Windows_BW_ComboTrackBar", 2);
    ASSERT_NE(bw3, nullptr);
    const std::string path = (scratch.Path() / "window.mvl").string();
    const uint32_t record = SYA_LayoutAddress(kMode, kWindows, 0) + 2 * kRecord;
    double border = 0;
    std::vector<uint8_t> before;
    const struct Step {
        const char* what;
        std::function<void()> act;
        bool editor_reads;  // the command ends with the editor's read on the window's thread
        std::function<void()> check;
    } steps[] = {
        {"Reset All",
         [&] {
             dialogs.answers = {Button::Yes};
             QTest::mouseClick(Child<QPushButton>("Layouts_ResetAllButton"), Qt::LeftButton);
         },
         false,
         [&] {
             EXPECT_EQ(Area(), SYA_BuildDefaultLayoutArea(kWindows, true, 2));
             EXPECT_EQ(dialogs.shown.size(), 1u) << "Reset All's question only";
             EXPECT_TRUE(editor.LastRead().Is(kMode, kWindows, 0));
             EXPECT_FALSE(editor.Blank());
         }},
        {"Write",
         [&] {
             border = bw3->Value() + 4;
             bw3->SetValue(border);
             emit bw3->Change();
             ASSERT_TRUE(editor.Edited());
             before = Area();
             QTest::mouseClick(Child<QPushButton>("Layouts_WriteButton"), Qt::LeftButton);
         },
         false,
         [&] {
             EXPECT_TRUE(dialogs.shown.empty());
             EXPECT_FALSE(editor.Edited());
             const std::vector<uint8_t> after = Area();
             EXPECT_FALSE(std::equal(after.begin() + record, after.begin() + record + kRecord,
                                     before.begin() + record));
         }},
        {"Save Layouts", [&] { Trigger("MM_SYA_SaveLayouts", path); }, false,
         [&] {
             EXPECT_TRUE(dialogs.shown.empty());
             EXPECT_TRUE(QFile::exists(QString::fromStdString(path)));
             EXPECT_EQ(form->MFStatusLabel->text(),
                       QString("Layouts of %1 saved to %2").arg(kSerial, QString::fromStdString(path)));
         }},
        {"Load Layouts",
         [&] {
             before = Area();
             bw3->SetValue(border + 2);  // shown, not written: the load's read puts the unit's back
             Trigger("MM_SYA_LoadLayouts", path);
         },
         true,
         [&] {
             EXPECT_TRUE(dialogs.shown.empty());
             EXPECT_EQ(Area(), before);
             EXPECT_EQ(bw3->Value(), border) << "the editor read the layout again";
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        dialogs.shown.clear();
        {
            OperationWatch watch(bench(), *form);
            step.act();
            EXPECT_TRUE(watch.WindowRanDuringUnitWork());
            if (!step.editor_reads) {
                EXPECT_EQ(watch.WindowBytes(), 0u) << "the unit was talked to from the window's thread";
            }
            RecordProperty(std::string(step.what) + " statuses", watch.Statuses().join(" | ").toStdString());
        }
        step.check();
        ExpectReleased();
        EXPECT_TRUE(panel->MainTabControl->isEnabled());
    }
}

TEST_F(LayoutDemoTest, ALoadedLayoutWithOverlappingWindowsIsDrawnRedWithWriteDisabled) {
    ASSERT_NO_FATAL_FAILURE(ResetAll());
    panel->MainTabControl->setCurrentIndex(sya::kLayoutsTab);
    form->show();
    QPushButton* write = Child<QPushButton>("Layouts_WriteButton");
    ASSERT_NE(write, nullptr);
    ASSERT_TRUE(write->isEnabled());
    ASSERT_EQ(RedWindows(), 0);

    // In the file, window 3's picture line of the layout shown takes window 2's.
    const std::string path = (scratch.Path() / "overlap.mvl").string();
    std::string text;
    ASSERT_NO_FATAL_FAILURE(SaveFile(path, text));
    const std::pair<size_t, size_t> second = LineOf(text, 0, 1, kPictureLine);
    const std::pair<size_t, size_t> third = LineOf(text, 0, 2, kPictureLine);
    ASSERT_NE(text.substr(second.first, second.second), text.substr(third.first, third.second));
    text.replace(third.first, third.second, text.substr(second.first, second.second));
    ASSERT_NO_FATAL_FAILURE(WriteFile(path, text));

    Trigger("MM_SYA_LoadLayouts", path);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(Bar("Layouts_Windows_X_ComboTrackBar", 2)->Value(),
              Bar("Layouts_Windows_X_ComboTrackBar", 1)->Value());
    EXPECT_EQ(Bar("Layouts_Windows_Y_ComboTrackBar", 2)->Value(),
              Bar("Layouts_Windows_Y_ComboTrackBar", 1)->Value());
    EXPECT_TRUE(panel->MainTabControl->isEnabled());
    EXPECT_TRUE(panel->LayoutEditor->SYA_overlap_detect);
    EXPECT_EQ(RedWindows(), 0b110);
    EXPECT_TRUE(RedPixels());
    EXPECT_FALSE(write->isEnabled());
    ExpectReleased();
}

TEST_F(LayoutDemoTest, TheRefreshReadsALayoutChosenWhileTheLinkWasHeld) {
    TSYA_LayoutEditor& editor = *panel->LayoutEditor;
    QComboBox* layouts = Child<QComboBox>("Layouts_LayoutsComboBox");
    ASSERT_NE(layouts, nullptr);
    ASSERT_TRUE(editor.LastRead().Is(kMode, kWindows, 0));
    ASSERT_NO_FATAL_FAILURE(ResetAll());
    const Numbers first = Shown();
    // Chosen while a command holds the link: the list's own read stands back.
    form->session->Busy().Enter(Activity::Holding);
    layouts->setCurrentIndex(1);
    form->session->Busy().Leave(Activity::Holding);
    EXPECT_TRUE(editor.LastRead().Is(kMode, kWindows, 0));
    EXPECT_TRUE(editor.PreviewElements().empty()) << "the lists no longer select what the editor holds";
    EXPECT_EQ(ReadsOf(1), 0u);
    // The next poll's refresh reads it, once.
    Cycles(2);
    EXPECT_TRUE(editor.LastRead().Is(kMode, kWindows, 1));
    EXPECT_EQ(ReadsOf(1), 1u);
    EXPECT_FALSE(editor.PreviewElements().empty());
    EXPECT_NE(Shown(), first);
    EXPECT_TRUE(dialogs.shown.empty());
    ExpectReleased();
}

}  // namespace
}  // namespace vantrel::testing_support
