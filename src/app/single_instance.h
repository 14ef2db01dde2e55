// One instance of the program per user: a lock file in the user's runtime directory. The lock holds
// the owner's process id, so a lock left behind by a run that crashed is recognised as stale and taken
// over by the next start; a running instance's lock never goes stale, however long it runs.
#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace vantrel {

class SingleInstance {
  public:
    // `name` is a reverse-domain identifier; `directory` empty = the user's runtime directory.
    explicit SingleInstance(const QString& name, const QString& directory = QString());
    ~SingleInstance();
    // True when this is the only instance (the lock is now held until destruction).
    bool CheckSingleInstance();
    QString LockPath() const { return path_; }

    static QString DefaultDirectory();

  private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

// The program's lock name.
inline constexpr const char* kInstanceName = "design.kalvorine.vantrel";

}  // namespace vantrel
