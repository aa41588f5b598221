#ifndef KDUPDATER_UPDATEINSTALLER_H
#define KDUPDATER_UPDATEINSTALLER_H

#include "kdupdater/task.h"

#include <QList>

#include <memory>

class QSaveFile;

namespace KDUpdater {

class Target;
class Update;
class Fetcher;

// Downloads the files of the given updates into the target's "updates/"
// folder and records the new versions in the target's packages file.
class UpdateInstaller : public Task
{
    Q_OBJECT
public:
    explicit UpdateInstaller(Target* target, QObject* parent = nullptr);
    ~UpdateInstaller() override;

    // The updates are not owned; they must outlive the run.
    void setUpdatesToInstall(const QList<Update*>& updates) { m_updates = updates; }

protected:
    void doRun() override;
    void doStop() override;

private:
    void downloadNext();
    void onFetched(bool ok, const QString& error);
    void onFetchProgress(qint64 received, qint64 total);
    void fail(int error, const QString& text);

    Target* m_target;
    QList<Update*> m_updates;
    int m_current = 0;
    std::unique_ptr<QSaveFile> m_file;
    std::unique_ptr<Fetcher> m_fetcher;
};

} // namespace KDUpdater

#endif
