/*
 * Shows and syncs a local logbook cache. onChangeDevice collects the object ids under the tree's
 * current item. refreshView fills the table model from the local dev_logbook table. refreshLogbook
 * asks the server for entries newer than each object's highest cached id. writeEntries stores each
 * answer and redraws the view, and the answer callback restarts the single-shot timer, so each
 * timed poll comes PollIntervalMs after the previous answer. init reads the tree and starts
 * polling, so the setters must run before it.
 */
#include "logbookwidget.h"

#include "protobufjson.h"
#include "qmltreemodel.h"
#include "qmltreeproxymodel.h"
#include "sqlarrayliteral.h"
#include "sqlquery.h"
#include "tablecall.h"
#include "tableanswer.h"
#include "ui_logbookwidget.h"
#include "websocketclient.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDebug>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSqlError>

namespace {

// The logbook's messages, to be switched with QT_LOGGING_RULES like the host's.
Q_LOGGING_CATEGORY(lcLogbook, "quendrix.logbook")

const int EntryCells = 5;

// The ids as one JSON array text, bound as a single value and unpacked by
// SQLite's json_each: any number of ids, and no id ever becomes SQL text.
QString idsAsJson(const QVariantList& ids)
{
    // For ids 12 and 15 the bound text is [12,15].
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromVariantList(ids)).toJson(QJsonDocument::Compact));
}

// Null when there is no proxy or its source is not a QmlTreeModel; callers then behave as if no
// object were chosen.
QmlTreeModel* sourceTree(QmlTreeProxyModel* proxy)
{
    return proxy ? qobject_cast<QmlTreeModel*>(proxy->sourceModel()) : nullptr;
}

} // namespace

LogbookWidget::LogbookWidget(QWidget* parent)
    : QDockWidget(parent)
    , m_ui(new Ui_LogbookWidget)
{
    m_ui->setupUi(this);
}

LogbookWidget::~LogbookWidget()
{
    qCDebug(lcLogbook) << Q_FUNC_INFO;
    // Only m_ui is held by pointer; the timer and the model are members and are destroyed with the
    // object.
    delete m_ui;
}

void LogbookWidget::init()
{
    m_ui->tableView->horizontalHeader()->setStretchLastSection(true);
    m_ui->tableView->verticalHeader()->setDefaultSectionSize(19);
    m_ui->tableView->setModel(&m_model);

    if (QmlTreeModel* tree = sourceTree(m_devicesTree)) {
        connect(tree, &QmlTreeModel::currentItemChangedQML, this, &LogbookWidget::onChangeDevice);
        connect(tree, &QmlTreeModel::currentItemChanged, this, &LogbookWidget::onChangeDevice);
    }
    connect(
        m_ui->edComment, &QLineEdit::returnPressed, this, &LogbookWidget::onBtnAddCommentClicked);
    connect(
        m_ui->btnAddComment, &QPushButton::clicked, this, &LogbookWidget::onBtnAddCommentClicked);
    connect(&m_timer, &QTimer::timeout, this, &LogbookWidget::refreshLogbook);
    // Single-shot, so the timer fires again only after an answer restarts it; a slow server never
    // has several timed polls in flight.
    m_timer.setSingleShot(true);
    m_timer.setInterval(PollIntervalMs);
    m_timer.start();
    // Keeps the newest entries in sight whenever the window is shown or hidden.
    connect(this, &QDockWidget::visibilityChanged, m_ui->tableView,
        [this](bool) { m_ui->tableView->scrollToBottom(); });

    // Fills the view and sends the first poll for the current item straight away.
    onChangeDevice();
}

void LogbookWidget::onChangeDevice()
{
    m_ids.clear();
    QmlTreeModel* tree = sourceTree(m_devicesTree);
    QmlTreeModelItem* current = tree ? tree->currentItem() : nullptr;
    if (!current)
        return;
    // Ids are taken from item tags. An item whose tag is not a positive number adds nothing, and
    // collection stops at MaxObjects ids.
    const QList<QmlTreeModelItem*> subtree = QmlTreeModel::collectSubtree(current);
    for (const QmlTreeModelItem* item : subtree) {
        const int id = item->tag().toInt();
        if (id > 0)
            m_ids.append(id);
        if (m_ids.size() >= MaxObjects)
            break;
    }
    // A comment needs exactly one target object, so the entry controls are enabled only then.
    const bool single = m_ids.size() == 1;
    m_ui->edComment->setEnabled(single);
    m_ui->btnAddComment->setEnabled(single);

    refreshView();
    refreshLogbook();
}

void LogbookWidget::clearView()
{
    m_model.setQuery(QSqlQuery());
}

void LogbookWidget::refreshView()
{
    clearView();
    if (m_ids.isEmpty() || !m_db)
        return;
    QSqlQuery query(*m_db);
    // The object name is looked up in the device table for each row. Rows sort by time, then name,
    // then id, so entries with equal times keep a stable order.
    query.prepare(QStringLiteral(
        "select tm, (select name from device where id_dev = a.id_dev) as name, comment "
        "from dev_logbook as a where id_dev in (select value from json_each(?)) "
        "order by tm, name, id"));
    query.addBindValue(idsAsJson(m_ids));
    if (!query.exec()) {
        qCWarning(lcLogbook) << "[Logbook] cannot read the entries:" << query.lastError().text();
        return;
    }
    m_model.setQuery(query);
    m_ui->tableView->resizeColumnToContents(0);
    // Object names are short; showing them whole beats a wider comment.
    m_ui->tableView->resizeColumnToContents(1);
    m_ui->tableView->scrollToBottom();
}

// Returns one value per id, in the order of m_ids, so the server can pair the two arrays; an id
// with no cached entry, or a failed query, gives 0. For ids [12,15] with a cached maximum of 340
// for 12 only, the result is [340,0].
QVariantList LogbookWidget::localMaxIds() const
{
    QHash<int, int> maxById;
    SqlQuery query(m_db, QStringLiteral("LogbookWidget::localMaxIds"));
    query.prepare(QStringLiteral("select id_dev, max(id) from dev_logbook "
                                 "where id_dev in (select value from json_each(?)) "
                                 "group by id_dev"));
    query.addBindValue(idsAsJson(m_ids));
    if (query.exec()) {
        while (query.next())
            maxById.insert(query.value(0).toInt(), query.value(1).toInt());
    }
    QVariantList result;
    result.reserve(m_ids.size());
    for (const QVariant& id : m_ids)
        result.append(maxById.value(id.toInt(), 0));
    return result;
}

void LogbookWidget::refreshLogbook()
{
    // Without ids or a client nothing is sent and the timer is not restarted, so timed polling
    // stops until refreshLogbook is called again.
    if (m_ids.isEmpty() || !m_client)
        return;
    TableCall call(QStringLiteral("client.get_dev_logbook"));
    call.addDefined(DFIdUser)
        .addString(toSqlArrayLiteral(m_ids))
        .addString(toSqlArrayLiteral(localMaxIds()));
    m_client->sendRequest(PTGetTable, call.message(), this, [this](const PBPacket& answer) {
        writeEntries(answer);
        // Every answer, failed ones included, schedules the next poll: the
        // window keeps asking until the connection is back.
        m_timer.start();
    });
}

void LogbookWidget::writeEntries(const PBPacket& answer)
{
    const TableAnswer table(answer);
    // A failed or empty answer leaves the cache and the view untouched.
    if (!table.isOk() || table.rowCount() == 0)
        return;
    SqlQuery query(m_db, QString::fromLatin1(Q_FUNC_INFO));
    // All rows of one answer go in within a single transaction, and the view is redrawn once after
    // the commit.
    query.transaction();
    for (int row = 0; row < table.rowCount(); ++row) {
        if (table.cellCount(row) < EntryCells) {
            qCWarning(lcLogbook) << "[Logbook] entry with" << table.cellCount(row)
                                 << "cells skipped";
            continue;
        }
        // Overlapping polls may bring an entry again; its id is the key.
        query.prepare(QStringLiteral("insert or ignore into dev_logbook "
                                     "(id, id_dev, tm, id_op_type, comment) "
                                     "values (?, ?, ?, ?, ?)"));
        query.addBindValue(table.intAt(row, 0));
        query.addBindValue(table.intAt(row, 1));
        // Cell 2 is stored as a UTC time; MySqlModel turns it back into local time for display.
        query.addBindValue(QDateTime::fromSecsSinceEpoch(table.unixTimeAt(row, 2), Qt::UTC));
        query.addBindValue(table.intAt(row, 3));
        query.addBindValue(table.stringAt(row, 4));
        query.exec();
    }
    query.commit();
    refreshView();
}

void LogbookWidget::onBtnAddCommentClicked()
{
    const QString text = m_ui->edComment->text();
    if (text.isEmpty() || m_ids.size() != 1 || !m_client)
        return;
    TableCall call(QStringLiteral("client.m_add_logbook_comment"));
    call.addInt(m_ids.first().toInt()).addDefined(DFIdUser).addString(text);
    qCDebug(lcLogbook) << "[Logbook] add comment"
                       << QString::fromStdString(messageToJson(call.message()));
    // Once the server answers, a poll brings the new comment into the cache at once rather than
    // after the next timer round.
    m_client->sendRequest(
        PTGetTable, call.message(), this, [this](const PBPacket&) { refreshLogbook(); });
    // The field is cleared as soon as the request is sent, before any answer arrives.
    m_ui->edComment->clear();
}

void LogbookWidget::closeEvent(QCloseEvent* event)
{
    // Closing the window is reported through finished, which the plug-in listens to.
    Q_UNUSED(event)
    emit finished();
}
