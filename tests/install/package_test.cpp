// The Debian package this build tree makes (cpack -G DEB): its name, control fields and file list.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include "../common/temp_dir.h"

namespace {

QString Output(const QString& program, const QStringList& args, int* exit_code = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
    }
    if (exit_code) *exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

class PackageTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new vantrel::test_common::ScopedTempDir(vantrel::test_common::PerProgramPath("vantrel-package"));
        int rc = -1;
        log_ = Output(VANTREL_CPACK, {"-G", "DEB", "--config", VANTREL_BUILD_DIR "/CPackConfig.cmake", "-B",
                                      QString::fromStdString(dir_->Path().string())},
                      &rc);
        deb_ = QString::fromStdString((dir_->Path() / ("vantrel_" VANTREL_PROJECT_VERSION "_amd64.deb")).string());
        ok_ = rc == 0 && QFile::exists(deb_);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(ok_) << "cpack failed or made no " << deb_.toStdString() << ":\n" << log_.toStdString();
    }
    static QString Field(const char* name) { return Output("dpkg-deb", {"-f", deb_, name}).trimmed(); }

    static inline vantrel::test_common::ScopedTempDir* dir_ = nullptr;
    static inline QString log_, deb_;
    static inline bool ok_ = false;
};

TEST_F(PackageTest, ControlFieldsNameTheRuntimeDependencies) {
    EXPECT_EQ(Field("Package"), "vantrel");
    EXPECT_EQ(Field("Version"), VANTREL_PROJECT_VERSION);
    EXPECT_EQ(Field("Architecture"), "amd64");
    const QString depends = Field("Depends");
    for (const char* dependency : {"libqt6widgets6", "libqt6gui6", "libqt6core6", "libftdi1-2", "qt6-qpa-plugins",
                                   "udev", "libstdc++6"})
        EXPECT_TRUE(depends.contains(dependency)) << dependency << " missing from: " << depends.toStdString();
}

TEST_F(PackageTest, FileListIsTheInstallLayout) {
    const QString list = Output("dpkg-deb", {"-c", deb_});
    const char* entries[] = {
        "./usr/bin/vantrel -> ../lib/vantrel/vantrel",
        "./usr/lib/vantrel/vantrel",
#ifdef VANTREL_HAS_CLI
        "./usr/bin/vantrel-cli -> ../lib/vantrel/vantrel-cli",
        "./usr/lib/vantrel/vantrel-cli",
#endif
        "./usr/lib/vantrel/libftd2xx.so",
        "./usr/lib/vantrel/demo/libftd2xx.so",
        "./usr/lib/vantrel/demo/devices.bench",
        "./usr/lib/vantrel/demo/QDX.DAT",
        "./usr/lib/vantrel/demo/layouts-4.bin",
        "./usr/lib/vantrel/demo/layouts-6.bin",
        "./usr/lib/vantrel/demo/layouts-9.bin",
        "./usr/lib/vantrel/demo/layouts-16.bin",
        "./usr/lib/udev/rules.d/60-vantrel.rules",
        "./usr/share/applications/design.kalvorine.vantrel.desktop",
        "./usr/share/icons/hicolor/scalable/apps/design.kalvorine.vantrel.svg",
        "./usr/share/metainfo/design.kalvorine.vantrel.metainfo.xml",
    };
    for (const char* e : entries) EXPECT_TRUE(list.contains(e)) << e << " missing from:\n" << list.toStdString();
    EXPECT_FALSE(list.contains("rules.d/61-vantrel-factory.rules"));
    // Nothing of the build tree or the tests rides along.
    EXPECT_FALSE(list.contains("test", Qt::CaseInsensitive)) << list.toStdString();
    // Maintainer scripts: the device rule takes effect on install.
    const QString scripts = Output("dpkg-deb", {"-I", deb_});
    EXPECT_TRUE(scripts.contains("postinst")) << scripts.toStdString();
}

// Debian's package checker finds nothing to warn about: a machine-readable copyright file, a
// compressed changelog, a manual page for each program on the PATH that man reads without a message,
// control fields and description lines of the right length, files with the usual owners and modes.
TEST_F(PackageTest, LintianReportsNoErrorOrWarning) {
    const QString lintian = QStandardPaths::findExecutable("lintian");
    if (lintian.isEmpty()) GTEST_SKIP() << "lintian is not installed (scripts/setup.sh installs it)";
    int rc = -1;
    const QString report = Output(lintian, {"--fail-on", "error,warning", "--no-tag-display-limit", deb_}, &rc);
    QStringList problems;
    for (const QString& line : report.split('\n'))
        if (line.startsWith("E: ") || line.startsWith("W: ")) problems << line;
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    EXPECT_EQ(rc, 0) << report.toStdString();
}

TEST_F(PackageTest, CopyrightChangelogAndManualPageAreWhereDebianLooks) {
    const QString list = Output("dpkg-deb", {"-c", deb_});
    const char* entries[] = {
        "./usr/share/doc/vantrel/copyright",
        "./usr/share/doc/vantrel/changelog.gz",
        "./usr/share/man/man1/vantrel.1.gz",
#ifdef VANTREL_HAS_CLI
        "./usr/share/man/man1/vantrel-cli.1.gz",
#endif
    };
    for (const char* e : entries) EXPECT_TRUE(list.contains(e)) << e << " missing from:\n" << list.toStdString();
    // Every line of the long description fits 80 columns.
    const QString description = Output("dpkg-deb", {"-f", deb_, "Description"});
    for (const QString& line : description.split('\n')) EXPECT_LE(line.size(), 80) << line.toStdString();
    EXPECT_GE(description.split('\n', Qt::SkipEmptyParts).size(), 3) << description.toStdString();
}

}  // namespace
