#include "firmware/container.h"

namespace vantrel {

std::string ContainerPathIn(const std::string& directory) {
    std::string path = directory;
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    return path + kContainerFileName;
}

bool ContainerFile::Open(const std::string& path) {
    path_ = path;
    file_ = fileio::OpenForReading(path);
    return file_ != nullptr;
}

bool ContainerFile::ReadAt(uint64_t position, uint32_t size, uint8_t* dst) {
    if (!file_) return false;
    if (size == 0) return true;
    return fileio::Seek(file_.get(), position) && fileio::ReadExactly(file_.get(), dst, size);
}

bool QDX_DAT_READ(const std::string& directory, uint32_t position, uint32_t size, std::span<uint8_t> buffer,
                  MessageSink& messages) {
    ContainerFile container;
    if (!container.Open(ContainerPathIn(directory))) {
        messages.Error("Opening " + container.Path());
        return false;
    }
    if (size > buffer.size() || !container.ReadAt(position, size, buffer.data())) {
        messages.Error("Reading " + container.Path());
        return false;
    }
    return true;
}

}  // namespace vantrel
