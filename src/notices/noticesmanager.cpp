/*
 * Keeps a notices list in step with server pushes through a local cache table. start() clears old
 * uids, lists the cached rows through reloadNotices and subscribes with each channel's highest
 * id_update. Each push is parsed on the GUI thread and written on a pool thread by
 * writeNoticesToFile; when that job ends, takeWriterEnd reloads the rows newer than
 * m_lastIdUpdate. The table's uid column links each row to the model item whose tag addNotice
 * handed out. Closing a notice sets f_closed on its rows, and stop() clears the model and the
 * subscription.
 */
#include "noticesmanager.h"
#include "applogging.h"

#include "noticesinterface.h"
#include "notice.pb.h"
#include "protobufjson.h"
#include "sqlquery.h"
#include "websocketclient.h"

#include <QAtomicInt>
#include <QDebug>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QtConcurrent>

namespace {

// Rows are read completely before any of them is acted on: a cursor left
// open would hold a read lock while the writer's connection writes.
struct NoticeRow
{
    // The row rebuilt as a notice from its columns.
    PBNotice notice;
    // True when tm_removed is non-zero.
    bool removed = false;
    // The model tag recorded for the row; null when the row is not listed in this run.
    QVariant uid;
};

QVariant optionalInt(bool present, int value)
{
    // A null integer when the field is absent, so the column is stored as NULL rather than 0.
    return present ? QVariant(value) : QVariant(QVariant::Int);
}

} // namespace

NoticesManager::NoticesManager()
{
    m_proxyModel.setSourceModel(&m_model);
    // Clicks in the view reach onViewLeftClicked with the proxy's row and the button.
    connect(&m_proxyModel, qOverload<int, QVariant>(&QmlTreeProxyModel::qmlLeftClicked), this,
        [this](int rowIndex, QVariant payload) { onViewLeftClicked(rowIndex, payload); });
    // Connected directly, so the end is handled as the watcher reports it; onWriterFinished checks
    // whether it is still pending.
    connect(
        &m_watcher, &QFutureWatcher<bool>::finished, &m_watcher, [this] { onWriterFinished(); },
        Qt::DirectConnection);
    // The list shows relative ages; re-read the rows now and then.
    m_refreshTimer.setInterval(600000);
    connect(&m_refreshTimer, &QTimer::timeout, &m_proxyModel, &QmlTreeProxyModel::refresh);
    m_refreshTimer.start();
}

NoticesManager::~NoticesManager()
{
    qCDebug(lcNotices) << Q_FUNC_INFO;
    // Blocks until a running writer job ends before the members are destroyed.
    waitForWriter();
}

void NoticesManager::waitForWriter()
{
    m_watcher.waitForFinished();
}

void NoticesManager::onWriterFinished()
{
    // The report of a job's end may come after the next push has taken that
    // end up and started a job of its own: only the current job's end counts.
    if (!m_writerEndPending || !m_watcher.future().isFinished())
        return;
    takeWriterEnd();
}

void NoticesManager::takeWriterEnd()
{
    m_writerEndPending = false;
    const QFuture<bool> job = m_watcher.future();
    // A stopped manager shows nothing: what a job wrote after stop() is
    // listed by the reload of the next start().
    if (job.resultCount() > 0 && job.result() && m_isActive)
        reloadNotices();
}

void NoticesManager::setChannelSource(NoticesInterface* source)
{
    // Connections to the previous source are dropped first, so only the current source can restart
    // the manager.
    if (m_channelSource)
        disconnect(m_channelSource, nullptr, this, nullptr);
    m_channelSource = source;
    if (!source)
        return;
    // A change of channels resubscribes through a full stop and start, but only while active.
    connect(source, &NoticesInterface::listenChannelsChanged, this, [this] {
        if (!m_isActive)
            return;
        stop();
        start();
    });
}

void NoticesManager::setIsActive(bool active)
{
    if (active)
        start();
    else
        stop();
}

bool NoticesManager::canStart() const
{
    return m_client && m_channelSource && m_client->isAuth();
}

void NoticesManager::start()
{
    // Starting twice is ignored, and nothing starts without a client, a channel source and an
    // authenticated session.
    if (m_isActive || !canStart())
        return;
    m_isActive = true;
    emit isActiveChanged();
    // Uids are handed out afresh for every run; the ones an earlier run left
    // in the table would otherwise name notices of this run.
    if (m_database) {
        SqlQuery query(m_database);
        query.exec(QStringLiteral("update notices set uid = null where uid is not null"));
    }
    reloadNotices();
    subscribeNoticeList();
}

void NoticesManager::stop()
{
    if (!m_isActive)
        return;
    m_model.clear();
    // Uids restart at 0 for the next run, and start() nulls the table's uids to match.
    m_nextUid = 0;
    emit noticeRemoved();
    // A m_subscriptionUid of 0 means there is no subscription.
    if (m_subscriptionUid != 0 && m_client)
        m_client->unsubscribe(this, static_cast<uint>(m_subscriptionUid));
    m_subscriptionUid = 0;
    // The watermark is reset, so the next reload reads every open row again.
    m_lastIdUpdate = 0;
    m_isActive = false;
    emit isActiveChanged();
}

QString NoticesManager::channelLikePattern(const QString& channelPattern)
{
    // "fleet.*" becomes "fleet.%": only the trailing star is replaced, and any other pattern is
    // used as it stands.
    if (channelPattern.endsWith(QLatin1String(".*")))
        return channelPattern.left(channelPattern.size() - 1) + QLatin1Char('%');
    return channelPattern;
}

void NoticesManager::subscribeNoticeList()
{
    // Any missing dependency leaves the manager without a subscription.
    if (!m_client || !m_channelSource || !m_database || !m_account)
        return;
    const QStringList channels = m_channelSource->listenChannels();
    if (channels.isEmpty()) {
        qCWarning(lcNotices) << "Notice channels list is empty";
        return;
    }
    PBGetNoticeList request;
    for (const QString& pattern : channels) {
        SqlQuery query(m_database);
        // The highest id_update cached for channels matching the pattern; max gives NULL for no
        // rows, which toInt turns into 0.
        query.prepare(QStringLiteral("select max(id_update) from notices where channel like ?"));
        query.addBindValue(channelLikePattern(pattern));
        int idUpdate = 0;
        if (query.exec() && query.next())
            idUpdate = query.value(0).toInt();
        PBNoticeChannel* channel = request.add_channels();
        channel->set_name(pattern.toStdString());
        channel->set_idupdate(idUpdate);
    }
    request.set_subscribe(true);
    // Each packet's payload goes to onPush; the returned uid is kept so that stop() can
    // unsubscribe.
    m_subscriptionUid = m_client->subscribe(PTGetNoticeList, request, this,
        [this](const PBPacket& packet) { onPush(QByteArray::fromStdString(packet.data())); });
}

void NoticesManager::onPush(const QByteArray& data)
{
    // Handed to the writer job, which deletes it; the early returns delete it here.
    auto* list = new PBNoticeList;
    if (!list->ParseFromArray(data.constData(), data.size())) {
        qCDebug(lcNotices) << "[NOTICES] a notice list that does not parse was dropped";
        delete list;
        return;
    }
    if (!m_database) {
        delete list;
        return;
    }
    // One writer at a time, in arrival order. The previous job's end may not
    // have reached this thread yet (or be reported only later): it is taken
    // up here, so every written push is followed by its reload.
    if (m_writerEndPending) {
        // Blocks the GUI thread until the previous job ends, then lists its rows before the next
        // job starts.
        m_watcher.waitForFinished();
        takeWriterEnd();
    }
    // The job gets only the file name and opens its own connection.
    const QString file = m_database->databaseName();
    // Set before the job starts, so that onWriterFinished accepts this job's end.
    m_writerEndPending = true;
    m_watcher.setFuture(QtConcurrent::run(&NoticesManager::writeNoticesToFile, file, list));
}

bool NoticesManager::writeNoticesToFile(const QString& databaseFile, PBNoticeList* list)
{
    static QAtomicInt serial = 0;
    // Each job gets its own connection name, so no two connections clash: notices-writer-0,
    // notices-writer-1, and so on.
    const QString name = QStringLiteral("notices-writer-%1").arg(serial.fetchAndAddRelaxed(1));
    bool result = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databaseFile);
        if (db.open()) {
            result = onGetNoticeList(&db, list);
            // onGetNoticeList has already deleted the list; nulling it keeps the delete below from
            // freeing it a second time.
            list = nullptr;
        } else {
            qCWarning(lcNotices) << "[NOTICES] cannot open the cache for writing:" << databaseFile;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    // Deletes the list only when the open failed.
    delete list;
    return result;
}

bool NoticesManager::onGetNoticeList(QSqlDatabase* database, PBNoticeList* list)
{
    if (!list || list->notices_size() == 0) {
        delete list;
        return false;
    }
    for (const PBNotice& notice : list->notices()) {
        SqlQuery query(database);
        query.prepare(QStringLiteral("select 1 from notices where id = ?"));
        query.addBindValue(notice.id());
        // A notice counts as cached when a row with its id exists.
        const bool exists = query.exec() && query.next() && !query.value(0).isNull();
        // Finished before the same query object is prepared again.
        query.finish();

        const QString channel = QString::fromStdString(notice.channel());
        const QVariant channelTag = optionalInt(notice.has_channeltag(), notice.channeltag());
        // A removal writes only channel, tag, removal time and id_update; an existing row keeps
        // its text columns.
        if (notice.has_timeremoved()) {
            query.prepare(exists ? QStringLiteral("update notices set channel=?,channel_tag=?,"
                                                  "tm_removed=?,id_update=? where id=?")
                                 : QStringLiteral("insert into notices (channel,channel_tag,"
                                                  "tm_removed,id_update,id) values (?,?,?,?,?);"));
            query.addBindValue(channel);
            query.addBindValue(channelTag);
            query.addBindValue(qint64(notice.timeremoved()));
            query.addBindValue(notice.idupdate());
            query.addBindValue(notice.id());
        } else {
            query.prepare(exists
                    ? QStringLiteral("update notices set id_user=?,channel=?,channel_tag=?,tm=?,"
                                     "type=?,title=?,message=?,sender_data=?,receiver_data=?,"
                                     "ttl=?,id_update=? where id=?")
                    : QStringLiteral("insert into notices (id_user,channel,channel_tag,tm,type,"
                                     "title,message,sender_data,receiver_data,ttl,id_update,id) "
                                     "values (?,?,?,?,?,?,?,?,?,?,?,?)"));
            // id_user is always written as 0.
            query.addBindValue(0);
            query.addBindValue(channel);
            query.addBindValue(channelTag);
            query.addBindValue(qint64(notice.time()));
            query.addBindValue(notice.type());
            query.addBindValue(QString::fromStdString(notice.title()));
            query.addBindValue(QString::fromStdString(notice.message()));
            query.addBindValue(QString::fromStdString(notice.senderdata()));
            query.addBindValue(QString::fromStdString(notice.receiverdata()));
            query.addBindValue(notice.ttl());
            query.addBindValue(notice.idupdate());
            query.addBindValue(notice.id());
        }
        // Each statement's result is not checked: the job returns true whenever the list held
        // notices.
        query.exec();
    }
    delete list;
    return true;
}

void NoticesManager::reloadNotices()
{
    if (!m_database)
        return;
    QList<NoticeRow> rows;
    {
        SqlQuery query(m_database);
        // Reads only open rows above the watermark, oldest first; each new item goes in at row 0,
        // so the newest ends on top.
        query.prepare(QStringLiteral(
            "select id_user,channel,channel_tag,tm,type,title,message,sender_data,receiver_data,"
            "ttl,tm_removed,id_update,id,uid from notices where f_closed=0 and id_update>? "
            "order by tm,channel,id"));
        query.addBindValue(m_lastIdUpdate);
        if (query.exec()) {
            while (query.next()) {
                NoticeRow row;
                PBNotice& n = row.notice;
                // Column indexes follow the select list: 12 is id and 13 is uid.
                n.set_id(query.value(12).toInt());
                n.set_channel(query.value(1).toString().toStdString());
                if (!query.value(2).isNull())
                    n.set_channeltag(query.value(2).toInt());
                n.set_time(query.value(3).toUInt());
                n.set_type(query.value(4).toInt());
                n.set_title(query.value(5).toString().toStdString());
                n.set_message(query.value(6).toString().toStdString());
                const QString sender = query.value(7).toString();
                if (!sender.isEmpty())
                    n.set_senderdata(sender.toStdString());
                const QString receiver = query.value(8).toString();
                if (!receiver.isEmpty())
                    n.set_receiverdata(receiver.toStdString());
                n.set_ttl(query.value(9).toInt());
                n.set_timeremoved(query.value(10).toUInt());
                n.set_idupdate(query.value(11).toInt());
                // Judged from the raw column, so both NULL and 0 mean the notice is present.
                row.removed = query.value(10).toLongLong() != 0;
                row.uid = query.value(13);
                rows << row;
            }
        }
    }

    for (const NoticeRow& row : rows) {
        SqlQuery query(m_database);
        if (row.removed) {
            // A removed row leaves the model only if it was listed in this run; removed rows never
            // move m_lastIdUpdate.
            if (!row.uid.isNull()) {
                removeNotice(row.uid.toInt());
                query.prepare(QStringLiteral("update notices set uid = null where id = ?"));
                query.addBindValue(row.notice.id());
                query.exec();
            }
            continue;
        }
        // A notice pushed again replaces its listed item. The new item goes
        // in first: the list never looks empty in between, which would hide
        // the dock.
        QmlTreeModelItem* old = row.uid.isNull() ? nullptr : itemOfUid(row.uid.toInt());
        const int uid = addNotice(QByteArray::fromStdString(messageToJson(row.notice)), false);
        if (old) {
            m_model.removeItem(old);
            emit noticeRemoved();
        }
        query.prepare(QStringLiteral("update notices set uid = ? where id = ?"));
        query.addBindValue(uid);
        query.addBindValue(row.notice.id());
        query.exec();
        // The watermark only rises, so the next reload reads only rows written since.
        m_lastIdUpdate = qMax(m_lastIdUpdate, row.notice.idupdate());
    }
    // addNotice was told not to filter, so the filters are applied once for the whole batch.
    m_model.applyFilters();

    SqlQuery cleanup(m_database);
    // Drops removed rows older than the oldest present notice; when no row has tm_removed = 0, the
    // subquery is NULL and nothing is deleted.
    cleanup.exec(QStringLiteral("delete from notices where tm_removed > 0 and id < "
                                "(select min(id) from notices where tm_removed = 0)"));
}

int NoticesManager::addNotice(const QByteArray& json, bool immediately)
{
    // The item's tag is the uid that itemOfUid and the table's uid column use to find it.
    auto* item = new QmlTreeModelItem(m_nextUid, QString());
    item->setJsonData(json);
    m_model.insertItem(item, 0, true);
    if (immediately)
        m_model.applyFilters();
    emit noticeAdded();
    // Returns the uid just used: the first notice after start() gets 0.
    return m_nextUid++;
}

QmlTreeModelItem* NoticesManager::itemOfUid(int uid) const
{
    return m_model.itemByTag(uid);
}

bool NoticesManager::removeNotice(int uid)
{
    // -1 removes every item, last first, with one noticeRemoved for each.
    if (uid == -1) {
        while (m_model.itemCount() > 0) {
            m_model.removeItem(m_model.itemAt(m_model.itemCount() - 1));
            emit noticeRemoved();
        }
        // Local notices have no row, so every row of the table is closed,
        // also those whose uid is null.
        if (m_database) {
            SqlQuery query(m_database);
            query.exec(QStringLiteral("update notices set f_closed=1"));
        }
        return true;
    }
    QmlTreeModelItem* item = itemOfUid(uid);
    if (!item)
        return false;
    // Only items whose JSON lacks a true isLocal have table rows to close.
    if (!item->jsonValue(QStringLiteral("isLocal")).toBool())
        closeRowsOfUid(uid);
    m_model.removeItem(item);
    emit noticeRemoved();
    return true;
}

void NoticesManager::closeRowsOfUid(int uid)
{
    if (!m_database)
        return;
    SqlQuery query(m_database);
    query.prepare(QStringLiteral("update notices set f_closed=1 where uid=?"));
    query.addBindValue(uid);
    query.exec();
}

void NoticesManager::restoreAll()
{
    m_model.clear();
    m_lastIdUpdate = 0;
    m_nextUid = 0;
    if (m_database) {
        SqlQuery query(m_database);
        // Every row reopens and loses its uid, and the watermark is 0, so the reload lists again
        // every row that is not removed.
        query.exec(QStringLiteral("update notices set f_closed=0, uid=null"));
    }
    reloadNotices();
}

void NoticesManager::setSearchText(const QString& text)
{
    // Lower-cased words split on spaces; an unchanged word list changes nothing.
    const QStringList words = text.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words == m_searchWords)
        return;
    m_searchWords = words;
    updateFilters();
}

void NoticesManager::addIncludedType(int type)
{
    if (m_includedTypes.contains(type))
        return;
    m_includedTypes << type;
    updateFilters();
}

void NoticesManager::removeIncludedType(int type)
{
    if (!m_includedTypes.removeOne(type))
        return;
    updateFilters();
}

void NoticesManager::updateFilters()
{
    // Rebuilt from scratch: a type filter when types are chosen, and a text filter that needs
    // every word.
    m_model.clearFilters();
    if (!m_includedTypes.isEmpty()) {
        // Captured as copies, so later edits of the members take effect only through the next
        // rebuild.
        const QList<int> types = m_includedTypes;
        m_model.addFilter([types](const QmlTreeModelItem* item) {
            return types.contains(item->jsonValue(QStringLiteral("type")).toInt());
        });
    }
    if (!m_searchWords.isEmpty()) {
        const QStringList words = m_searchWords;
        m_model.addFilter([words](const QmlTreeModelItem* item) {
            const QJsonObject o = item->jsonObject();
            // senderData holds a JSON string, and its name field is searched.
            const QJsonObject sender
                = QJsonDocument::fromJson(o.value(QStringLiteral("senderData")).toString().toUtf8())
                      .object();
            // Joined with '|', so a word without '|' cannot match across two fields.
            const QString text = (sender.value(QStringLiteral("name")).toString() + QLatin1Char('|')
                + o.value(QStringLiteral("title")).toString() + QLatin1Char('|')
                + o.value(QStringLiteral("message")).toString() + QLatin1Char('|')
                + o.value(QStringLiteral("channel")).toString())
                                     .toLower();
            for (const QString& word : words)
                if (!text.contains(word))
                    return false;
            return true;
        });
    }
    m_model.applyFilters();
    emit noticesChanged();
}

void NoticesManager::onViewLeftClicked(int rowIndex, const QVariant& button)
{
    // A negative row means the proxy's current row.
    if (rowIndex < 0)
        rowIndex = m_proxyModel.rowIndex();
    // The proxy row is mapped to a source row before the item is looked up.
    const QModelIndex source = m_proxyModel.mapToSource(m_proxyModel.index(rowIndex, 0));
    QmlTreeModelItem* item = source.isValid() ? m_model.itemAt(source.row()) : nullptr;
    if (!item)
        return;
    switch (button.toInt()) {
    case 0:
        // The item's tag is the uid that addNotice handed out.
        removeNotice(item->tag().toInt());
        break;
    case 1:
        emit onNoticeClicked(item->jsonObject());
        break;
    default:
        qCDebug(lcNotices) << "Unknow button type";
    }
}
