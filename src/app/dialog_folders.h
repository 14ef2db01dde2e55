// File dialogs that open where the user last was: each kind of file (by its extension: settings,
// layouts, logs) starts in the folder a file of that kind was last chosen in, and the first time in the
// user's documents folder, never in the folder the program is installed in (the program's working
// folder).
#pragma once

#include <QString>
#include <functional>
#include <map>

#include "panels/common/dialog_service.h"

namespace vantrel {

class FolderMemoryDialogService : public DialogService {
  public:
    // `remember` is told each folder chosen (kind, folder), to keep it between runs; may be empty.
    FolderMemoryDialogService(DialogService& inner, QString documents,
                              std::function<void(const QString&, const QString&)> remember = {})
        : inner_(inner), documents_(std::move(documents)), remember_(std::move(remember)) {}

    DialogButton MessageDlg(const QString& text, DialogKind kind, const std::vector<DialogButton>& buttons,
                            DialogButton defaultButton) override {
        return inner_.MessageDlg(text, kind, buttons, defaultButton);
    }
    std::optional<QString> OpenFile(const FileDialogRequest& request) override;
    std::optional<QString> SaveFile(const FileDialogRequest& request) override;

    // The folder a dialog for files of kind `ext` starts in.
    QString FolderFor(const QString& ext) const;
    // Sets the folder for a kind (the remembered choices of an earlier run).
    void SetFolder(const QString& ext, const QString& folder) { folders_[ext] = folder; }
    // The user's documents folder (or home, when the system names none).
    static QString DocumentsFolder();

  private:
    template <typename Show>
    std::optional<QString> Run(const FileDialogRequest& request, Show&& show);

    DialogService& inner_;
    QString documents_;
    std::function<void(const QString&, const QString&)> remember_;
    std::map<QString, QString> folders_;
};

}  // namespace vantrel
