#include "app/command_line.h"

#include <QCommandLineParser>
#include <algorithm>
#include <functional>
#include <vector>

namespace vantrel {

namespace {

struct OptionRow {
    QStringList names;
    const char* help;        // nullptr: hidden from the help (handled by the toolkit)
    const char* value_name;  // nullptr: a switch without a value
    std::function<void(CommandLine&, const QString& value)> apply;  // nullptr: nothing for us to do
};

const std::vector<OptionRow>& Options() {
    static const std::vector<OptionRow> rows = {
        {{"h", "help"}, "Shows this help and ends.", nullptr, nullptr},
        {{"v", "version"}, "Shows the program's version and ends.", nullptr, nullptr},
        {{"demo"},
         "Shows the emulated demo units of the bench in the demo folder beside the program instead of "
         "attached hardware. Their state is kept in the user's data folder.",
         nullptr, [](CommandLine& c, const QString&) { c.demo = true; }},
        // Read before the parser sees the arguments (its value is optional): listed for the help only.
        {{"factory"},
         "Factory configuration: shows the numbering, MCU and container controls. --factory=FILE also "
         "reads the factory settings file FILE (see the README).",
         nullptr, nullptr},
        // The toolkit's own options: it reads and removes them when the window system starts.
        {{"platform"}, nullptr, "name", nullptr},
        {{"platformpluginpath"}, nullptr, "path", nullptr},
        {{"platformtheme"}, nullptr, "name", nullptr},
        {{"plugin"}, nullptr, "name", nullptr},
        {{"style"}, nullptr, "style", nullptr},
        {{"stylesheet"}, nullptr, "file", nullptr},
        {{"session"}, nullptr, "name", nullptr},
        {{"display"}, nullptr, "display", nullptr},
        {{"geometry"}, nullptr, "geometry", nullptr},
        {{"qwindowgeometry"}, nullptr, "geometry", nullptr},
        {{"qwindowicon"}, nullptr, "icon", nullptr},
        {{"qwindowtitle"}, nullptr, "title", nullptr},
        {{"reverse"}, nullptr, nullptr, nullptr},
        {{"widgetcount"}, nullptr, nullptr, nullptr},
        {{"nograb"}, nullptr, nullptr, nullptr},
        {{"dograb"}, nullptr, nullptr, nullptr},
    };
    return rows;
}

QString HelpText(const QString& program) {
    QString text = QString("Usage: %1 [options]\n"
                           "Control panel for Kalvorine Design converters and multiviewers on USB.\n\n"
                           "Options:\n")
                       .arg(program);
    QStringList left;
    for (const OptionRow& row : Options()) {
        if (!row.help) continue;
        QStringList forms;
        for (const QString& n : row.names) forms << (n.size() == 1 ? "-" : "--") + n;
        left << forms.join(", ") + (row.value_name ? QString(" <%1>").arg(row.value_name) : QString());
    }
    qsizetype width = 0;
    for (const QString& l : left) width = std::max(width, l.size());
    qsizetype i = 0;
    for (const OptionRow& row : Options()) {
        if (!row.help) continue;
        text += "  " + left[i++].leftJustified(width + 2) + row.help + "\n";
    }
    return text;
}

}  // namespace

QString VersionLine() { return QString("Vantrel %1").arg(VANTREL_VERSION); }

CommandLineResult ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    std::vector<QCommandLineOption> options;
    for (const OptionRow& row : Options()) {
        QCommandLineOption option(row.names);
        if (row.value_name) option.setValueName(row.value_name);
        if (!row.help) option.setFlags(QCommandLineOption::HiddenFromHelp);
        options.push_back(option);
        parser.addOption(option);
    }
    const QString program = arguments.isEmpty() ? QString("vantrel") : arguments.first().section('/', -1);
    CommandLineResult result;
    if (!parser.parse(arguments.isEmpty() ? QStringList{program} : arguments)) {
        result.action = CommandLineResult::Action::Error;
        result.text = QString("%1: %2\nTry '%1 --help' for the options.").arg(program, parser.errorText());
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.action = CommandLineResult::Action::Error;
        result.text = QString("%1: unexpected argument '%2'\nTry '%1 --help' for the options.")
                          .arg(program, parser.positionalArguments().first());
        return result;
    }
    if (parser.isSet("help")) {
        result.action = CommandLineResult::Action::Help;
        result.text = HelpText(program);
        return result;
    }
    if (parser.isSet("version")) {
        result.action = CommandLineResult::Action::Version;
        result.text = VersionLine();
        return result;
    }
    for (size_t i = 0; i < Options().size(); ++i) {
        const OptionRow& row = Options()[i];
        if (!row.apply || !parser.isSet(options[i])) continue;
        row.apply(result.options, row.value_name ? parser.value(options[i]) : QString());
    }
    return result;
}

}  // namespace vantrel
