#include "app/single_instance.h"

#include <unistd.h>

#include <QDir>

namespace vantrel {

QString SingleInstance::DefaultDirectory() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists()) return runtime;
    const QString dir = QDir::tempPath() + QString("/vantrel-%1").arg(getuid());
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
}

SingleInstance::SingleInstance(const QString& name, const QString& directory)
    : path_((directory.isEmpty() ? DefaultDirectory() : directory) + "/" + name + ".lock") {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::CheckSingleInstance() {
    if (lock_ && lock_->isLocked()) return true;
    lock_ = std::make_unique<QLockFile>(path_);
    // Only a dead owner makes the lock stale, never its age.
    lock_->setStaleLockTime(0);
    return lock_->tryLock(0);
}

}  // namespace vantrel
