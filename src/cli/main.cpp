// vantrel-cli: the units from a terminal or a script (see cli/cli_args.h for the commands). The driver
// library and the firmware container are found as the window finds them: libftd2xx.so beside the
// program, QDX.DAT beside it or in the user's data folder, and with --demo both from the demo folder,
// the bench keeping its units' state with the user. It takes the window's per-user lock, so that one
// program at a time works on the units.
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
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
        // The demo units' state lives with the user, as the window's demo keeps it.
        const auto state = platform::UserDirectory(platform::UserFolder::Data) / "demo-state";
        setenv("VANTREL_BENCH_STATE", state.c_str(), 0);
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
    return cli::Run(request, env);
}
