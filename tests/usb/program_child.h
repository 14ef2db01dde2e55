// The program itself as a child process on the emulated USB bus: a copy of it beside our driver
// library in a fresh folder, offscreen, its state and settings kept in that folder. The child inherits
// the bus's environment (UMOCKDEV_DIR and the umockdev preload), so it sees the emulated chips. Its
// runtime folder is that folder too, so that two such children (or a running program) do not meet.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace vantrel::usbtest {

class ProgramChild {
  public:
    ProgramChild(const std::string& program, const std::string& library) {
        namespace fs = std::filesystem;
        dir_ = fs::temp_directory_path() / ("vantrel-usb-program-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::copy_file(program, dir_ / "vantrel");
        fs::copy_file(library, dir_ / "libftd2xx.so");
        // This process's environment (the bus's included) with the child's own settings over it.
        // Its runtime folder is its own too: the program runs once per runtime folder (its lock is there).
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::replace);
        const std::vector<std::string> own = {"QT_QPA_PLATFORM=offscreen", "XDG_STATE_HOME=" + dir_.string(),
                                              "XDG_DATA_HOME=" + dir_.string(), "XDG_CONFIG_HOME=" + dir_.string(),
                                              "XDG_RUNTIME_DIR=" + dir_.string()};
        std::vector<std::string> env(own);
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (const std::string& o : own) replaced |= entry.compare(0, o.find('=') + 1, o, 0, o.find('=') + 1) == 0;
            if (!replaced) env.push_back(entry);
        }
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string path = (dir_ / "vantrel").string();
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        if (posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0) pid_ = 0;
    }
    ~ProgramChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    ProgramChild(const ProgramChild&) = delete;
    ProgramChild& operator=(const ProgramChild&) = delete;

    bool Started() const { return pid_ > 0; }
    // Whether the program is still running.
    bool Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

  private:
    std::filesystem::path dir_;
    pid_t pid_ = 0;
};

}  // namespace vantrel::usbtest
