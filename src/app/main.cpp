// Program start: the command line is read (--help, --version, --demo; see app/command_line.h), the
// program's directory becomes the current directory, a second instance ends at once, the diagnostic log
// opens in the user's state folder, and the main window runs the polling loop until it is closed.
//
// The driver library and the firmware container: libftd2xx.so beside the program; QDX.DAT beside the
// program, else in the user's data folder. With --demo both come from the demo folder beside the
// program (or the program's own folder when that holds a bench file, as the build tree's does), and
// the bench keeps its units' state in the user's data folder ("demo-state").
//
// With VANTREL_SELFTEST_CYCLES=n in the environment the program prints its window title, device list
// and shown panel to standard output after n completed polling cycles and closes itself (exit code 0;
// 2 when the cycles do not complete within VANTREL_SELFTEST_TIMEOUT_MS, default 60000), saving a
// picture of the window first when VANTREL_SELFTEST_SCREENSHOT names a file; VANTREL_SELFTEST_SIZE=WxH
// sets the window's size first.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/command_line.h"
#include "app/factory_config.h"
#include "app/main_form.h"
#include "app/single_instance.h"
#include "link/d2xx_binding.h"
#include "platform/log.h"
#include "platform/program_directory.h"

namespace {

using namespace vantrel;

// Closes the log when the program ends by any path (a repeat count still pending is written first).
struct LogSession {
    ~LogSession() {
        log::Write(log::Kind::Program, "ended");
        log::SetSink(nullptr);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const QString launch_dir = QDir::currentPath();  // where relative paths of the command line start
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    // --factory and --factory=FILE (or VANTREL_FACTORY) are taken out first: the option's value is optional.
    const FactoryConfigResult factory = TakeFactoryConfig(arguments, launch_dir);
    const CommandLineResult command = ParseCommandLine(arguments);
    switch (command.action) {
        case CommandLineResult::Action::Help:
        case CommandLineResult::Action::Version:
            std::printf("%s\n", command.text.trimmed().toLocal8Bit().constData());
            return 0;
        case CommandLineResult::Action::Error:
            std::fprintf(stderr, "%s\n", command.text.toLocal8Bit().constData());
            return 2;
        case CommandLineResult::Action::Run:
            break;
    }

    const std::string dir = platform::ProgramDirectory();
    if (!dir.empty() && chdir(dir.c_str()) != 0) std::perror("chdir");

    SingleInstance instance(kInstanceName);
    if (!instance.CheckSingleInstance()) return 0;

    auto log_file = std::make_shared<log::RotatingFile>(log::DefaultLogPath());
    log::SetSink(log_file);
    LogSession log_session;
    log::Write(log::Kind::Program, VersionLine().toStdString() + " started" +
                                       (command.options.demo ? " on the demo bench" : "") + ", Qt " + qVersion());

    MainFormOptions options;
    options.log_file = log_file;
    options.firmware_directory = platform::FirmwareDirectory(dir);
    if (command.options.demo) {
        const std::string demo = platform::DemoDirectory(dir, d2xx::kLibraryFileName);
        if (demo.empty()) {
            const std::string text = "The demo bench is not installed: no " + std::string(platform::kBenchFileName) +
                                     " and " + d2xx::kLibraryFileName + " in " + dir + "demo/.";
            log::Write(log::Kind::Program, text);
            std::fprintf(stderr, "%s\n", text.c_str());
            return 1;
        }
        platform::KeepDemoStateWithUser();
        options.firmware_directory = demo;
        try {
            options.library = d2xx::OpenSharedLibrary(demo + d2xx::kLibraryFileName);
        } catch (const d2xx::LibraryError& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    log::Write(log::Kind::Program, "firmware container looked for in " + options.firmware_directory);

    QApplication app(argc, argv);
    QApplication::setApplicationName("Vantrel");
    QApplication::setOrganizationName("Kalvorine Design");

    bool cycles_ok = false;
    const uint64_t selftest_cycles = qEnvironmentVariableIntValue("VANTREL_SELFTEST_CYCLES", &cycles_ok);
    const bool selftest = cycles_ok && selftest_cycles > 0;

    if (!factory.error.empty()) {
        log::Write(log::Kind::Program, factory.error);
        std::fprintf(stderr, "%s\n", factory.error.c_str());
        if (!selftest) QMessageBox::critical(nullptr, "Vantrel", QString::fromStdString(factory.error));
        return 2;
    }
    options.factory = factory.config;
    // The user's choices ("Verify after program", the window's place) are kept in the user's
    // configuration folder for the program.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (!config.isEmpty() && QDir().mkpath(config)) options.settings_file = config + "/options.ini";

    std::unique_ptr<TMainForm> form;
    try {
        form = std::make_unique<TMainForm>(options);
    } catch (const d2xx::LibraryError& e) {
        log::Write(log::Kind::Driver, e.what());
        std::fprintf(stderr, "%s\n", e.what());
        if (!selftest) QMessageBox::critical(nullptr, "Vantrel", QString::fromLocal8Bit(e.what()));
        return 1;
    }

    int exit_code = 0;
    if (selftest) {
        QObject::connect(form.get(), &TMainForm::CycleCompleted, form.get(), [&](quint64 cycles) {
            if (cycles < selftest_cycles) return;
            for (const QString& line : form->DescribeState()) std::printf("%s\n", line.toUtf8().constData());
            std::fflush(stdout);
            const QString shot = qEnvironmentVariable("VANTREL_SELFTEST_SCREENSHOT");
            if (!shot.isEmpty()) form->grab().save(shot);
            form->close();
        });
        bool timeout_ok = false;
        int timeout_ms = qEnvironmentVariableIntValue("VANTREL_SELFTEST_TIMEOUT_MS", &timeout_ok);
        if (!timeout_ok || timeout_ms <= 0) timeout_ms = 60000;
        QTimer::singleShot(timeout_ms, form.get(), [&] {
            std::printf("SELFTEST TIMEOUT after %llu cycles\n",
                        static_cast<unsigned long long>(form->Cycles()));
            for (const QString& line : form->DescribeState()) std::printf("%s\n", line.toUtf8().constData());
            std::fflush(stdout);
            exit_code = 2;
            form->close();
        });
    }
    if (selftest) {
        const QStringList size = qEnvironmentVariable("VANTREL_SELFTEST_SIZE").split('x');
        if (size.size() == 2) form->resize(size[0].toInt(), size[1].toInt());
    }
    form->show();
    const int rc = app.exec();
    form.reset();
    return exit_code != 0 ? exit_code : rc;
}
