#include "firmware/container_generator.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include <unistd.h>

#include "firmware/container.h"
#include "firmware/file_io.h"
#include "firmware/image_readers.h"
#include "firmware/rom_index.h"
#include "firmware/text_lines.h"

namespace vantrel {

namespace {

std::string InFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return (std::filesystem::path(folder) / name).string();
}

// One run of the generator: the outputs it has open, the position reached, the include text so far.
class Generator {
  public:
    Generator(const ContainerGeneratorPaths& paths, GeneratorProgress& progress, MessageSink& messages)
        : paths_(paths), progress_(progress), messages_(messages) {}

    bool Run(std::span<const FIRMWARE_TYPE> records) {
        if (!include_.Create(paths_.include_file)) return Refuse("COULD NOT CREATE QDX_DAT.INC!");
        if (paths_.output_folders.empty()) return Refuse("COULD NOT CREATE QDX.DAT: NO OUTPUT FOLDER!");
        containers_.reserve(paths_.output_folders.size());
        for (const std::string& folder : paths_.output_folders) {
            containers_.push_back(std::make_unique<fileio::PendingFile>());
            const std::string path = ContainerPathIn(folder);
            if (!containers_.back()->Create(path)) return Refuse("COULD NOT CREATE " + path + "!");
        }
        text_ = "\xEF\xBB\xBF";  // UTF-8 byte-order mark

        progress_.StatusBarInit(0, static_cast<float>(records.size()), true);
        for (const FIRMWARE_TYPE& fw : records) {
            progress_.StatusMessage(fw.code, true);
            const uint8_t kind = fw.image_kind;
            if (!Image(fw.code, fw.image_path, fw.flash_size, kind == 2 ? ImageFileKind::kBinary
                                                              : kind == 1 ? ImageFileKind::kHexReversed
                                                                          : ImageFileKind::kHex,
                       std::string("FIRMWARE_") + fw.code + "_DATA"))
                return Fail();
            if (fw.avr_flash_size != 0 && !Image(fw.code, fw.avr_path, fw.avr_flash_size, ImageFileKind::kHex,
                                                 std::string("FIRMWARE_") + fw.code + "_AVR_DATA"))
                return Fail();
            progress_.StatusBarInc(1, true);
        }

        if (!Roms()) return Fail();
        return Finish();
    }

  private:
    // An error box, then the run ends without touching any final file.
    bool Refuse(const std::string& text) {
        messages_.Error(text);
        return Fail();
    }
    bool Fail() {
        Discard();
        progress_.StatusMessage("", false);
        progress_.StatusBarOff(true);
        return false;
    }
    void Discard() {
        include_.Discard();
        for (auto& c : containers_) c->Discard();
    }

    void Define(const std::string& name, uint64_t value) {
        text_ += name + " = " + std::to_string(value) + ";\r\n";
    }

    // Appends `bytes` to every container copy at the current position.
    bool Append(std::span<const uint8_t> bytes) {
        if (position_ + bytes.size() > UINT32_MAX) {
            messages_.Error("QDX.DAT WOULD BE LARGER THAN " + std::to_string(UINT32_MAX) + " BYTES!");
            return false;
        }
        for (auto& c : containers_) {
            if (!c->Write(bytes.data(), bytes.size())) {
                messages_.Error("COULD NOT WRITE " + c->FinalPath() + "!");
                return false;
            }
        }
        position_ += bytes.size();
        return true;
    }

    std::string BuildOutputPath(const char* path) const {
        const std::filesystem::path p(path);
        if (p.is_absolute() || paths_.build_outputs.empty()) return p.string();
        return (std::filesystem::path(paths_.build_outputs) / p).string();
    }

    // Reads one build output into a buffer of `capacity` bytes of FFh and appends the image.
    bool Image(const char* code, const char* file, uint32_t capacity, ImageFileKind kind, const std::string& name) {
        const std::string path = BuildOutputPath(file);
        const std::string cannot = std::string(code) + ": COULD NOT OPEN " + path;
        std::optional<std::vector<uint8_t>> buffer = NewImageBuffer(capacity);
        if (!buffer) {
            messages_.Error(cannot);
            return false;
        }
        uint32_t size = 0;
        if (kind == ImageFileKind::kBinary) {
            if (!BIN_FILE_READ(path, buffer->data(), size, capacity, messages_)) {
                messages_.Error(cannot);
                return false;
            }
        } else {
            uint64_t data = 0;
            const HexReadStatus status =
                ReadHexImage(path, buffer->data(), size, capacity, kind == ImageFileKind::kHexReversed, &data);
            // A build output without a single data byte would put an empty image into the container.
            if (status == HexReadStatus::kOk && data == 0) messages_.Error("File " + path + " holds no image data!");
            if (status != HexReadStatus::kOk || data == 0) {
                messages_.Error(cannot);
                return false;
            }
        }
        Define(name + "_POS", position_);
        Define(name + "_SIZE", size);
        return Append(std::span<const uint8_t>(*buffer).first(size));
    }

    bool Roms() {
        const std::string indexPath = InFolder(paths_.roms, kRomIndexFileName);
        fileio::File index = fileio::OpenForReading(indexPath);
        if (!index) {
            messages_.Error("COULD NOT OPEN ROM INDEX FILE!");
            return false;
        }
        // The whole index is read and checked before the first ROM file is opened.
        RomIndexReader reader(indexPath);
        {
            auto lines = std::make_unique<TextLines>(index.get());
            std::u32string line;
            while (!reader.Complete() && lines->Next(line))
                if (!reader.Line(line)) break;
            if (lines->ReadFailed()) {
                messages_.Error("COULD NOT READ ROM INDEX FILE " + indexPath + "!");
                return false;
            }
        }
        index.reset();
        if (!reader.End()) {
            messages_.Error(reader.Error());
            return false;
        }

        const std::vector<RomIndexEntry>& entries = reader.Entries();
        progress_.StatusBarInit(0, static_cast<float>(entries.size()), false);
        progress_.StatusMessage("", false);
        for (const RomIndexEntry& rom : entries) {
            progress_.StatusMessage(rom.name, true);
            Define("ROM_" + rom.name + "_ADD", rom.address);
            Define("ROM_" + rom.name + "_POS", position_);
            Define("ROM_" + rom.name + "_LEN", rom.length);
            const std::string path = InFolder(paths_.roms, rom.name + kRomFileExtension);
            fileio::File file = fileio::OpenForReading(path);
            if (!file) {
                messages_.Error("COULD NOT OPEN ROM FILE " + path + "!");
                return false;
            }
            RomFileReader values(path, rom.length);
            auto lines = std::make_unique<TextLines>(file.get());
            std::u32string line;
            while (!values.Complete() && lines->Next(line))
                if (!values.Line(line)) break;
            if (lines->ReadFailed()) {
                messages_.Error("COULD NOT READ ROM FILE " + path + "!");
                return false;
            }
            if (!values.End()) {
                messages_.Error(values.Error());
                return false;
            }
            if (!Append(values.Bytes())) return false;
            progress_.StatusBarInc(1, true);
        }
        return true;
    }

    // An output's file from an earlier run, kept under a second name (a hard link, else a copy) while
    // the new files are renamed into place.
    struct Earlier {
        std::string path, kept;  // kept empty: there was no earlier file
    };
    static bool Keep(const std::string& path, Earlier& earlier) {
        earlier.path = path;
        std::error_code ec;
        // Nothing to keep when there is no earlier file (a folder in its place makes the rename fail).
        if (!std::filesystem::is_regular_file(path, ec)) return true;
        const std::filesystem::path p(path);
        earlier.kept = (p.parent_path() / ("." + p.filename().string() + "." + std::to_string(::getpid()) +
                                           ".earlier"))
                           .string();
        std::filesystem::remove(earlier.kept, ec);
        std::filesystem::create_hard_link(path, earlier.kept, ec);
        if (ec) std::filesystem::copy_file(path, earlier.kept, std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) earlier.kept.clear();
        return !ec;
    }
    // Puts an earlier file back over the new one (or removes the new one when there was none).
    static void PutBack(const Earlier& earlier) {
        std::error_code ec;
        if (earlier.kept.empty()) {
            std::filesystem::remove(earlier.path, ec);
        } else {
            std::filesystem::rename(earlier.kept, earlier.path, ec);
        }
    }
    static void Forget(const std::vector<Earlier>& earlier) {
        std::error_code ec;
        for (const Earlier& e : earlier)
            if (!e.kept.empty()) std::filesystem::remove(e.kept, ec);
    }

    // Writes the include text, finishes every file and renames them into place: the containers first,
    // the include file last. The earlier files stay at hand until all are in place; when a rename
    // fails, the files already renamed are put back, so the include file and the containers in place
    // always come from one run.
    bool Finish() {
        if (!include_.Write(text_.data(), text_.size()) || !include_.Finish())
            return Refuse("COULD NOT WRITE " + include_.FinalPath() + "!");
        for (auto& c : containers_)
            if (!c->Finish()) return Refuse("COULD NOT WRITE " + c->FinalPath() + "!");
        std::vector<fileio::PendingFile*> files;
        for (auto& c : containers_) files.push_back(c.get());
        files.push_back(&include_);
        std::vector<Earlier> earlier(files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            if (!Keep(files[i]->FinalPath(), earlier[i])) {
                Forget(earlier);
                return Refuse("COULD NOT KEEP THE EARLIER " + files[i]->FinalPath() + "!");
            }
        }
        for (size_t i = 0; i < files.size(); ++i) {
            if (!files[i]->Commit()) {
                for (size_t j = 0; j < i; ++j) PutBack(earlier[j]);
                Forget(earlier);
                return Refuse("COULD NOT REPLACE " + files[i]->FinalPath() + "!");
            }
        }
        Forget(earlier);
        progress_.StatusBarOff(true);
        return true;
    }

    const ContainerGeneratorPaths& paths_;
    GeneratorProgress& progress_;
    MessageSink& messages_;
    fileio::PendingFile include_;
    std::vector<std::unique_ptr<fileio::PendingFile>> containers_;
    std::string text_;
    uint64_t position_ = 0;
};

}  // namespace

bool CREATE_QDX_DAT(const ContainerGeneratorPaths& paths, GeneratorProgress& progress, MessageSink& messages,
                    std::span<const FIRMWARE_TYPE> records) {
    Generator generator(paths, progress, messages);
    return generator.Run(records);
}

}  // namespace vantrel
