// The factory configuration: the serial-numbering controls, "Update MCU", "RST" and "&Generate INC+DAT"
// are shown, and the polling worker scans with its test features (fresh bridge chips are numbered).
//
// Switched on by the command line or, for tests and scripts, the environment:
//   --factory          the factory controls, no factory settings file ("&Generate INC+DAT" then says
//                      that it needs one)
//   --factory=FILE     the same, with the factory settings file FILE (firmware/factory_settings.h:
//                      where the container generator reads and writes)
//   VANTREL_FACTORY=1 or VANTREL_FACTORY=FILE in the environment: the same when the command line has
//                      no --factory (0 or empty: off)
// The settings file is read and checked before the window is built: a bad one stops the program with
// its message.
#pragma once

#include <QStringList>
#include <optional>
#include <string>

#include "firmware/container_generator.h"

namespace vantrel {

struct FactoryConfig {
    bool enabled = false;
    std::string settings_file;                         // the file named, empty without one
    std::optional<ContainerGeneratorPaths> generator;  // what it names
};

struct FactoryConfigResult {
    FactoryConfig config;
    std::string error;  // set when the switch or its settings file is refused
};

// Takes every --factory and --factory=FILE out of `arguments` (the program's name first, as
// QCoreApplication::arguments() gives them; the other arguments are left for the rest of the command
// line) and falls back on VANTREL_FACTORY; reads the settings file named. A relative FILE is taken
// from `launch_dir` when given (the folder the program was started in: the program makes its own
// folder the current one before it reads its arguments).
FactoryConfigResult TakeFactoryConfig(QStringList& arguments, const QString& launch_dir = {});

}  // namespace vantrel
