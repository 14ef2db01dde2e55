// CUTILS text routines and builders, the combo track bar, spin boxes, the scaled design surface and
// the firmware check.
#include "panels/common/cutils.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QButtonGroup>
#include <QFocusEvent>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <cstring>

#include "firmware/catalogue.h"
#include "panels/common/combo_track_bar.h"
#include "panels/common/design_geometry.h"
#include "panels/common/panel_base.h"
#include "panels/common/scaled_layout.h"

namespace vantrel {
namespace {

// --- 8-bit text ---

TEST(TextRoutines, BytesToStrStopsAtZeroOrN) {
    // `size` is how many bytes of the literal exist; n may be larger, in which case the zero must
    // stop the read first.
    struct Case {
        const char* bytes;
        int size;
        int n;
        const char* expected;
    } cases[] = {
        {"Studio A\0xyz", 12, 16, "Studio A"},                // stops at the zero
        {"ABCDEFGHIJKLMNOPQRS", 19, 16, "ABCDEFGHIJKLMNOP"},  // at most n, no terminator needed
        {"\0ABC", 4, 16, ""},
        {"ZNA10234X", 9, 8, "ZNA10234"},
    };
    // The expected text doubles as the failure label.
    for (const Case& c : cases) {
        EXPECT_EQ(BytesToStr(reinterpret_cast<const uint8_t*>(c.bytes), c.n), QString(c.expected))
            << c.expected;
    }
    // Bytes are taken as Latin-1, so 0xC4 becomes one character. n is 4, but the zero at index 2
    // ends the text.
    const uint8_t latin1[] = {0xC4, 0x41, 0};
    EXPECT_EQ(BytesToStr(latin1, 4), QString::fromLatin1("\xC4"
                                                         "A"));
}

// The 0xAA fill shows any byte written past n.
TEST(TextRoutines, StrToBytesWritesExactlyNBytes) {
    uint8_t out[20];
    std::memset(out, 0xAA, sizeof out);
    // Seven characters, then zeros up to byte 17.
    StrToBytes("Gallery", out, 7, 17);
    EXPECT_EQ(std::memcmp(out, "Gallery\0\0\0\0\0\0\0\0\0\0", 17), 0);
    EXPECT_EQ(out[17], 0xAA);  // nothing beyond n

    // A full 16-character name keeps its terminator in byte 16; count limits the characters taken.
    std::memset(out, 0xAA, sizeof out);
    // With count 16, only 16 of the 18 characters are taken and byte 16 is the zero.
    StrToBytes("0123456789ABCDEFGH", out, 16, 17);
    EXPECT_EQ(std::memcmp(out, "0123456789ABCDEF", 16), 0);
    EXPECT_EQ(out[16], 0);
    StrToBytes("ABCDEF", out, 3, 5);
    EXPECT_EQ(std::memcmp(out, "ABC\0\0", 5), 0);
    // Only the low 8 bits of a character are stored.
    StrToBytes(QString(QChar(0x0141)), out, 1, 2);
    EXPECT_EQ(out[0], 0x41);
    // An empty text stores zero bytes only.
    StrToBytes("", out, 0, 17);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(out[i], 0) << i;
}

// n = 9 bounds the comparison, so a difference at index 9 and beyond is not seen.
TEST(TextRoutines, SameBytesTextComparesUpToTerminator) {
    struct Case {
        const char* a;
        const char* b;
        int n;
        bool same;
    } cases[] = {
        {"ZNA10234", "ZNA10234", 9, true},     {"ZNA10234", "ZNA10235", 9, false},
        {"ZNA1\0xxx", "ZNA1\0yyy", 9, true},    // nothing after the terminator counts
        {"ZNA1", "ZNA10234", 9, false},         // the terminator is compared too
        {"ABCDEFGHIJ", "ABCDEFGHIK", 9, true},  // at most n characters
    };
    // Both texts go into the label, since the case table carries no name.
    for (const Case& c : cases) EXPECT_EQ(SameBytesText(c.a, c.b, c.n), c.same) << c.a << " / " << c.b;
}

// The second argument is a highest index, so 2 copies three bytes, 0 copies one and −1 copies
// none.
TEST(TextRoutines, CopyToBytesCopiesHighPlusOne) {
    const uint8_t src[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(CopyToBytes(src, 2), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(CopyToBytes(src, 0), (std::vector<uint8_t>{1}));
    EXPECT_TRUE(CopyToBytes(src, -1).empty());
}

// Spaces, commas, semicolons, dashes and dots separate words, as does '='; '$' and '_' stay in a
// word. The return value counts every word found, even beyond the maximum stored.
TEST(TextRoutines, SplitIdentifiersCountsAllStoresMaximum) {
    QStringList words;
    EXPECT_EQ(SplitIdentifiers("  FPGA_ROM_1, $base=0x10;;end ", words, 10), 4);
    EXPECT_EQ(words, (QStringList{"FPGA_ROM_1", "$base", "0x10", "end"}));
    EXPECT_EQ(SplitIdentifiers("a b c d", words, 2), 4);
    EXPECT_EQ(words, (QStringList{"a", "b"}));
    // A text with no words returns 0 and leaves the list empty, replacing the earlier contents.
    EXPECT_EQ(SplitIdentifiers("--- ...", words, 5), 0);
    EXPECT_TRUE(words.isEmpty());
}

// --- builders ---

TEST(Builders, RadioButtonArrayLaysOutTagsAndGroups) {
    // Each button sits one width plus the gap (80 + 6 = 86) to the right of the last one.
    QWidget parent;
    TRadioButtonArray source, overlay;
    NewRadioButtonArray(&parent, "Source", 100, 10, 80, 20, 6, "ZNA_Source_Group", 1,
                        {"SDI IN", "HDMI IN", "Scaler/TPG"}, 40, true, source);
    NewRadioButtonArray(&parent, "Overlay", 100, 40, 60, 20, 0, "ZNA_Overlay_Group", 0, {"A", "B"}, 7, false,
                        overlay);
    ASSERT_EQ(source.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(source[i]->objectName(), QString("Source[%1]").arg(i));
        EXPECT_EQ(DesignRect(source[i]), QRectF(100 + i * 86, 10, 80, 20));
        // With the flag true, each button's tag is the base tag plus its index (40, 41, 42); with
        // it false, every button has the base tag (7 for both).
        EXPECT_EQ(Tag(source[i]), 40 + i);
    }
    EXPECT_EQ(Tag(overlay[0]), 7);
    EXPECT_EQ(Tag(overlay[1]), 7);
    // The initial index 1 selects "HDMI IN".
    EXPECT_EQ(CheckedIndex(source), 1);
    // Two arrays on one parent are independent groups.
    overlay[1]->click();
    EXPECT_EQ(CheckedIndex(source), 1);
    EXPECT_EQ(CheckedIndex(overlay), 1);
    source[2]->click();
    EXPECT_EQ(CheckedIndex(source), 2);
    EXPECT_EQ(CheckedIndex(overlay), 1);
    // None checked counts as the last button.
    source[2]->group()->setExclusive(false);
    source[2]->setChecked(false);
    EXPECT_EQ(CheckedIndex(source), 2);
    // Index 7 is past the end, so the last button is checked.
    CheckIndex(source, 7);  // clamped to the last
    EXPECT_TRUE(source[2]->isChecked());
}

TEST(Builders, LabelsEditsAndListsCarryTheirSettings) {
    QWidget parent;
    QLabel* caption = NewLabel(&parent, "Caption", "HDMI Output Type", 5, 60, 235, 22);
    // A plain label is right aligned and gets the shared label colour.
    EXPECT_TRUE(caption->alignment() & Qt::AlignRight);
    EXPECT_EQ(caption->palette().color(QPalette::WindowText).rgba(), kLabelColour);
    QLabel* centred = NewLabelEx(&parent, "Web", "x", 0, 0, 10, 10, TextAlign::Centre, 0xFFE0E0E0);
    EXPECT_TRUE(centred->alignment() & Qt::AlignHCenter);
    // The arguments after the geometry give read-only, a length limit of 5 and a tag of 1000.
    QLineEdit* edit = NewEdit(&parent, "Edit", "00000", 1, 2, 3, 4, true, 5, 1000);
    EXPECT_EQ(edit->maxLength(), 5);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(Tag(edit), 1000);
    QComboBox* combo = NewComboBox(&parent, "Combo", 0, 0, 10, 10, 2, {"a", "b", "c"}, 3);
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_EQ(combo->count(), 3);
    // With one digit, 12.25 is shown and kept as 12.3.
    TComboTrackBar* bar = NewComboTrackBarFloat(&parent, "Bar", 0, 0, 10, 10, 0, 100, 12.25, 1, 0);
    EXPECT_EQ(bar->valueType(), TComboTrackBar::ValueType::Float);
    EXPECT_DOUBLE_EQ(bar->Value(), 12.3);  // rounded to one digit
    EXPECT_EQ(bar->Text(), FormatNumber(12.3, 1));
    // The start value 0 lies below the minimum 2, so the bar starts at 2.
    TComboTrackBar* ibar = NewComboTrackBar(&parent, "IBar", 0, 0, 10, 10, 2, 32, 0, 0);
    EXPECT_DOUBLE_EQ(ibar->Value(), 2);  // clamped to the minimum
    EXPECT_EQ(ibar->Text(), "2");
}

// --- commit on Enter or focus loss ---

TEST(ComboTrackBar, TypingCommitsOnlyOnEnter) {
    QWidget parent;
    // A range of 0 to 1023 starting at 0, so the first commit changes the value.
    TComboTrackBar* bar = NewComboTrackBar(&parent, "Bar", 0, 0, 100, 22, 0, 1023, 0, 0);
    QSignalSpy changes(bar, &TComboTrackBar::Change);
    bar->Edit()->clear();
    QTest::keyClicks(bar->Edit(), "250");
    EXPECT_EQ(changes.count(), 0);
    EXPECT_DOUBLE_EQ(bar->Value(), 0);  // typing is not a value yet
    // Only the key press turns the typed text into the value and emits Change once.
    QTest::keyClick(bar->Edit(), Qt::Key_Return);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_DOUBLE_EQ(bar->Value(), 250);

    // Out of range is clamped; text that is no number restores the value without a commit.
    bar->Edit()->clear();
    QTest::keyClicks(bar->Edit(), "5000");
    // 5000 is clamped to 1023 and still counts as a commit.
    QTest::keyClick(bar->Edit(), Qt::Key_Enter);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_DOUBLE_EQ(bar->Value(), 1023);
    bar->Edit()->clear();
    QTest::keyClicks(bar->Edit(), "abc");
    // Text that is no number puts back the shown text "1023" and emits nothing.
    QTest::keyClick(bar->Edit(), Qt::Key_Return);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(bar->Text(), "1023");

    // Setting the value from the program never commits.
    bar->SetValue(17);
    EXPECT_EQ(changes.count(), 2);
}

// Leaving the field commits only after the text was edited.
TEST(ComboTrackBar, FocusLossCommitsEditedTextOnly) {
    QWidget parent;
    TComboTrackBar* bar = NewComboTrackBarFloat(&parent, "Bar", 0, 0, 100, 22, 0, 100, 0, 1, 0);
    QSignalSpy changes(bar, &TComboTrackBar::Change);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(bar->Edit(), &out);
    EXPECT_EQ(changes.count(), 0);  // nothing edited
    bar->Edit()->clear();
    QTest::keyClicks(bar->Edit(), FormatNumber(12.5, 1));
    QCoreApplication::sendEvent(bar->Edit(), &out);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_DOUBLE_EQ(bar->Value(), 12.5);
}

// --- drop-down track bar: one step per arrow key ---

struct SliderCase {
    // `per_press` is the change expected from one arrow key. A step of 0 means the bar's own step
    // of one unit in its last digit: 1 for whole numbers, 0.1 for one decimal.
    const char* what;
    bool decimal;
    double min, max, start, step;  // step 0: the bar's own (one unit of its last digit)
    double per_press;
};

// The negative minimum checks that steps count from the minimum, as in −6, −5.5, …
const SliderCase kSliderCases[] = {
    {"integer", false, 0, 1023, 10, 0, 1},
    {"one decimal", true, 0, 25, 3, 0, 0.1},
    {"half units", true, 0, 100, 12.5, 0.5, 0.5},
    {"half units from a negative minimum", true, -6, 6, -6, 0.5, 0.5},
};

// Each Right arrow adds one step and one Change; the Left arrow takes one step back.
TEST(ComboTrackBar, DropDownMovesOneStepPerArrowKey) {
    for (const SliderCase& c : kSliderCases) {
        SCOPED_TRACE(c.what);
        QWidget parent;
        TComboTrackBar* bar = c.decimal ? NewComboTrackBarFloat(&parent, "Bar", 0, 0, 100, 22, c.min, c.max, c.start, 1, 0)
                                        : NewComboTrackBar(&parent, "Bar", 0, 0, 100, 22, c.min, c.max, c.start, 0);
        if (c.step > 0) bar->SetStep(c.step);
        QSignalSpy changes(bar, &TComboTrackBar::Change);
        bar->DropDown();
        // The slider is found by its object name, so renaming it breaks this test.
        auto* slider = bar->findChild<QSlider*>("TrackBar");
        ASSERT_NE(slider, nullptr);
        for (int press = 1; press <= 10; ++press) {
            QTest::keyClick(slider, Qt::Key_Right);
            EXPECT_NEAR(bar->Value(), c.start + press * c.per_press, 1e-9) << press;
            EXPECT_EQ(changes.count(), press);
        }
        QTest::keyClick(slider, Qt::Key_Left);
        EXPECT_NEAR(bar->Value(), c.start + 9 * c.per_press, 1e-9);
        // The far end is reachable even when the range is no whole number of steps.
        QTest::keyClick(slider, Qt::Key_End);
        // End must land exactly on the maximum; for 0 to 25 in steps of 0.1 that is not guaranteed
        // by step arithmetic alone.
        EXPECT_DOUBLE_EQ(bar->Value(), c.max);
    }
}

// The tooltip reads "min to max unit, in steps of step" with numbers in the bar's format. It is
// rebuilt when a limit moves.
TEST(ComboTrackBar, ToolTipNamesRangeUnitAndStepAsLimitsChange) {
    QWidget parent;
    TComboTrackBar* bar = NewComboTrackBarFloat(&parent, "Bar", 0, 0, 100, 22, 0, 100, 0, 1, 0);
    bar->SetStep(0.5);
    bar->SetUnit("%");
    EXPECT_EQ(bar->toolTip(), QString("%1 to %2 %, in steps of %3")
                                  .arg(FormatNumber(0, 1), FormatNumber(100, 1), FormatNumber(0.5, 1)));
    bar->SetMin(2.5);  // a partner's limit moves
    EXPECT_TRUE(bar->toolTip().startsWith(FormatNumber(2.5, 1) + " to ")) << bar->toolTip().toStdString();
    TComboTrackBar* whole = NewComboTrackBar(&parent, "Whole", 0, 0, 100, 22, 2, 32, 2, 0);
    // A whole-number bar and a spin box show only the range.
    EXPECT_EQ(whole->toolTip(), "2 to 32");
    QSpinBox* spin = NewSpinBox(&parent, "Spin", 0, 0, 80, 22, 0, 127, 0, 0);
    EXPECT_EQ(spin->toolTip(), "0 to 127");
}

// Only a parenthesis that closes the caption gives the unit: "(%) first" gives none, and the empty
// caption gives "".
TEST(TextRoutines, CaptionUnitIsTheClosingParenthesis) {
    const std::pair<const char*, const char*> cases[] = {
        {"Margin (%)", "%"},
        {"Yellow Range Start (-dBFS)", "-dBFS"},
        {"Demo Cycle Time (seconds)", "seconds"},
        {"Motion Detect Level", ""},
        {"(%) first", ""},
        {"", ""},
    };
    for (const auto& [caption, unit] : cases) EXPECT_EQ(CaptionUnit(caption), unit) << caption;
}

// The spin box, like the bar, reports the typed 250 only on Enter.
TEST(SpinBox, TypingCommitsOnlyOnEnter) {
    QWidget parent;
    QSpinBox* spin = NewSpinBox(&parent, "Spin", 0, 0, 80, 22, 1, 256, 10, 0);
    QSignalSpy changes(spin, &QSpinBox::valueChanged);
    spin->selectAll();
    QTest::keyClicks(spin, "250");
    EXPECT_EQ(changes.count(), 0);
    QTest::keyClick(spin, Qt::Key_Return);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toInt(), 250);
}

// --- scaled design surface ---

TEST(ScaledLayout, ScalesDesignRectanglesUniformly) {
    // Design size 720 × 526 at scale 1.5 becomes 1080 × 789.
    QWidget window;
    TScaledLayout layout(&window, 720, 526);
    QWidget* child = new QWidget(&layout);
    PlaceDesign(child, 5, 95, 710, 428);
    QWidget* grandchild = new QWidget(child);
    PlaceDesign(grandchild, 10, 20, 100, 22);
    layout.SetScale(1.5);
    EXPECT_EQ(layout.size(), QSize(1080, 789));
    // Halves round up: 5 × 1.5 = 7.5 becomes 8 and 95 × 1.5 = 142.5 becomes 143. The grandchild's
    // rectangle is relative to the child.
    EXPECT_EQ(child->geometry(), QRect(8, 143, 1065, 642));
    EXPECT_EQ(grandchild->geometry(), QRect(15, 30, 150, 33));
    // The font scales too, to 18 pixels at 1.5.
    EXPECT_EQ(layout.font().pixelSize(), 18);
    // A control placed while scaled lands at the same scale.
    QWidget* late = new QWidget(&layout);
    PlaceDesign(late, 100, 100, 10, 10);
    EXPECT_EQ(late->geometry(), QRect(150, 150, 15, 15));
    layout.SetScale(0);  // ignored
    EXPECT_DOUBLE_EQ(layout.Scale(), 1.5);
    layout.SetScale(0.5);
    // At 0.5, 22 × 0.5 = 11, and every rectangle is rescaled from its design values rather than
    // from its scaled ones.
    EXPECT_EQ(grandchild->geometry(), QRect(5, 10, 50, 11));
}

// --- firmware check ---

TEST(FirmwareCheck, TextsAndColours) {
    // Index 4 is the record expected to hold version 1.7, and the asserts stop the test if the
    // table moves.
    const FIRMWARE_TYPE& zna = FIRMWARE_TABLE[4];  // 1.7
    ASSERT_EQ(zna.fw_major, 1u);
    ASSERT_EQ(zna.fw_minor, 7u);
    struct Case {
        // Two marker bytes 'G' and 'W', then the major and minor versions as two bytes each, high
        // byte first, so {1, 0} reads as 256.
        std::array<uint8_t, 6> block;
        const FIRMWARE_TYPE* expected;
        const char* text;
        bool match;
    } cases[] = {
        {{'G', 'W', 0, 1, 0, 7}, &zna, "1.7", true},
        {{'G', 'W', 0, 1, 0, 6}, &zna, "1.6, UPDATE REQUIRED!", false},
        {{'G', 'W', 0, 1, 0, 10}, &zna, "1.10, UPDATE REQUIRED!", false},
        {{'G', 'W', 1, 0, 0, 7}, &zna, "256.7, UPDATE REQUIRED!", false},
        {{0, 'W', 0, 1, 0, 7}, &zna, "UNKNOWN, UPDATE REQUIRED!", false},
        {{'G', 'X', 0, 1, 0, 7}, &zna, "UNKNOWN, UPDATE REQUIRED!", false},
        {{'G', 'W', 0, 1, 0, 7}, nullptr, "1.7, UPDATE REQUIRED!", false},  // variant without a record
    };
    for (const Case& c : cases) {
        const FirmwareCheckResult r = CheckFirmwareBlock(c.block.data(), c.expected);
        EXPECT_EQ(r.text, QString(c.text));
        EXPECT_EQ(r.match, c.match) << c.text;
        // Black on a match, red otherwise.
        EXPECT_EQ(r.colour, c.match ? 0xFF000000u : 0xFFFF0000u) << c.text;
    }
}

}  // namespace
}  // namespace vantrel
