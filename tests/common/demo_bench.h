// The demo bench for tests that change it: its bench file and the files the file names, copied into a
// scratch folder.
#pragma once

#include <filesystem>
#include <string>

namespace vantrel::test_common {

// Copies the demo bench file `bench` (in the demo folder) and the flash contents it names into `dir`;
// returns the copy of the bench file.
inline std::filesystem::path CopyDemoBench(const std::filesystem::path& bench, const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    fs::copy_file(bench, dir / bench.filename(), fs::copy_options::overwrite_existing);
    // The flash files the bench file names: the multiviewers' layout areas.
    for (const fs::directory_entry& e : fs::directory_iterator(bench.parent_path())) {
        const std::string name = e.path().filename().string();
        if (name.starts_with("layouts-") && name.ends_with(".bin"))
            fs::copy_file(e.path(), dir / name, fs::copy_options::overwrite_existing);
    }
    return dir / bench.filename();
}

}  // namespace vantrel::test_common
