// The command line of vantrel-cli: any arguments (the input cut at its NUL bytes) either make a request
// that keeps the command's rules (a command, its UNIT or --all, a folder or file that is not empty, a
// job count in range) or are refused with what is wrong and the usage line; help and version are texts.
#include <QString>
#include <QStringList>

#include "cli/cli_args.h"
#include "fuzz_check.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QStringList args;
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            if (i > start || i < size)
                args << QString::fromUtf8(reinterpret_cast<const char*>(data + start), qsizetype(i - start));
            start = i + 1;
        }
    }
    const cli::ParseResult r = cli::ParseArguments(args);
    switch (r.action) {
        case cli::ParseResult::Action::Error:
            FUZZ_CHECK(r.text.startsWith("vantrel-cli: ") && r.text.contains("usage: vantrel-cli"));
            break;
        case cli::ParseResult::Action::Help:
            FUZZ_CHECK(r.text.contains("usage: vantrel-cli"));
            break;
        case cli::ParseResult::Action::Version:
            FUZZ_CHECK(args.contains("--version"));
            break;
        case cli::ParseResult::Action::Run: {
            const cli::Request& q = r.request;
            FUZZ_CHECK(q.command != cli::Command::None);
            FUZZ_CHECK(q.jobs >= 1 && q.jobs <= cli::kMaxJobs);
            if (q.command != cli::Command::List) FUZZ_CHECK(q.all != !q.unit.isEmpty());
            if (q.command == cli::Command::Backup || q.command == cli::Command::Restore) FUZZ_CHECK(!q.path.isEmpty());
            if (q.all) FUZZ_CHECK(q.command == cli::Command::Backup || q.command == cli::Command::Update);
            break;
        }
    }
    return 0;
}
