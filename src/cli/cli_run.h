// What vantrel-cli does with a request: it scans the units through the link, as the window's polling
// does, and runs the command on them with the same pieces the window uses (the overview's words for a
// unit, the settings and layouts files, the backup before an update, a unit's firmware write). Results go
// to `out`, progress and failures to `err`; the exit code is 0 (all succeeded), 1 (a unit failed, or
// UNIT names none or several).
#pragma once

#include <QString>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/cli_args.h"

namespace vantrel {
class Clock;
namespace d2xx {
class SymbolSource;
}
}  // namespace vantrel

namespace vantrel::cli {

struct Environment {
    std::shared_ptr<d2xx::SymbolSource> library;  // the driver library every link of the run shares
    std::string firmware_directory;               // where QDX.DAT is read
    QString backup_folder;                        // where an update keeps what it replaces
    Clock* clock = nullptr;
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool terminal = false;  // standard error is a terminal: progress as a bar redrawn in place
    // Set when the user asks the run to stop (an interrupt or termination signal): a unit being written
    // is finished, never cut off, and no further unit is started. Nothing: the run cannot be stopped.
    const std::atomic<bool>* stop = nullptr;
};

int Run(const Request& request, Environment& env);

}  // namespace vantrel::cli
