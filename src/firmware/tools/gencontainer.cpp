// vantrel-gencontainer: builds the firmware container "QDX.DAT" and its include file "QDX_DAT.INC" from
// the build outputs, for build pipelines (the program's "&Generate INC+DAT" runs the same generator).
//
//   vantrel-gencontainer [--quiet] SETTINGS
//
// SETTINGS is a factory settings file (build outputs, ROMs folder, include file, output folders; see
// the README). Each image's code and each ROM name is printed as it is added unless --quiet is given;
// errors go to standard error. Exit code 0 when every file was written, 1 when the run failed (no file
// is replaced then), 2 for a bad command line or settings file.
#include <cstdio>
#include <string>
#include <string_view>

#include "firmware/container_generator.h"
#include "firmware/factory_settings.h"

namespace {

void Usage() { std::fprintf(stderr, "usage: vantrel-gencontainer [--quiet] SETTINGS\n"); }

class PrintedProgress : public vantrel::GeneratorProgress {
  public:
    void StatusBarInit(float, float, bool) override {}
    void StatusBarInc(float, bool) override {}
    void StatusBarOff(bool) override {}
    void StatusMessage(const std::string& text, bool) override {
        if (!text.empty()) std::printf("%s\n", text.c_str());
    }
};

class PrintedMessages : public vantrel::MessageSink {
  public:
    void Error(const std::string& text) override { std::fprintf(stderr, "vantrel-gencontainer: %s\n", text.c_str()); }
};

}  // namespace

int main(int argc, char** argv) {
    bool quiet = false;
    std::string settings;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        } else if (!arg.empty() && arg[0] != '-' && settings.empty()) {
            settings = arg;
        } else {
            Usage();
            return 2;
        }
    }
    if (settings.empty()) {
        Usage();
        return 2;
    }
    const vantrel::FactorySettingsResult read = vantrel::ReadFactorySettingsFile(settings);
    if (!read.paths) {
        std::fprintf(stderr, "vantrel-gencontainer: %s\n", read.error.c_str());
        return 2;
    }
    PrintedProgress printed;
    vantrel::SilentProgress silent;
    PrintedMessages messages;
    const bool ok = vantrel::CREATE_QDX_DAT(*read.paths, quiet ? static_cast<vantrel::GeneratorProgress&>(silent)
                                                                : static_cast<vantrel::GeneratorProgress&>(printed),
                                            messages);
    std::fflush(stdout);
    return ok ? 0 : 1;
}
