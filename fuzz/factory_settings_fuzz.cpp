// The factory settings file: whatever the bytes, the reader accepts or refuses with its own message,
// and an accepted file names every folder, absolute, with one to sixteen distinct output folders. The
// same bytes read from a file are accepted exactly when the text is, read from the file's folder.
#include <algorithm>
#include <string_view>

#include "firmware/factory_settings.h"
#include "fuzz_check.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const FactorySettingsResult r = ParseFactorySettings(text, "f.conf", "/cfg");
    FUZZ_CHECK(r.paths.has_value() == r.error.empty());
    if (r.paths) {
        for (const std::string* p : {&r.paths->build_outputs, &r.paths->roms, &r.paths->include_file})
            FUZZ_CHECK(!p->empty() && p->front() == '/');
        const std::vector<std::string>& out = r.paths->output_folders;
        FUZZ_CHECK(!out.empty() && out.size() <= kFactorySettingsMaxOutputs);
        for (size_t i = 0; i < out.size(); ++i) {
            FUZZ_CHECK(!out[i].empty() && out[i].front() == '/');
            for (size_t k = 0; k < i; ++k) FUZZ_CHECK(out[i] != out[k]);
        }
    } else {
        FUZZ_CHECK(r.error.starts_with("FACTORY SETTINGS FILE f.conf ") && r.error.ends_with("!"));
    }
    // Relative paths start in the file's own folder, so the file is compared with the text read there
    // (".." and "/." name the same folder only when that folder is the root's child).
    const std::string path = fuzz::WriteInput("factory.conf", data, size);
    const FactorySettingsResult file = ReadFactorySettingsFile(path);
    const FactorySettingsResult there = ParseFactorySettings(text, path, fuzz::ScratchDir().string());
    FUZZ_CHECK(file.paths.has_value() == there.paths.has_value());
    if (file.paths) FUZZ_CHECK(file.paths->output_folders == there.paths->output_folders);
    return 0;
}
