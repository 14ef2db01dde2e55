// The installed program: `cmake --install` of this build tree into a scratch folder (DESTDIR), then the
// installed files and the installed programs themselves (the window and, when the tree builds it, the
// command-line program), started through their links in the PATH folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "../common/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using vantrel::test_common::PerProgramPath;
using vantrel::test_common::ScopedTempDir;

struct Outcome {
    int exit_code = -1;
    QStringList out;
    QString err;
};

Outcome Start(const QString& program, const QStringList& args, const QProcessEnvironment& env, int timeout_ms) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Outcome r;
    if (!p.waitForFinished(timeout_ms)) {
        p.kill();
        p.waitForFinished();
        r.err = "did not finish";
        return r;
    }
    r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    r.err += QString::fromUtf8(p.readAllStandardError());
    return r;
}

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class InstallTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        scratch_ = new ScopedTempDir(PerProgramPath("vantrel-install"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DESTDIR", Root().c_str());
        const Outcome r = Start(VANTREL_CMAKE, {"--install", VANTREL_BUILD_DIR, "--prefix", "/usr"}, env, 120000);
        install_ok_ = r.exit_code == 0;
        install_log_ = r.out.join('\n') + r.err;
    }
    static void TearDownTestSuite() {
        delete scratch_;
        scratch_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(install_ok_) << install_log_.toStdString(); }

    static fs::path Root() { return scratch_->Path() / "root"; }
    static fs::path Usr() { return Root() / "usr"; }
    static QString Program() { return QString::fromStdString((Usr() / "bin" / "vantrel").string()); }
    static QString CliProgram() { return QString::fromStdString((Usr() / "bin" / "vantrel-cli").string()); }

    // The installed program's environment: its own home, data, state and runtime folders, no display.
    QProcessEnvironment Environment() {
        const fs::path home = user_.Path();
        fs::create_directories(home / "runtime");
        fs::permissions(home / "runtime", fs::perms::owner_all);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.c_str());
        env.insert("XDG_DATA_HOME", (home / "data").c_str());
        env.insert("XDG_STATE_HOME", (home / "state").c_str());
        env.insert("XDG_RUNTIME_DIR", (home / "runtime").c_str());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("VANTREL_BENCH");
        env.remove("VANTREL_BENCH_STATE");
        return env;
    }
    // The same with no display of any kind.
    QProcessEnvironment EnvironmentWithoutDisplay() {
        QProcessEnvironment env = Environment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(name);
        return env;
    }
    fs::path AppFolder(const char* kind) { return user_.Path() / kind / "Kalvorine Design" / "Vantrel"; }

    ScopedTempDir user_{vantrel::test_common::PerTestPath("vantrel-user")};
    static inline ScopedTempDir* scratch_ = nullptr;
    static inline bool install_ok_ = false;
    static inline QString install_log_;
};

TEST_F(InstallTest, EveryFileLandsInItsPlace) {
    const char* files[] = {
        "lib/vantrel/vantrel",
#ifdef VANTREL_HAS_CLI
        "lib/vantrel/vantrel-cli",
#endif
        "lib/vantrel/demo/libftd2xx.so",
        "lib/vantrel/demo/devices.bench",
        "lib/vantrel/demo/QDX.DAT",
        "lib/vantrel/demo/layouts-4.bin",
        "lib/vantrel/demo/layouts-6.bin",
        "lib/vantrel/demo/layouts-9.bin",
        "lib/vantrel/demo/layouts-16.bin",
        "lib/udev/rules.d/60-vantrel.rules",
        "share/applications/design.kalvorine.vantrel.desktop",
        "share/icons/hicolor/scalable/apps/design.kalvorine.vantrel.svg",
        "share/metainfo/design.kalvorine.vantrel.metainfo.xml",
        "share/doc/vantrel/README.md",
        "share/doc/vantrel/61-vantrel-factory.rules",
#ifdef VANTREL_HAS_FTDI_BRIDGE
        "lib/vantrel/libftd2xx.so",
#endif
    };
    for (const char* f : files) EXPECT_TRUE(fs::is_regular_file(Usr() / f)) << f;
    // The factory rule is not active where udev reads rules.
    EXPECT_FALSE(fs::exists(Usr() / "lib/udev/rules.d/61-vantrel-factory.rules"));
    // The programs on the PATH are relative links, so the tree can be moved (a package, DESTDIR).
    const char* programs[] = {
        "vantrel",
#ifdef VANTREL_HAS_CLI
        "vantrel-cli",
#endif
    };
    for (const char* program : programs) {
        const fs::path link = Usr() / "bin" / program;
        ASSERT_TRUE(fs::is_symlink(link)) << link;
        EXPECT_EQ(fs::read_symlink(link), fs::path("../lib/vantrel") / program);
        EXPECT_NE(fs::status(Usr() / "lib/vantrel" / program).permissions() & fs::perms::others_exec, fs::perms::none)
            << program;
    }
}

TEST_F(InstallTest, VersionAndHelpNeedNoDisplayNorDevice) {
    const QProcessEnvironment env = EnvironmentWithoutDisplay();
    const Outcome version = Start(Program(), {"--version"}, env, 20000);
    EXPECT_EQ(version.exit_code, 0) << version.err.toStdString();
    EXPECT_EQ(version.out, QStringList{QString("Vantrel ") + VANTREL_PROJECT_VERSION});
    const Outcome help = Start(Program(), {"--help"}, env, 20000);
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(help.out.join('\n').contains("--demo"));
    const Outcome wrong = Start(Program(), {"--no-such-option"}, env, 20000);
    EXPECT_EQ(wrong.exit_code, 2);
    EXPECT_TRUE(wrong.err.contains("no-such-option")) << wrong.err.toStdString();
}

// The installed program through the link on the PATH, with --demo: the demo units from the demo folder,
// their state in the user's data folder, the log in the user's state folder.
TEST_F(InstallTest, DemoShowsTheDemoUnitsAndKeepsStateWithTheUser) {
    QProcessEnvironment env = Environment();
    env.insert("VANTREL_SELFTEST_CYCLES", "2");
    env.insert("VANTREL_SELFTEST_TIMEOUT_MS", "60000");
    const Outcome r = Start(Program(), {"--demo"}, env, 90000);
    ASSERT_EQ(r.exit_code, 0) << r.out.join('\n').toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("GROUP Available Devices = 8 ")) << r.out.join('\n').toStdString();
    for (const char* unit : {"DEVICE 0* RV-TWINE (ZNA10234 / Studio A)", "DEVICE 1 VGRD-6W (SYA20117 / Gallery Wall)"})
        EXPECT_TRUE(r.out.contains(unit)) << unit << "\n" << r.out.join('\n').toStdString();
    EXPECT_TRUE(fs::is_directory(AppFolder("data") / "demo-state" / "ZNA10234"));
    EXPECT_FALSE(fs::exists(Usr() / "lib/vantrel/demo/state"));
    const std::string log = Slurp(AppFolder("state") / "vantrel.log");
    EXPECT_NE(log.find("program Vantrel " VANTREL_PROJECT_VERSION " started on the demo bench"), std::string::npos) << log;
    EXPECT_NE(log.find("device arrived: RV-TWINE ZNA10234"), std::string::npos) << log;
    EXPECT_EQ(log.find(user_.Path().string()), std::string::npos) << "the log names the home folder:\n" << log;
}

#ifdef VANTREL_HAS_CLI
// The command-line program through its link on the PATH, with no display at all (it needs none): its
// version, a wrong command line, and --demo, which finds the demo folder beside the program the link
// leads to and keeps the units' state with the user, so that a name set by one run is read by the next.
// Results alone go to standard output: the JSON list parses as it is.
TEST_F(InstallTest, CommandLineProgramWorksOnTheDemoUnitsWithoutDisplay) {
    const QProcessEnvironment env = EnvironmentWithoutDisplay();
    const Outcome version = Start(CliProgram(), {"--version"}, env, 20000);
    EXPECT_EQ(version.exit_code, 0) << version.err.toStdString();
    EXPECT_TRUE(version.out.join('\n').contains(VANTREL_PROJECT_VERSION)) << version.out.join('\n').toStdString();
    const Outcome wrong = Start(CliProgram(), {"--no-such-option"}, env, 20000);
    EXPECT_EQ(wrong.exit_code, 2);
    EXPECT_FALSE(wrong.err.trimmed().isEmpty()) << "no usage line on standard error";

    const Outcome list = Start(CliProgram(), {"--demo", "list", "--json"}, env, 90000);
    ASSERT_EQ(list.exit_code, 0) << list.out.join('\n').toStdString() << list.err.toStdString();
    const QString json = list.out.join('\n');
    QJsonParseError parse;
    QJsonDocument::fromJson(json.toUtf8(), &parse);
    EXPECT_EQ(parse.error, QJsonParseError::NoError) << parse.errorString().toStdString() << ":\n"
                                                     << json.toStdString();
    for (const char* serial : {"ZNA10234", "SYA20117"})
        EXPECT_TRUE(json.contains(serial)) << serial << "\n" << json.toStdString();

    const Outcome name = Start(CliProgram(), {"--demo", "name", "ZNA10234", "Rack 3 Left"}, env, 90000);
    ASSERT_EQ(name.exit_code, 0) << name.out.join('\n').toStdString() << name.err.toStdString();
    const Outcome show = Start(CliProgram(), {"--demo", "show", "ZNA10234"}, env, 90000);
    ASSERT_EQ(show.exit_code, 0) << show.out.join('\n').toStdString() << show.err.toStdString();
    EXPECT_TRUE(show.out.join('\n').contains("Rack 3 Left")) << show.out.join('\n').toStdString();
    EXPECT_TRUE(fs::is_directory(AppFolder("data") / "demo-state" / "ZNA10234"));
    EXPECT_FALSE(fs::exists(Usr() / "lib/vantrel/demo/state"));
}
#endif

#ifdef VANTREL_HAS_FTDI_BRIDGE
// Without --demo the program loads the hardware driver library beside it; with no unit attached (or
// no USB at all) it lists none.
TEST_F(InstallTest, WithoutHardwareNoUnitIsListed) {
    QProcessEnvironment env = Environment();
    env.insert("VANTREL_SELFTEST_CYCLES", "2");
    const Outcome r = Start(Program(), {}, env, 90000);
    ASSERT_EQ(r.exit_code, 0) << r.out.join('\n').toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("GROUP Available Devices = 0 ")) << r.out.join('\n').toStdString();
    EXPECT_TRUE(r.out.contains("DEVICE 0* None"));
}
#endif

TEST_F(InstallTest, DesktopEntryAndMetainfoValidate) {
    struct Tool {
        const char* program;
        QStringList args;
    } tools[] = {
        {"desktop-file-validate", {"share/applications/design.kalvorine.vantrel.desktop"}},
        {"appstreamcli", {"validate", "--no-net", "--pedantic", "share/metainfo/design.kalvorine.vantrel.metainfo.xml"}},
    };
    for (Tool& t : tools) {
        const QString path = QStandardPaths::findExecutable(t.program);
        if (path.isEmpty()) {
            ADD_FAILURE() << t.program << " is not installed (scripts/setup.sh installs it)";
            continue;
        }
        QStringList args = t.args;
        args.last() = QString::fromStdString((Usr() / args.last().toStdString()).string());
        const Outcome r = Start(path, args, QProcessEnvironment::systemEnvironment(), 60000);
        EXPECT_EQ(r.exit_code, 0) << t.program << ":\n" << r.out.join('\n').toStdString() << r.err.toStdString();
        EXPECT_FALSE(r.out.join('\n').contains("warning", Qt::CaseInsensitive)) << r.out.join('\n').toStdString();
    }
}

// The device rule: both products of the vendor, the desk user and plugdev, nothing writable by others.
TEST_F(InstallTest, DeviceRuleGivesTheDeskUserAndPlugdevAccessOnly) {
    const std::string rules = Slurp(Usr() / "lib/udev/rules.d/60-vantrel.rules");
    int matched = 0;
    std::istringstream in(rules);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#' || line.find("idVendor") == std::string::npos) continue;
        ++matched;
        EXPECT_NE(line.find("ATTR{idVendor}==\"2e9b\""), std::string::npos) << line;
        EXPECT_TRUE(std::regex_search(line, std::regex("ATTR\\{idProduct\\}==\"600[01]\""))) << line;
        EXPECT_NE(line.find("TAG+=\"uaccess\""), std::string::npos) << line;
        EXPECT_NE(line.find("GROUP=\"plugdev\""), std::string::npos) << line;
        std::smatch mode;
        ASSERT_TRUE(std::regex_search(line, mode, std::regex("MODE=\"0?([0-7])([0-7])([0-7])\""))) << line;
        EXPECT_EQ(mode[3].str(), "0") << "others get access: " << line;
        EXPECT_EQ(mode[2].str(), "6") << line;
    }
    EXPECT_EQ(matched, 2);
    EXPECT_NE(rules.find("6000"), std::string::npos);
    EXPECT_NE(rules.find("6001"), std::string::npos);
    // The factory rule covers the fresh chips, every line of it commented out.
    const std::string factory = Slurp(Usr() / "share/doc/vantrel/61-vantrel-factory.rules");
    EXPECT_NE(factory.find("#ATTR{idVendor}==\"0403\", ATTR{idProduct}==\"6001\""), std::string::npos);
    EXPECT_NE(factory.find("#ATTR{idVendor}==\"0403\", ATTR{idProduct}==\"6015\""), std::string::npos);
    EXPECT_FALSE(std::regex_search(factory, std::regex("^ATTR", std::regex::multiline)));
}

}  // namespace
