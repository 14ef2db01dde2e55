// The command line of vantrel-cli: which command, on which units, with which options. Pure: arguments
// in, a request (or a help text, or what is wrong) out; nothing is opened here.
#pragma once

#include <QString>
#include <QStringList>

namespace vantrel::cli {

enum class Command { None, List, Show, Backup, Restore, Update, Name };

struct Request {
    Command command = Command::None;
    bool demo = false;
    bool json = false;
    QString unit;   // the UNIT argument (empty with --all)
    bool all = false;
    QString path;   // backup: the folder; restore: the file
    QString text;   // name: the new custom name
    bool only_outdated = false;
    bool verify = false;
    int jobs = 1;
    QString report;  // update: the JSON report's path ("" for none)
    bool yes = false;
};

struct ParseResult {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    QString text;  // Help: the help; Error: what is wrong and the usage line
    Request request;
};

inline constexpr int kMaxJobs = 16;

// `arguments` without the program's own name.
ParseResult ParseArguments(const QStringList& arguments);

// The usage line of one command, or of the program for Command::None.
QString UsageLine(Command command);

}  // namespace vantrel::cli
