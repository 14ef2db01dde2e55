// The factory configuration: the --factory switch and VANTREL_FACTORY with the settings file, the
// window's factory controls, and the worker's scan with test features (fresh bridge chips handed to
// the factory numbering).
#include <QAction>
#include <QFontMetricsF>
#include <atomic>

#include "../common/build_tree.h"
#include "../common/temp_dir.h"
#include "app/factory_config.h"
#include "app/generator_command.h"
#include "session/link_hold.h"
#include "polling_fixture.h"

namespace vantrel::testing_support {
namespace {

// VANTREL_FACTORY set (or unset) for the scope.
class FactoryEnvironment {
  public:
    explicit FactoryEnvironment(const char* value) {
        if (value)
            qputenv("VANTREL_FACTORY", value);
        else
            qunsetenv("VANTREL_FACTORY");
    }
    ~FactoryEnvironment() { qunsetenv("VANTREL_FACTORY"); }
};

TEST(FactorySwitch, CommandLineOrEnvironmentWithItsSettingsFile) {
    test_common::ScopedTempDir dir(test_common::PerTestPath("vantrel-factory-switch"));
    const std::string good = dir.Dir() + "good.conf";
    const std::string bad = dir.Dir() + "bad.conf";
    test_common::WriteFileText(good, "build = b\nroms = r\ninclude = i.inc\noutput = o\n");
    test_common::WriteFileText(bad, "build = b\nroms = r\ninclude = i.inc\n");
    const QString g = QString::fromStdString(good), b = QString::fromStdString(bad);

    struct Case {
        const char* name;
        QStringList arguments;
        const char* environment;
        bool enabled;
        std::string file;
        std::string error;  // empty: accepted
        QStringList left;   // the arguments left for the rest of the command line
    } cases[] = {
        {"Nothing", {"vantrel"}, nullptr, false, "", "", {"vantrel"}},
        {"SwitchAlone", {"vantrel", "--factory"}, nullptr, true, "", "", {"vantrel"}},
        {"SwitchWithFile", {"vantrel", "-x", "--factory=" + g, "y"}, nullptr, true, good, "", {"vantrel", "-x", "y"}},
        {"EmptyFile", {"vantrel", "--factory="}, nullptr, false, "", "--factory= NAMES NO SETTINGS FILE!", {}},
        {"TwoFiles", {"vantrel", "--factory=" + g, "--factory=" + g}, nullptr, false, "",
         "--factory NAMES A SETTINGS FILE TWICE!", {}},
        {"MissingFile", {"vantrel", "--factory=" + g + ".none"}, nullptr, false, "",
         "COULD NOT OPEN FACTORY SETTINGS FILE " + good + ".none!", {}},
        {"RefusedFile", {"vantrel", "--factory=" + b}, nullptr, false, "",
         "FACTORY SETTINGS FILE " + bad + " HAS NO output SETTING!", {}},
        {"EnvironmentOn", {"vantrel"}, "1", true, "", "", {"vantrel"}},
        {"EnvironmentOff", {"vantrel"}, "0", false, "", "", {"vantrel"}},
        {"EnvironmentFile", {"vantrel"}, good.c_str(), true, good, "", {"vantrel"}},
        {"CommandLineBeforeEnvironment", {"vantrel", "--factory"}, bad.c_str(), true, "", "", {"vantrel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FactoryEnvironment env(c.environment);
        QStringList arguments = c.arguments;
        const FactoryConfigResult r = TakeFactoryConfig(arguments);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.config.enabled, c.enabled);
        EXPECT_EQ(r.config.settings_file, c.file);
        EXPECT_EQ(r.config.generator.has_value(), !c.file.empty());
        if (c.error.empty()) {
            EXPECT_EQ(arguments, c.left);
        }
    }
    FactoryEnvironment env(nullptr);
    QStringList arguments{"vantrel", "--factory=" + g};
    const FactoryConfigResult r = TakeFactoryConfig(arguments);
    ASSERT_TRUE(r.config.generator);
    EXPECT_EQ(r.config.generator->output_folders, (std::vector<std::string>{(dir.Path() / "o").string()}));
}

// Counts the fresh chips the scan hands to the factory numbering (worker thread).
struct FreshChips {
    std::atomic<int> seen{0};
    static void Hook(TUSB&, const FT_DEVICE_LIST_INFO_NODE& node, void* context) {
        auto* self = static_cast<FreshChips*>(context);
        if (std::string(node.SerialNumber) == "FT7QX2A1") self->seen.fetch_add(1);
    }
};

class FactoryWindowTest : public PollingTest {
  public:
    using PollingTest::Add;
    using PollingTest::Cycles;
    using PollingTest::Items;
    using PollingTest::bench;
    using PollingTest::form;
    using PollingTest::Config;
    void StartWith(const FactoryConfig& factory) {
        MainFormOptions o = Options();
        o.factory = factory;
        form = std::make_unique<TMainForm>(o);
    }
    std::vector<QWidget*> FactoryControls() const {
        return {form->NewDeviceSerialCheckBox, form->NewDeviceSerialComboBox, form->NewDeviceSerialEdit,
                form->NewDeviceNameEdit,       form->ReSerialAllButton,       form->SerialCurrentButton,
                form->UpdateMCUButton,         form->ResetFPGAButton};
    }
};

// The window with one catalogue unit and one fresh bridge chip on the bench, built in the factory
// configuration or not: the factory controls show, and the scans hand the fresh chip to the factory
// numbering, exactly in the factory configuration.
void ExpectConfiguration(FactoryWindowTest& t, bool factory);

TEST_F(FactoryWindowTest, NormalConfigurationHidesTheFactoryControlsAndScansWithoutTestFeatures) {
    ExpectConfiguration(*this, false);
}

TEST_F(FactoryWindowTest, FactoryConfigurationShowsThemAndScansWithTestFeatures) {
    ExpectConfiguration(*this, true);
}

void ExpectConfiguration(FactoryWindowTest& t, bool factory) {
    t.Add("KJB00001");
    emu::DeviceConfig fresh = FactoryWindowTest::Config("FT7QX2A1");
    fresh.vendor_id = 0x0403;
    fresh.product_id = 0x6001;
    t.bench.AddDevice(fresh);

    FactoryConfig config;
    config.enabled = factory;
    t.StartWith(config);
    FreshChips chips;
    {
        // The worker may be scanning already: the hook is swapped while it is paused.
        LinkHold hold(*t.form->session, LinkHold::LinkOnly);
        t.form->usb->FactoryNumberingContext = &chips;
        t.form->usb->FactoryNumbering = &FreshChips::Hook;
    }
    t.Cycles(2);

    for (QWidget* w : t.FactoryControls()) EXPECT_EQ(w->isHidden(), !factory) << w->objectName().toStdString();
    EXPECT_EQ(t.form->MM_GenerateIncDat->isVisible(), factory);
    // Each scan with test features hands the fresh chip over (and counts a slot for it); without them
    // the chip is not a unit of the list at all.
    EXPECT_EQ(chips.seen.load() > 0, factory);
    ASSERT_FALSE(t.Items().isEmpty());
    EXPECT_EQ(t.Items()[0], "RV-KJ (KJB00001)");
    if (!factory) {
        EXPECT_EQ(t.Items().size(), 1);
    }
    EXPECT_EQ(t.form->DescribeState().filter("FACTORY").join("|"), factory ? "FACTORY without settings file" : "");
    t.form.reset();  // the worker ends before `chips` goes
}

TEST_F(FactoryWindowTest, TheButtonRowShowsEveryTextWhole) {
    FactoryConfig config;
    config.enabled = true;
    StartWith(config);
    form->MFScaledLayout->SetScale(1);
    int right = 0;
    for (QPushButton* b : {form->LoadDefaultsButton, form->UpdateDeviceButton, form->UpdateMCUButton,
                           form->ResetFPGAButton, form->ReSerialAllButton, form->SerialCurrentButton}) {
        SCOPED_TRACE(b->text().toStdString());
        // The text and the frame on both sides fit; the buttons stay in their order without overlapping.
        EXPECT_LE(QFontMetricsF(b->font()).horizontalAdvance(b->text()) + 8, b->width());
        EXPECT_GE(b->x(), right);
        right = b->x() + b->width();
    }
    EXPECT_LE(right, form->DevicesGroupBox->width());
}

TEST_F(FactoryWindowTest, GenerateWithoutSettingsFileSaysWhatItNeeds) {
    FactoryConfig config;
    config.enabled = true;
    StartWith(config);
    Cycles(1);
    // Without the folders the menu item is disabled and does nothing; the command itself, reached
    // another way, says what it lacks.
    EXPECT_FALSE(form->MM_GenerateIncDat->isEnabled());
    form->MM_GenerateIncDat->trigger();
    EXPECT_TRUE(dialogs.shown.empty());
    MM_GenerateIncDatClick(*form);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text,
              "GENERATE INC+DAT NEEDS A FACTORY SETTINGS FILE: START THE PROGRAM WITH --factory=FILE!");
    EXPECT_EQ(dialogs.shown[0].kind, DialogKind::Error);
    EXPECT_FALSE(form->session->Busy().UnitHeld());
    EXPECT_FALSE(form->session->Flags.Pause_Req.load());
}

}  // namespace
}  // namespace vantrel::testing_support
