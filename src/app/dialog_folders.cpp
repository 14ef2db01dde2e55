#include "app/dialog_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vantrel {

QString FolderMemoryDialogService::DocumentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

QString FolderMemoryDialogService::FolderFor(const QString& ext) const {
    const auto it = folders_.find(ext);
    if (it != folders_.end() && QFileInfo(it->second).isDir()) return it->second;
    return documents_;
}

template <typename Show>
std::optional<QString> FolderMemoryDialogService::Run(const FileDialogRequest& request, Show&& show) {
    FileDialogRequest r = request;
    if (r.directory.isEmpty()) r.directory = FolderFor(r.defaultExt);
    const std::optional<QString> path = show(r);
    if (path) {
        const QString folder = QFileInfo(*path).absolutePath();
        folders_[r.defaultExt] = folder;
        if (remember_) remember_(r.defaultExt, folder);
    }
    return path;
}

std::optional<QString> FolderMemoryDialogService::OpenFile(const FileDialogRequest& request) {
    return Run(request, [this](const FileDialogRequest& r) { return inner_.OpenFile(r); });
}

std::optional<QString> FolderMemoryDialogService::SaveFile(const FileDialogRequest& request) {
    return Run(request, [this](const FileDialogRequest& r) { return inner_.SaveFile(r); });
}

}  // namespace vantrel
