// The demo bench for tests that change it: its bench file and the files the file names, copied into a
// scratch folder.
#pragma once

#include <filesystem>

namespace vantrel::test_common {

// Copies the demo bench file `bench` (in the demo folder) and the flash contents it names into `dir`;
// returns the copy of the bench file.
inline std::filesystem::path CopyDemoBench(const std::filesystem::path& bench, const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    for (const char* name : {"devices.bench", "layouts-6.bin"})
        fs::copy_file(bench.parent_path() / name, dir / name, fs::copy_options::overwrite_existing);
    return dir / bench.filename();
}

}  // namespace vantrel::test_common
