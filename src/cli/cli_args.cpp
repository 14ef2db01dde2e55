#include "cli/cli_args.h"

#include <array>
#include <optional>

namespace vantrel::cli {

namespace {

// Each command once: its name, usage, help and the options it takes.
struct CommandRow {
    Command command;
    const char* name;
    const char* usage;
    const char* help;
    bool json;           // --json
    bool unit_or_all;    // UNIT or --all
    int positionals;     // after UNIT (or --all)
    bool update_options;  // --only-outdated, --verify, --jobs, --report
    bool yes;            // --yes
};

constexpr std::array kCommands{
    CommandRow{Command::List, "list", "list [--json]",
               "Lists every unit: code, model, serial, custom name, bus, firmware and the container's version.\n"
               "Units the system will not let this user open are listed with what to do.",
               true, false, 0, false, false},
    CommandRow{Command::Show, "show", "show UNIT [--json]",
               "Shows one unit's status: firmware against the container's, custom name, inputs in words.", true,
               false, 1, false, false},
    CommandRow{Command::Backup, "backup", "backup UNIT|--all DIR",
               "Saves each unit's settings (SERIAL.kds) and a multiviewer's layouts (SERIAL.mvl) in DIR,\n"
               "with index.json naming what was saved from which unit.",
               false, true, 1, false, false},
    CommandRow{Command::Restore, "restore", "restore UNIT FILE [--yes]",
               "Loads a settings (.kds) or layouts (.mvl) file into the unit; a file that does not fit it\n"
               "is refused and nothing is written. --yes loads a layouts file saved from a multiviewer\n"
               "with another window count.",
               false, false, 2, false, true},
    CommandRow{Command::Update, "update", "update UNIT|--all [--only-outdated] [--verify] [--jobs N] [--report FILE] [--yes]",
               "Writes the container's firmware. Each unit's settings (and layouts) are saved first to the\n"
               "backups folder. A downgrade (a unit on a newer version than the container's) is written only\n"
               "with --yes, and so is a single UNIT already on the container's version; --all writes the\n"
               "current units too unless --only-outdated skips them. --verify reads the flash back.\n"
               "--jobs N (1 to 16) updates N units at once; --report FILE writes a JSON report.",
               false, true, 0, true, true},
    CommandRow{Command::Name, "name", "name UNIT TEXT",
               "Sets the unit's custom name: at most 16 characters, each from U+0020 to U+00FF.", false, false, 2,
               false, false},
};

// The options that only switch something on: which field of the request, and which commands take them.
struct Switch {
    const char* name;
    bool Request::*flag;
    bool CommandRow::*taken;
};

constexpr Switch kSwitches[] = {
    {"--json", &Request::json, &CommandRow::json},
    {"--all", &Request::all, &CommandRow::unit_or_all},
    {"--yes", &Request::yes, &CommandRow::yes},
    {"--only-outdated", &Request::only_outdated, &CommandRow::update_options},
    {"--verify", &Request::verify, &CommandRow::update_options},
};

const Switch* SwitchNamed(const QString& name) {
    for (const Switch& s : kSwitches)
        if (name == QLatin1String(s.name)) return &s;
    return nullptr;
}

const CommandRow* RowOf(Command command) {
    for (const CommandRow& row : kCommands)
        if (row.command == command) return &row;
    return nullptr;
}

const CommandRow* RowNamed(const QString& name) {
    for (const CommandRow& row : kCommands)
        if (name == QLatin1String(row.name)) return &row;
    return nullptr;
}

QString ProgramHelp() {
    QString text = "vantrel-cli: list, back up, restore and update units from a terminal or a script.\n\n" +
                   UsageLine(Command::None) + "\n\nCommands:\n";
    for (const CommandRow& row : kCommands) text += QString("  %1\n").arg(QLatin1String(row.usage));
    text += "\nOptions:\n"
            "  --demo       the emulated demo units instead of attached ones\n"
            "  --help       this help; COMMAND --help: the command's\n"
            "  --version    the version\n\n"
            "UNIT is a serial, a custom name or the start of a serial naming exactly one unit.\n"
            "Exit status: 0 all succeeded, 1 a unit failed, 2 a bad command line.\n";
    return text;
}

QString CommandHelp(const CommandRow& row) {
    return "usage: vantrel-cli [--demo] " + QLatin1String(row.usage) + "\n\n" + QLatin1String(row.help) + "\n";
}

ParseResult Error(const QString& what, Command command) {
    ParseResult r;
    r.action = ParseResult::Action::Error;
    r.text = "vantrel-cli: " + what + "\n" + UsageLine(command) + "\n";
    return r;
}

}  // namespace

QString UsageLine(Command command) {
    const CommandRow* row = RowOf(command);
    return "usage: vantrel-cli [--demo] " + (row ? QLatin1String(row->usage) : QLatin1String("COMMAND [ARGUMENTS]")) +
           " (--help for more)";
}

ParseResult ParseArguments(const QStringList& arguments) {
    ParseResult result;
    Request& r = result.request;
    const CommandRow* row = nullptr;
    QStringList positionals;
    bool help = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        const Command current = row ? row->command : Command::None;
        auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size()) return std::nullopt;
            return arguments[++i];
        };
        if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--version" && !row) {
            result.action = ParseResult::Action::Version;
            return result;
        } else if (a == "--demo") {
            r.demo = true;
        } else if (const Switch* on = SwitchNamed(a); on && row && row->*(on->taken)) {
            r.*(on->flag) = true;
        } else if (a == "--jobs" && row && row->update_options) {
            const std::optional<QString> v = value();
            bool ok = false;
            const int jobs = v ? v->toInt(&ok) : 0;
            if (!ok || jobs < 1 || jobs > kMaxJobs)
                return Error(QString("--jobs takes a number from 1 to %1").arg(kMaxJobs), current);
            r.jobs = jobs;
        } else if (a == "--report" && row && row->update_options) {
            const std::optional<QString> v = value();
            if (!v || v->isEmpty()) return Error("--report takes a file name", current);
            r.report = *v;
        } else if (a == "--") {
            positionals << arguments.mid(i + 1);
            break;
        } else if (a.startsWith("--") || (a.startsWith('-') && a.size() > 1)) {
            return Error("unknown option '" + a + "'" + (row ? " for " + QLatin1String(row->name) : QString()),
                         current);
        } else if (!row) {
            if (a == "help") {
                help = true;
                if (i + 1 < arguments.size()) {
                    row = RowNamed(arguments[i + 1]);
                    if (!row) return Error("unknown command '" + arguments[i + 1] + "'", Command::None);
                    ++i;
                }
                continue;
            }
            row = RowNamed(a);
            if (!row) return Error("unknown command '" + a + "'", Command::None);
        } else {
            positionals << a;
        }
    }
    if (help) {
        result.action = ParseResult::Action::Help;
        result.text = row ? CommandHelp(*row) : ProgramHelp();
        return result;
    }
    if (!row) return Error("no command given", Command::None);
    r.command = row->command;
    int wanted = row->positionals;
    if (row->unit_or_all || row->command == Command::Show) {
        if (!r.all) {
            if (positionals.isEmpty()) return Error("which unit? give UNIT" + QString(row->unit_or_all ? " or --all" : ""), r.command);
            r.unit = positionals.takeFirst();
        }
        if (row->command == Command::Show) wanted = 0;
    } else if (wanted > 0) {
        if (positionals.isEmpty()) return Error("which unit? give UNIT", r.command);
        r.unit = positionals.takeFirst();
        --wanted;
    }
    if (positionals.size() != wanted) {
        return Error(positionals.size() < wanted ? QString("an argument is missing")
                                                 : "too many arguments: '" + positionals.join(' ') + "'",
                     r.command);
    }
    if (wanted == 1) {
        if (row->command == Command::Name)
            r.text = positionals[0];
        else
            r.path = positionals[0];
    }
    if (r.unit.isEmpty() && !r.all && row->command != Command::List) return Error("UNIT is empty", r.command);
    if (wanted == 1 && row->command != Command::Name && r.path.isEmpty())
        return Error(row->command == Command::Backup ? "DIR is empty" : "FILE is empty", r.command);
    return result;
}

}  // namespace vantrel::cli
