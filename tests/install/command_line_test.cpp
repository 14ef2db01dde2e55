// The program's command line: what each form of the options asks for.
#include <gtest/gtest.h>

#include "app/command_line.h"

namespace vantrel {
namespace {

using Action = CommandLineResult::Action;

TEST(CommandLine, EachFormGivesItsAction) {
    struct Case {
        QStringList args;
        Action action;
        bool demo;
    } cases[] = {
        {{}, Action::Run, false},
        {{"--demo"}, Action::Run, true},
        {{"-demo"}, Action::Run, true},
        {{"--version"}, Action::Version, false},
        {{"-v"}, Action::Version, false},
        {{"--help"}, Action::Help, false},
        {{"-h"}, Action::Help, false},
        {{"--demo", "--help"}, Action::Help, false},
        // The toolkit's own options pass (it reads them itself), with their values.
        {{"-platform", "offscreen", "--demo"}, Action::Run, true},
        {{"-style", "fusion"}, Action::Run, false},
        {{"--reverse"}, Action::Run, false},
        {{"--demmo"}, Action::Error, false},
        {{"--demo=yes"}, Action::Error, false},
        {{"settings.kds"}, Action::Error, false},
        {{"-platform"}, Action::Error, false},  // its value missing
    };
    for (const Case& c : cases) {
        const CommandLineResult r = ParseCommandLine(QStringList{"/usr/lib/vantrel/vantrel"} + c.args);
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(r.action, c.action) << what << ": " << r.text.toStdString();
        EXPECT_EQ(r.options.demo, c.demo) << what;
        if (c.action == Action::Error) {
            EXPECT_TRUE(r.text.contains("vantrel --help")) << r.text.toStdString();
        }
    }
}

TEST(CommandLine, HelpListsOurOptionsOnly) {
    const QString help = ParseCommandLine({"/usr/lib/vantrel/vantrel", "--help"}).text;
    EXPECT_TRUE(help.startsWith("Usage: vantrel [options]\n")) << help.toStdString();
    for (const char* shown : {"-h, --help", "-v, --version", "--demo"})
        EXPECT_TRUE(help.contains(shown)) << shown;
    for (const char* hidden : {"platform", "style", "reverse"}) EXPECT_FALSE(help.contains(hidden)) << hidden;
}

TEST(CommandLine, VersionIsTheProjectVersion) {
    EXPECT_EQ(ParseCommandLine({"vantrel", "--version"}).text, QString("Vantrel ") + VANTREL_PROJECT_VERSION);
}

}  // namespace
}  // namespace vantrel
