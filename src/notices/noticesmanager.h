#ifndef TRASVIO_NOTICESMANAGER_H
#define TRASVIO_NOTICESMANAGER_H

#include "qmltreemodel.h"
#include "qmltreeproxymodel.h"

#include <QFutureWatcher>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class NoticesInterface;
class PBNoticeList;
class QSqlDatabase;
class UserAccount;
class WebSocketClient;

// Keeps the standing subscription to the notice channels the user listens
// to, writes every notice received into the cache table "notices" on a pool
// thread, and lists the notices that are neither closed by the operator nor
// removed by the server, newest first, for the notices dock.
//
// Lives on the GUI thread with its models: the rows the views see change
// only there. The writer job opens a connection of its own on the cache file.
class NoticesManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isActive READ isActive WRITE setIsActive NOTIFY isActiveChanged)
public:
    NoticesManager();
    ~NoticesManager() override;

    void setClient(WebSocketClient* client) { m_client = client; }
    void setDatabase(QSqlDatabase* database) { m_database = database; }
    void setAccount(UserAccount* account) { m_account = account; }
    void setChannelSource(NoticesInterface* source);

    bool isActive() const { return m_isActive; }
    void setIsActive(bool active);

    QmlTreeModel* model() { return &m_model; }
    QmlTreeProxyModel* proxyModel() { return &m_proxyModel; }
    int lastIdUpdate() const { return m_lastIdUpdate; }

    void subscribeNoticeList();
    void reloadNotices();

    // Writes one pushed list into the cache through `database` and deletes
    // the list. False when there was nothing to write. Touches no member.
    static bool onGetNoticeList(QSqlDatabase* database, PBNoticeList* list);
    // The same on a connection of its own, opened on `databaseFile` for the
    // job and closed afterwards: the pool thread never shares the GUI's.
    static bool writeNoticesToFile(const QString& databaseFile, PBNoticeList* list);

    // Waits for the writer job now running, if any (its end is taken up
    // when its report reaches this thread).
    void waitForWriter();

    // The SQL pattern for a channel pattern: "name.*" matches every channel
    // under "name.".
    static QString channelLikePattern(const QString& channelPattern);

public slots:
    void start();
    void stop();
    int addNotice(const QByteArray& json, bool immediately = false);
    bool removeNotice(int uid);
    void restoreAll();
    void setSearchText(const QString& text);
    void addIncludedType(int type);
    void removeIncludedType(int type);
    // Button 0 closes the notice of the row, 1 opens it.
    void onViewLeftClicked(int rowIndex, const QVariant& button);

signals:
    void noticeAdded();
    void noticeRemoved();
    void noticesChanged();
    void onNoticeClicked(QJsonObject notice);
    void isActiveChanged();

private:
    bool canStart() const;
    void onPush(const QByteArray& data);
    void onWriterFinished();
    // The current writer job has ended: its rows are listed.
    void takeWriterEnd();
    void updateFilters();
    void closeRowsOfUid(int uid);
    QmlTreeModelItem* itemOfUid(int uid) const;

    bool m_isActive = false;
    WebSocketClient* m_client = nullptr;
    QSqlDatabase* m_database = nullptr;
    UserAccount* m_account = nullptr;
    QPointer<NoticesInterface> m_channelSource;
    int m_subscriptionUid = 0;
    int m_lastIdUpdate = 0;
    QmlTreeModel m_model;
    QmlTreeProxyModel m_proxyModel;
    int m_nextUid = 0;
    QFutureWatcher<bool> m_watcher;
    // A writer job was started and its end has not been taken up yet.
    bool m_writerEndPending = false;
    QStringList m_searchWords;
    QList<int> m_includedTypes;
    QTimer m_refreshTimer;
};

#endif
