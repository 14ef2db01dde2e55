// vantrel-cli: the units from a terminal or a script (see cli/cli_args.h for the commands). The driver
// library and the firmware container are found as the window finds them: libftd2xx.so beside the
// program, QDX.DAT beside it or in the user's data folder, and with --demo both from the demo folder,
// the bench keeping its units' state with the user. It takes the window's per-user lock, so that one
// program at a time works on the units.
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "app/command_line.h"
#include "app/single_instance.h"
#include "cli/cli_args.h"
#include "cli/cli_run.h"
#include "link/clock.h"
#include "link/d2xx_binding.h"
#include "platform/program_directory.h"

using namespace vantrel;

namespace {

// The first interrupt or termination signal asks the run to stop: the units being written are finished
// (a flash cut off in the middle leaves a unit that does not start) and no further unit starts. The
// handler then gives way, so a second signal ends the program at once.
std::atomic<bool> stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void OnStopSignal(int) {
    stop_requested.store(true);
    constexpr char text[] =
        "\nvantrel-cli: stopping once the units being written are done; no further unit starts "
        "(again to stop at once, which can leave a unit that does not start)\n";
    const ssize_t written = write(STDERR_FILENO, text, sizeof text - 1);
    (void)written;
}

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("Vantrel");
    QCoreApplication::setOrganizationName("Kalvorine Design");

    const cli::ParseResult parsed = cli::ParseArguments(QCoreApplication::arguments().mid(1));
    switch (parsed.action) {
        case cli::ParseResult::Action::Help:
            std::fputs(parsed.text.toUtf8().constData(), stdout);
            return 0;
        case cli::ParseResult::Action::Version:
            std::printf("%s\n", VersionLine().toUtf8().constData());
            return 0;
        case cli::ParseResult::Action::Error:
            std::fputs(parsed.text.toUtf8().constData(), stderr);
            return 2;
        case cli::ParseResult::Action::Run:
            break;
    }
    const cli::Request& request = parsed.request;

    const std::string dir = platform::ProgramDirectory();
    cli::Environment env;
    env.firmware_directory = platform::FirmwareDirectory(dir);
    std::string library = dir + d2xx::kLibraryFileName;
    if (request.demo) {
        const std::string demo = platform::DemoDirectory(dir, d2xx::kLibraryFileName);
        if (demo.empty()) {
            std::fprintf(stderr, "vantrel-cli: the demo bench is not installed: no %s and %s in %sdemo/\n",
                         platform::kBenchFileName, d2xx::kLibraryFileName, dir.c_str());
            return 1;
        }
        platform::KeepDemoStateWithUser();
        env.firmware_directory = demo;
        library = demo + d2xx::kLibraryFileName;
    }

    SingleInstance instance(kInstanceName);
    if (!instance.CheckSingleInstance()) {
        std::fprintf(stderr,
                     "vantrel-cli: Vantrel or another vantrel-cli is running and holds the units; close it "
                     "first (lock %s)\n",
                     QDir::toNativeSeparators(instance.LockPath()).toUtf8().constData());
        return 1;
    }
    try {
        env.library = d2xx::OpenSharedLibrary(library);
    } catch (const d2xx::LibraryError& e) {
        std::fprintf(stderr, "vantrel-cli: %s\n", e.what());
        return 1;
    }
    SystemClock clock;
    env.clock = &clock;
    env.backup_folder = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath("backups");
    env.terminal = isatty(fileno(stderr)) != 0;
    env.stop = &stop_requested;
    CatchStopSignals();
    return cli::Run(request, env);
}
