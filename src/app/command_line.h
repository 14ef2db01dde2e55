// The program's command line. Every option is one row of the table in command_line.cpp: its names,
// its help line, its value (if it takes one) and what it sets. Options the toolkit handles itself
// (-platform, -style, ...) are rows too, hidden from the help, so that they reach it unchanged.
#pragma once

#include <QString>
#include <QStringList>

namespace vantrel {

// What the options ask of the run.
struct CommandLine {
    // Run on the emulated demo bench in the demo folder beside the program instead of attached units.
    bool demo = false;
};

struct CommandLineResult {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    // Help: the help text; Version: the version line; Error: what is wrong, and the way to the help.
    QString text;
    CommandLine options;
};

// `arguments` as the program received them, the program's own path first. Single-dash long options
// ("-demo", "-platform offscreen") are read as their double-dash forms.
CommandLineResult ParseCommandLine(const QStringList& arguments);

// "Vantrel 3.0.6".
QString VersionLine();

}  // namespace vantrel
