// The real program: build/demo/vantrel beside the bench library, on a bench file of the test's own,
// under the offscreen platform. Its self-test output lists what the window shows.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>

namespace {

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QFile bench(dir.filePath("devices.bench"));
        ASSERT_TRUE(bench.open(QIODevice::WriteOnly));
        bench.write(
            "state = none\n"
            "[device]\nserial = ZNA10234\ncustom_name = Studio A\nfirmware = 1.7\n"
            "[device]\nserial = SYA20117\nfirmware = 1.4\n"
            "[device]\nserial = YRB3A0F2\ncustom_name = Edit Suite 2\n");
        bench.close();
        QDir().mkpath(dir.filePath("runtime"));
        QFile::setPermissions(dir.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // A process of the program with the test's bench and its own lock directory.
    std::unique_ptr<QProcess> Program(int cycles) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("VANTREL_BENCH", dir.filePath("devices.bench"));
        env.insert("VANTREL_SELFTEST_CYCLES", QString::number(cycles));
        env.insert("VANTREL_SELFTEST_TIMEOUT_MS", "60000");
        env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
        env.insert("XDG_STATE_HOME", dir.filePath("state"));  // the diagnostic log stays in the scratch folder
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));  // the remembered choices
        p->setProcessEnvironment(env);
        p->setProgram(VANTREL_PROGRAM);
        return p;
    }
    QStringList Lines(QProcess& p) {
        return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
};

TEST_F(ProgramTest, ListsTheBenchUnitsAndShowsTheSelectedPanel) {
    auto p = Program(3);
    p->start();
    ASSERT_TRUE(p->waitForFinished(90000)) << "the program did not finish its self-test";
    const QStringList lines = Lines(*p);
    EXPECT_EQ(p->exitCode(), 0) << lines.join('\n').toStdString() << p->readAllStandardError().toStdString();
    EXPECT_TRUE(lines.contains("TITLE KALVORINE DESIGN Vantrel Version 3.0.6"));
    EXPECT_TRUE(lines.contains("GROUP Available Devices = 3 "));
    EXPECT_TRUE(lines.contains("DEVICE 0* RV-TWINE (ZNA10234 / Studio A)"));
    EXPECT_TRUE(lines.contains("DEVICE 1 VGRD-6W (SYA20117)"));
    EXPECT_TRUE(lines.contains("DEVICE 2 12G-TWINE (YRB3A0F2 / Edit Suite 2)"));
    EXPECT_TRUE(lines.contains("PANEL TZNA_Panel NAME Studio A FIRMWARE 1.7 COLOUR ff000000 ENABLED 1"))
        << lines.join('\n').toStdString();
}

TEST_F(ProgramTest, SecondStartEndsAtOnceAndACrashedRunDoesNotBlock) {
    auto first = Program(1000000);  // runs until killed
    first->start();
    ASSERT_TRUE(first->waitForStarted());
    const QString lock = dir.filePath("runtime/design.kalvorine.vantrel.lock");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!QFile::exists(lock) && std::chrono::steady_clock::now() < deadline) first->waitForFinished(50);
    ASSERT_TRUE(QFile::exists(lock));

    auto second = Program(2);
    const auto started = std::chrono::steady_clock::now();
    second->start();
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(second->readAllStandardOutput().isEmpty());  // no message, no window
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));

    first->kill();  // a crash: the lock file stays behind
    ASSERT_TRUE(first->waitForFinished(10000));
    EXPECT_TRUE(QFile::exists(lock));
    auto third = Program(2);
    third->start();
    ASSERT_TRUE(third->waitForFinished(90000));
    EXPECT_EQ(third->exitCode(), 0);
    EXPECT_TRUE(Lines(*third).contains("GROUP Available Devices = 3 "));
}

// --factory=FILE, a relative FILE taken from the folder the program is started in: the window comes up
// in the factory configuration; a settings file that is refused stops the program with its message.
TEST_F(ProgramTest, FactorySwitchReadsItsSettingsFileFromTheStartingFolder) {
    QDir().mkpath(dir.filePath("cfg/out"));
    QFile settings(dir.filePath("cfg/factory.conf"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("build = b\nroms = r\ninclude = QDX_DAT.INC\noutput = out\n");
    settings.close();
    QFile broken(dir.filePath("cfg/broken.conf"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("build = b\nroms = r\noutput = out\n");
    broken.close();

    auto p = Program(2);
    p->setWorkingDirectory(dir.filePath("cfg"));
    p->setArguments({"--factory=factory.conf"});
    p->start();
    ASSERT_TRUE(p->waitForFinished(90000));
    const QStringList lines = Lines(*p);
    EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    EXPECT_TRUE(lines.contains("FACTORY " + dir.filePath("cfg/factory.conf"))) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("GROUP Available Devices = 3 "));

    auto refused = Program(2);
    refused->setWorkingDirectory(dir.filePath("cfg"));
    refused->setArguments({"--factory=broken.conf"});
    refused->start();
    ASSERT_TRUE(refused->waitForFinished(30000));
    EXPECT_EQ(refused->exitCode(), 2);
    EXPECT_TRUE(refused->readAllStandardOutput().isEmpty());  // no window came up
    EXPECT_EQ(QString::fromUtf8(refused->readAllStandardError()).trimmed(),
              "FACTORY SETTINGS FILE " + dir.filePath("cfg/broken.conf") + " HAS NO include SETTING!");
}

}  // namespace
