// Notice channel subscriptions of the settings dialog.
#include "settings/dialogsettings.h"

#include "app/settingsfile.h"
#include "notice.pb.h"
#include "settingskeys.h"
#include "ui_dialogsettings.h"
#include "websocketclient.h"

#include "textprompt.h"

#include <QHeaderView>
#include <QSettings>
#include <QTableWidget>

namespace {

// Name of the general channel: it always holds the first, fixed row, and stored patterns that
// reduce to it are not shown a second time.
const char kGeneralChannel[] = "ulvex";
// Which kind of row a channel item is; kept beside its pattern.
const int KindRole = Qt::UserRole + 1;
// Fixed is the general channel, always checked; Server rows are offered by the server and carry a
// description; Stored rows come from the settings; User rows are typed in. Stored and user rows
// are drawn seagreen, the others steelblue.
enum RowKind { FixedRow, ServerRow, StoredRow, UserRow };

// Keeps the part before the first dot: "news.*" gives "news", "a.b.*" gives "a", and a text
// without a dot comes back whole.
QString channelName(const QString& pattern)
{
    const int dot = pattern.indexOf(QLatin1Char('.'));
    return dot < 0 ? pattern : pattern.left(dot);
}

// A snapshot of one non-fixed row, kept while onNoticeChannelList rebuilds the table.
struct ChannelRow
{
    int kind;
    QString name;
    Qt::CheckState state;
};

} // namespace

void DialogSettings::initNoticeChannelsTable()
{
    QTableWidget* table = ui->tableNoticeChannels;
    table->setColumnCount(2);
    table->setHorizontalHeaderLabels({ tr("Канал"), tr("Описание") });
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table->verticalHeader()->setDefaultSectionSize(19);
    table->verticalHeader()->hide();

    // The guard makes a repeated call add no second menu action and no second connection. The
    // signal fires only while the table's context-menu policy is Qt::CustomContextMenu.
    if (m_channelsMenu.actions().isEmpty()) {
        m_channelsMenu.addAction(
            tr("Добавить канал вручную"), this, &DialogSettings::addNoticeChannel);
        connect(table, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
            m_channelsMenu.popup(ui->tableNoticeChannels->viewport()->mapToGlobal(pos));
        });
    }
    // The stored subscriptions are shown at once, so that an OK before the
    // server has answered keeps them.
    showStoredChannels();
}

QStringList DialogSettings::storedChannelPatterns() const
{
    // Without settings the list is empty, which leaves only the general channel in the table.
    if (!m_settings)
        return QStringList();
    return readSetting(*m_settings, SettingsKeys::ListenChannels, defaultListenChannels())
        .toStringList();
}

void DialogSettings::showStoredChannels()
{
    // Rebuilds the table as the fixed row followed by one checked row per stored pattern, dropping
    // any server and user rows.
    ui->tableNoticeChannels->clearContents();
    ui->tableNoticeChannels->setColumnCount(2);
    ui->tableNoticeChannels->setRowCount(0);
    appendChannelRow(
        FixedRow, QLatin1String(kGeneralChannel), Qt::Checked, tr("Общий информационный канал"));
    for (const QString& pattern : storedChannelPatterns()) {
        const QString name = channelName(pattern);
        // The fixed row stands for the general channel.
        if (name != QLatin1String(kGeneralChannel))
            appendChannelRow(StoredRow, name, Qt::Checked);
    }
}

// Column 0 shows "#name" and keeps the pattern "name.*" in Qt::UserRole, which is what gets saved:
// "news" becomes "#news" and "news.*". The fixed row lacks Qt::ItemIsEnabled, so its check cannot
// be changed. Only fixed and server rows get a description cell.
void DialogSettings::appendChannelRow(
    int kind, const QString& name, Qt::CheckState state, const QString& description)
{
    QTableWidget* table = ui->tableNoticeChannels;
    const int row = table->rowCount();
    table->setRowCount(row + 1);

    auto* item = new QTableWidgetItem(QStringLiteral("#") + name);
    item->setData(Qt::UserRole, name + QStringLiteral(".*"));
    item->setData(KindRole, kind);
    const bool ours = kind == StoredRow || kind == UserRow;
    item->setData(Qt::ForegroundRole,
        QColor(ours ? QStringLiteral("seagreen") : QStringLiteral("steelblue")));
    item->setFlags(
        kind == FixedRow ? Qt::ItemIsUserCheckable : Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(state);
    table->setItem(row, 0, item);

    if (kind == FixedRow || kind == ServerRow) {
        auto* text = new QTableWidgetItem(description);
        text->setFlags(kind == FixedRow ? Qt::NoItemFlags : Qt::ItemIsEnabled);
        table->setItem(row, 1, text);
    }
}

void DialogSettings::loadNoticeChannels()
{
    showStoredChannels();
    // Without a client only the stored rows are shown; with one, the reply later merges the
    // server's channels into them.
    if (!m_client)
        return;
    m_client->sendRequest(PTGetNoticeChannelList, this,
        [this](const PBPacket& packet) { onNoticeChannelList(packet); });
}

void DialogSettings::setWebSocketClient(WebSocketClient* client)
{
    m_client = client;
    loadNoticeChannels();
}

void DialogSettings::onNoticeChannelList(const PBPacket& packet)
{
    PBNoticeChannelList list;
    // An unparsable reply counts as an empty list: no server rows are added, and every kept row
    // comes back as it was.
    if (!list.ParseFromString(packet.data()))
        list.Clear();

    // The rows as they stand now, with what the user has changed meanwhile.
    QTableWidget* table = ui->tableNoticeChannels;
    QList<ChannelRow> rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem* item = table->item(r, 0);
        if (!item || item->data(KindRole).toInt() == FixedRow)
            continue;
        // The name as shown: a typed name may hold dots of its own.
        rows.append({ item->data(KindRole).toInt(), item->text().mid(1), item->checkState() });
    }
    // Keeps row 0, the fixed row that showStoredChannels always puts first.
    table->setRowCount(1);

    // A channel the server offers takes the place of the stored rows of the
    // same name, keeping the check of the first of them.
    for (const PBNoticeChannel& channel : list.channels()) {
        const QString name = QString::fromStdString(channel.name());
        if (name == QLatin1String(kGeneralChannel))
            continue;
        // A channel that no stored row names starts unchecked. User rows never match, so a typed
        // name equal to a server channel stays a separate row.
        Qt::CheckState state = Qt::Unchecked;
        bool matched = false;
        // Every stored row of this name is removed, so duplicates collapse: stored "news" checked
        // and "news" unchecked become one server row "news", checked.
        for (int i = 0; i < rows.size();) {
            if (rows.at(i).kind == StoredRow && rows.at(i).name == name) {
                if (!matched)
                    state = rows.at(i).state;
                matched = true;
                rows.removeAt(i);
            } else {
                ++i;
            }
        }
        appendChannelRow(ServerRow, name, state, QString::fromStdString(channel.description()));
    }
    // Rows the server did not offer follow the server rows, in their former order, kind and check.
    for (const ChannelRow& row : qAsConst(rows))
        appendChannelRow(row.kind, row.name, row.state);
}

void DialogSettings::addNoticeChannel()
{
    bool ok = false;
    const QString text = TextPrompt::getText(
        this, tr("Каналы уведомлений"), tr("Название канала #:"), QString(), &ok);
    // Cancel or an empty name adds nothing; a new row starts checked.
    if (!ok || text.isEmpty())
        return;
    appendChannelRow(UserRow, text, Qt::Checked);
}

// These are the patterns written on OK. The fixed row is always checked, so the general channel's
// pattern is always among them.
QStringList DialogSettings::checkedChannelPatterns() const
{
    QStringList patterns;
    const QTableWidget* table = ui->tableNoticeChannels;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem* item = table->item(r, 0);
        if (item && item->checkState() == Qt::Checked)
            patterns << item->data(Qt::UserRole).toString();
    }
    return patterns;
}
