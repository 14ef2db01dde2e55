// Fuzz entry of the layout-file reader (libFuzzer's signature). A refused file carries a message and no
// sections; an accepted one holds each record as the unit will keep it, packs into a layout area and
// reads back from it unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "panels/multiviewer/sya_layout_file.h"
#include "panels/multiviewer/sya_layout_rom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantrel;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const uint32_t num_windows = size == 0 ? 4 : 4 + data[0] % 13;
    const SyaLayoutFileResult r = ParseLayoutFile(text, num_windows);
    if (!r.ok) {
        if (r.error.empty() || !r.sections.empty()) std::abort();
        return 0;
    }
    if (r.windows_named > uint32_t(kSyaMaxWindows)) std::abort();
    for (const SyaLayoutSection& s : r.sections) {
        if (s.records.size() != s.windows || s.windows > num_windows) std::abort();
        for (const SYA_LAYOUT_TYPE& rec : s.records)
            if (!(SYA_StoredWindow(rec, num_windows) == rec)) std::abort();
    }
    // One buffer for every input: a fresh area of up to a megabyte per input spent most of the run in
    // the kernel mapping and clearing its pages.
    static std::vector<uint8_t> area;
    area.assign(SYA_LayoutAreaSize(num_windows), 0xFF);
    SYA_ApplyLayoutSections(r.sections, area, num_windows, true);
    // The last section is the one the area keeps for its layout.
    if (!r.sections.empty()) {
        const SyaLayoutSection& last = r.sections.back();
        const uint32_t at = SYA_LayoutAddress(last.mode, last.windows, last.layout);
        for (uint32_t k = 0; k < last.windows; ++k)
            if (!(SYA_UnpackWindow(area, at + k * kSyaRecordSize, num_windows) == last.records[k])) std::abort();
    }
    return 0;
}
