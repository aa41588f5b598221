#ifndef KDUPDATER_UPDATEFINDER_H
#define KDUPDATER_UPDATEFINDER_H

#include "kdupdater/task.h"

#include <QList>

#include <memory>

namespace KDUpdater {

class Target;
class Update;
class Fetcher;

enum UpdateType { PackageUpdate = 0x1 };

// Looks up every update source of the target for newer versions of its
// installed packages.
class UpdateFinder : public Task
{
    Q_OBJECT
public:
    explicit UpdateFinder(Target* target, QObject* parent = nullptr);
    ~UpdateFinder() override;

    void setUpdateType(int type) { m_updateType = type; }
    int updateType() const { return m_updateType; }

    // The updates found by the last run; owned by the finder.
    QList<Update*> updates() const { return m_updates; }

protected:
    void doRun() override;
    void doStop() override;

private:
    void fetchNextSource();
    void onSourceFetched(bool ok, const QString& error);
    bool readFeed(const QByteArray& feed, const QUrl& feedUrl, QString* error);
    void clearUpdates();

    Target* m_target;
    int m_updateType = PackageUpdate;
    QList<Update*> m_updates;
    QList<QUrl> m_sources;
    int m_current = 0;
    QStringList m_errors;
    std::unique_ptr<Fetcher> m_fetcher;
};

} // namespace KDUpdater

#endif
