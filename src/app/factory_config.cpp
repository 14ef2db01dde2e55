#include "app/factory_config.h"

#include <QDir>
#include <QtGlobal>

#include "firmware/factory_settings.h"

namespace vantrel {

namespace {

constexpr const char* kSwitch = "--factory";
constexpr const char* kEnvironment = "VANTREL_FACTORY";

}  // namespace

FactoryConfigResult TakeFactoryConfig(QStringList& arguments, const QString& launch_dir) {
    FactoryConfigResult result;
    std::optional<QString> file;  // from the command line: set (maybe empty) when --factory is given
    bool given = false;
    for (qsizetype i = 1; i < arguments.size();) {
        const QString& arg = arguments[i];
        if (arg == kSwitch) {
            given = true;
            arguments.removeAt(i);
        } else if (arg.startsWith(QString(kSwitch) + "=")) {
            if (file) {
                result.error = "--factory NAMES A SETTINGS FILE TWICE!";
                return result;
            }
            given = true;
            file = arg.mid(static_cast<qsizetype>(std::char_traits<char>::length(kSwitch)) + 1);
            if (file->isEmpty()) {
                result.error = "--factory= NAMES NO SETTINGS FILE!";
                return result;
            }
            arguments.removeAt(i);
        } else {
            ++i;
        }
    }
    if (!given) {
        const QString env = qEnvironmentVariable(kEnvironment);
        if (env.isEmpty() || env == "0") return result;
        given = true;
        if (env != "1") file = env;
    }
    result.config.enabled = given;
    if (!file) return result;
    if (!launch_dir.isEmpty() && QDir::isRelativePath(*file)) *file = QDir(launch_dir).filePath(*file);
    result.config.settings_file = file->toStdString();
    FactorySettingsResult read = ReadFactorySettingsFile(result.config.settings_file);
    if (!read.paths) {
        result.config = {};
        result.error = read.error;
        return result;
    }
    result.config.generator = std::move(read.paths);
    return result;
}

}  // namespace vantrel
