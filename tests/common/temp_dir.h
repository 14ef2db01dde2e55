// Scratch folders of the tests: one per test, removed with everything in it when the test ends, and one
// per test program, removed when the program ends. Both live in the system's temporary folder under a
// name that holds the process id, so parallel test programs never share one.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace vantrel::test_common {

// "<prefix>-<pid>-<suite>-<test>" ("<prefix>-<pid>-x" outside a test) in the temporary folder; the
// slashes of parameterised test names become underscores.
inline std::filesystem::path PerTestPath(const std::string& prefix) {
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = prefix + "-" + std::to_string(::getpid()) + "-" +
                       (t ? std::string(t->test_suite_name()) + "-" + t->name() : std::string("x"));
    for (char& c : name)
        if (c == '/') c = '_';
    return std::filesystem::temp_directory_path() / name;
}

// "<prefix>-<pid>" in the temporary folder: one folder for the whole test program.
inline std::filesystem::path PerProgramPath(const std::string& prefix) {
    return std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()));
}

// A fresh, empty folder at `path` (whatever an earlier run left there is removed first), removed with
// everything in it when the object goes; as a function-local static, when the program ends.
class ScopedTempDir {
  public:
    explicit ScopedTempDir(std::filesystem::path path) : path_(std::move(path)), dir_(path_.string() + "/") {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScopedTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

    // With a trailing separator, as the program directory is given.
    const std::string& Dir() const { return dir_; }
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
    std::string dir_;
};

}  // namespace vantrel::test_common
