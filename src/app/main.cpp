// Program start: the program's directory becomes the current directory, a second instance ends at
// once, the main window runs the polling loop until it is closed.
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
#include <memory>

#include "app/main_form.h"
#include "app/single_instance.h"
#include "link/d2xx_binding.h"
#include "platform/program_directory.h"

int main(int argc, char** argv) {
    using namespace vantrel;
    const std::string dir = platform::ProgramDirectory();
    if (!dir.empty() && chdir(dir.c_str()) != 0) std::perror("chdir");

    SingleInstance instance(kInstanceName);
    if (!instance.CheckSingleInstance()) return 0;

    QApplication app(argc, argv);
    QApplication::setApplicationName("Vantrel");
    QApplication::setOrganizationName("Kalvorine Design");

    bool cycles_ok = false;
    const uint64_t selftest_cycles = qEnvironmentVariableIntValue("VANTREL_SELFTEST_CYCLES", &cycles_ok);
    const bool selftest = cycles_ok && selftest_cycles > 0;

    // The user's choices ("Verify after program", the window's place) are kept in the user's
    // configuration folder for the program.
    MainFormOptions options;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (!config.isEmpty() && QDir().mkpath(config)) options.settings_file = config + "/options.ini";

    std::unique_ptr<TMainForm> form;
    try {
        form = std::make_unique<TMainForm>(options);
    } catch (const d2xx::LibraryError& e) {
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
