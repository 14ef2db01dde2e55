#include "platform/program_directory.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <climits>
#endif

namespace vantrel::platform {

std::string RealDirectoryOf(const std::string& path) {
    std::error_code ec;
    std::filesystem::path real = std::filesystem::canonical(path, ec);
    if (ec) return {};
    std::string p = real.string();
    return p.substr(0, p.find_last_of("\\/") + 1);
}

std::string ProgramDirectory() {
#ifdef _WIN32
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path, n);
    return p.substr(0, p.find_last_of("\\/") + 1);
#else
    // The kernel gives the program file's own path, links resolved; canonical() resolves what is left
    // (a program started through a path of linked directories).
    char path[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return "./";
    std::string p(path, static_cast<size_t>(n));
    if (std::string dir = RealDirectoryOf(p); !dir.empty()) return dir;
    // The program file was replaced while running (" (deleted)"): its directory is still the one named.
    return p.substr(0, p.find_last_of('/') + 1);
#endif
}

std::filesystem::path UserDirectory(UserFolder folder) {
    const char* variable = folder == UserFolder::Data ? "XDG_DATA_HOME" : "XDG_STATE_HOME";
    const char* fallback = folder == UserFolder::Data ? ".local/share" : ".local/state";
    std::filesystem::path base;
    if (const char* v = std::getenv(variable); v && *v == '/') {
        base = v;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && *home ? home : "/tmp") / fallback;
    }
    return base / "Kalvorine Design" / "Vantrel";
}

std::string DemoDirectory(const std::string& program_dir, const std::string& library) {
    for (const std::string& dir : {program_dir + "demo/", program_dir}) {
        if (std::filesystem::exists(dir + kBenchFileName) && std::filesystem::exists(dir + library)) return dir;
    }
    return {};
}

void KeepDemoStateWithUser() {
    const std::string state = (UserDirectory(UserFolder::Data) / "demo-state").string();
#ifdef _WIN32
    if (!std::getenv("VANTREL_BENCH_STATE")) _putenv_s("VANTREL_BENCH_STATE", state.c_str());
#else
    setenv("VANTREL_BENCH_STATE", state.c_str(), 0);
#endif
}

std::string FirmwareDirectory(const std::string& program_dir) {
    if (std::filesystem::exists(program_dir + kContainerName)) return program_dir;
    const std::filesystem::path data = UserDirectory(UserFolder::Data);
    if (std::filesystem::exists(data / kContainerName)) return data.string() + "/";
    return program_dir;
}

}  // namespace vantrel::platform
