// The factory settings file: what it names, where relative paths start, and every kind of text it
// refuses, with the line the message names.
#include "firmware/factory_settings.h"

#include <gtest/gtest.h>

#include "../common/build_tree.h"
#include "../common/temp_dir.h"

namespace vantrel {
namespace {

TEST(FactorySettings, NamesTheGeneratorsFoldersFromTheFilesOwnFolder) {
    const std::string text =
        "\xEF\xBB\xBF# where the container generator reads and writes\r\n"
        "\r\n"
        "  build = ../fpga-build  \r\n"
        "roms=/srv/roms\n"
        "include =inc/QDX_DAT.INC\r"
        "\t# two build configurations\n"
        "output = out/debug/\n"
        "output = /srv/out/release\n";
    const FactorySettingsResult r = ParseFactorySettings(text, "factory.conf", "/home/dev/cfg");
    ASSERT_TRUE(r.paths) << r.error;
    EXPECT_EQ(r.paths->build_outputs, "/home/dev/fpga-build");
    EXPECT_EQ(r.paths->roms, "/srv/roms");
    EXPECT_EQ(r.paths->include_file, "/home/dev/cfg/inc/QDX_DAT.INC");
    EXPECT_EQ(r.paths->output_folders, (std::vector<std::string>{"/home/dev/cfg/out/debug/", "/srv/out/release"}));
}

TEST(FactorySettings, RefusesWhatDoesNotFitWithFileAndLine) {
    const std::string good = "build = b\nroms = r\ninclude = i.inc\noutput = o\n";
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"build = b\nroms = r\ninclude = i.inc\n", "FACTORY SETTINGS FILE f.conf HAS NO output SETTING!"},
        {"roms = r\ninclude = i.inc\noutput = o\n", "FACTORY SETTINGS FILE f.conf HAS NO build SETTING!"},
        {"build = b\ninclude = i.inc\noutput = o\n", "HAS NO roms SETTING!"},
        {"build = b\nroms = r\noutput = o\n", "HAS NO include SETTING!"},
        {"", "HAS NO build SETTING!"},
        {good + "bulid = x\n", "FACTORY SETTINGS FILE f.conf LINE 5: UNKNOWN SETTING \"bulid\" (build, roms, "
                               "include, output)!"},
        {good + "Output = x\n", "LINE 5: UNKNOWN SETTING \"Output\""},
        {"build b\n", "LINE 1: IS NOT A SETTING (NAME = PATH)!"},
        {"build = \n", "LINE 1: build HAS NO PATH!"},
        {good + "roms = again\n", "LINE 5: roms IS GIVEN A SECOND TIME!"},
        {good + "output = ./o/\n", "LINE 5: OUTPUT FOLDER /cfg/o/ IS LISTED A SECOND TIME!"},
        {"build = b\x01x\n", "LINE 1: HOLDS A CONTROL CHARACTER!"},
        {"build = b\xC3\n", "FACTORY SETTINGS FILE f.conf IS NOT UTF-8 TEXT!"},
        {"build = \xED\xA0\x80\n", "IS NOT UTF-8 TEXT!"},
        {"build = \xC0\xAF\n", "IS NOT UTF-8 TEXT!"},
        {std::string(kFactorySettingsMaxBytes + 1, '#'), "IS LARGER THAN 65536 BYTES!"},
    };
    for (const Case& c : cases) {
        const FactorySettingsResult r = ParseFactorySettings(c.text, "f.conf", "/cfg");
        EXPECT_FALSE(r.paths) << c.text;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error << " should hold " << c.message;
    }
}

TEST(FactorySettings, SixteenOutputFoldersAtMost) {
    std::string text = "build = b\nroms = r\ninclude = i\n";
    for (int i = 0; i < 16; ++i) text += "output = o" + std::to_string(i) + "\n";
    const FactorySettingsResult sixteen = ParseFactorySettings(text, "f", "/cfg");
    ASSERT_TRUE(sixteen.paths) << sixteen.error;
    EXPECT_EQ(sixteen.paths->output_folders.size(), 16u);
    const FactorySettingsResult more = ParseFactorySettings(text + "output = o16\n", "f", "/cfg");
    EXPECT_FALSE(more.paths);
    EXPECT_NE(more.error.find("LINE 20: MORE THAN 16 OUTPUT FOLDERS!"), std::string::npos) << more.error;
}

TEST(FactorySettings, FileOnDiskRelativeToItsFolder) {
    test_common::ScopedTempDir dir(test_common::PerTestPath("vantrel-factory"));
    const std::string path = dir.Dir() + "cfg/factory.conf";
    test_common::WriteFileText(path, "build = ../b\nroms = r\ninclude = i.inc\noutput = .\n");
    const FactorySettingsResult r = ReadFactorySettingsFile(path);
    ASSERT_TRUE(r.paths) << r.error;
    EXPECT_EQ(r.paths->build_outputs, (dir.Path() / "b").string());
    EXPECT_EQ(r.paths->output_folders, (std::vector<std::string>{(dir.Path() / "cfg/").string()}));

    const FactorySettingsResult missing = ReadFactorySettingsFile(dir.Dir() + "none.conf");
    EXPECT_FALSE(missing.paths);
    EXPECT_EQ(missing.error, "COULD NOT OPEN FACTORY SETTINGS FILE " + dir.Dir() + "none.conf!");
    const FactorySettingsResult folder = ReadFactorySettingsFile(dir.Dir() + "cfg");
    EXPECT_FALSE(folder.paths);
    EXPECT_NE(folder.error.find("COULD NOT OPEN"), std::string::npos);
}

}  // namespace
}  // namespace vantrel
