// What the window tells the user and the diagnostic log about units and commands: a unit the system
// will not let this user open, units coming and going, and Help > "Save Diagnostic Log…".
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../common/temp_dir.h"
#include "polling_fixture.h"
#include "platform/log.h"

namespace vantrel::testing_support {
namespace {

std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The window with the diagnostic log open in a scratch folder (as the program opens it).
class DiagnosticsTest : public PollingTest {
  protected:
    void SetUp() override {
        log_file = std::make_shared<log::RotatingFile>(dir.Path() / "state" / "vantrel.log");
        log::SetSink(log_file);
    }
    void TearDown() override {
        PollingTest::TearDown();
        log::SetSink(nullptr);
    }
    void StartLogged() {
        MainFormOptions o = Options();
        o.log_file = log_file;
        form = std::make_unique<TMainForm>(o);
    }
    std::string Log() const { return Slurp(log_file->Path()); }

    test_common::ScopedTempDir dir{test_common::PerTestPath("vantrel-diag")};
    std::shared_ptr<log::RotatingFile> log_file;
};

TEST_F(DiagnosticsTest, RefusedUnitIsNamedWithWhatToDoOnceARun) {
    Add("SYA20117");
    Add("ZNA10234", "Studio A").SetAccessDenied(true);
    StartLogged();
    Cycles(3);
    EXPECT_EQ(Items(), (QStringList{"VGRD-6W (SYA20117)", "RV-TWINE (ZNA10234)"}));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const QString text = dialogs.shown[0].text;
    EXPECT_EQ(dialogs.shown[0].kind, DialogKind::Error);
    for (const char* part : {"RV-TWINE (ZNA10234)", "60-vantrel.rules", "udevadm", "plugdev",
                             "unplug the unit and plug it in again"})
        EXPECT_TRUE(text.contains(part)) << part << " missing from: " << text.toStdString();
    EXPECT_NE(Log().find("device no permission to open RV-TWINE ZNA10234"), std::string::npos) << Log();

    // Access granted: the unit opens and shows its custom name; nothing more is said.
    bench.Find("ZNA10234")->SetAccessDenied(false);
    Cycles(2);
    EXPECT_EQ(Items(), (QStringList{"VGRD-6W (SYA20117)", "RV-TWINE (ZNA10234 / Studio A)"}));
    EXPECT_EQ(dialogs.shown.size(), 1u);
}

TEST_F(DiagnosticsTest, ArrivalsRemovalsAndCommandsAreLogged) {
    Add("ZNA10234", "Studio A");
    StartLogged();
    Cycles(1);
    Add("SYA20117");
    Cycles(2);
    bench.Find("ZNA10234")->Unplug();
    Cycles(2);
    form->MM_Exit1->trigger();
    const std::string log = Log();
    for (const char* line : {"device arrived: RV-TWINE ZNA10234", "device arrived: VGRD-6W SYA20117",
                             "device removed: RV-TWINE ZNA10234", "command menu Exit"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " missing from:\n" << log;
    // Once each: a unit that stays is not logged again at every scan.
    EXPECT_EQ(log.find("arrived: VGRD-6W SYA20117"), log.rfind("arrived: VGRD-6W SYA20117"));
}

TEST_F(DiagnosticsTest, SaveDiagnosticLogCopiesTheLogToTheChosenFile) {
    StartLogged();
    ASSERT_EQ(form->MM_SaveDiagnosticLog->text(), QString::fromUtf8("&Save Diagnostic Log\u2026"));
    log::Write(log::Kind::Command, "marker line");
    const std::filesystem::path target = dir.Path() / "support" / "log.txt";
    std::filesystem::create_directories(target.parent_path());
    dialogs.fileAnswers.push_back(QString::fromStdString(target.string()));
    form->MM_SaveDiagnosticLog->trigger();
    ASSERT_TRUE(std::filesystem::exists(target));
    const std::string copy = Slurp(target);
    EXPECT_NE(copy.find("marker line"), std::string::npos);
    EXPECT_EQ(dialogs.fileRequests.back().title, "Save Diagnostic Log");
    EXPECT_TRUE(dialogs.shown.empty());

    // A folder that does not exist: an error box, and no file appears.
    dialogs.fileAnswers.push_back(QString::fromStdString((dir.Path() / "missing" / "log.txt").string()));
    form->MM_SaveDiagnosticLog->trigger();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith("SAVING THE DIAGNOSTIC LOG FAILED!"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing"));
}

}  // namespace
}  // namespace vantrel::testing_support
