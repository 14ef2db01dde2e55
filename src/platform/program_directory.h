// Where the program and the user's files live: the directory of the running program (the driver
// library, the firmware container and the quick-load settings files are looked for there) and the
// user's folders for the program's data and state.
#pragma once

#include <filesystem>
#include <string>

namespace vantrel::platform {

// Directory of the running program, with a trailing separator ("./" when it cannot be told). It is the
// directory of the program file itself with every symbolic link resolved: a link on the PATH to the
// installed program gives the installed program's directory, not the link's.
std::string ProgramDirectory();

// The directory of `path` (a program file) with links resolved, with a trailing separator; empty when
// the file does not exist.
std::string RealDirectoryOf(const std::string& path);

enum class UserFolder {
    Data,   // $XDG_DATA_HOME (default ~/.local/share) + "/Kalvorine Design/Vantrel"
    State,  // $XDG_STATE_HOME (default ~/.local/state) + "/Kalvorine Design/Vantrel"
};

// The program's folder of that kind for this user (not created). A relative XDG variable is ignored,
// as the base directory rules say.
std::filesystem::path UserDirectory(UserFolder folder);

// The firmware container's file name, and the demo bench's.
inline constexpr const char* kContainerName = "QDX.DAT";
inline constexpr const char* kBenchFileName = "devices.bench";

// The folder of the demo bench beside the program in `program_dir` ("demo/", or the program's own folder
// when that holds a bench file, as the build tree's does), with a trailing separator; empty when there
// is none. `library` is the driver library's file name, which must be there too.
std::string DemoDirectory(const std::string& program_dir, const std::string& library);

// The demo bench keeps its units' state with the user ("demo-state" in the user's data folder), not in
// the installed, read-only demo folder: tells the bench library so, unless VANTREL_BENCH_STATE already
// names a folder.
void KeepDemoStateWithUser();

// Where the firmware container is read from: beside the program, else the user's data folder; when it
// is in neither, the program's directory (the messages then name that place).
std::string FirmwareDirectory(const std::string& program_dir);

}  // namespace vantrel::platform
