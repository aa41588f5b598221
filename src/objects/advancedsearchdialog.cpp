/*
 * Turns the advanced-search form into a JSON clause and back. Any edit restarts a one-second
 * single-shot timer. Its timeout, doSearch, gathers checked groups and objects, the three text
 * fields, information rows, checked types and icons into a clause. It then adds the SQL where-text
 * and the grouping flag, and emits the clause only when it differs from the last. reset fills the
 * type list and fields from the database, and loadClause puts a clause back into the form. While
 * m_loading is set, these programmatic edits schedule no search. Saving either emits a name for
 * the current clause, or runs its SQL and emits the found ids as a new clause first.
 */
#include "objects/advancedsearchdialog.h"
#include "applogging.h"
#include "ui_advancedsearchdialog.h"

#include "devices/dialogdeviceeditor.h"
#include "devices/iconviewerbutton.h"
#include "devices/infotableview.h"
#include "modalbox.h"
#include "objects/searchclause.h"
#include "session/sqlfunctions.h"
#include "sqlquery.h"

#include "textprompt.h"

#include <QDebug>
#include <QListWidget>
#include <QSqlDatabase>

namespace {

// 256 and 257 are Qt::UserRole and the role after it. Rows carry their id and kind under them.
constexpr int IdRole = 256;
constexpr int KindRole = 257;
// Group rows in the devices tree hold this text under KindRole; checkGroups finds them by it.
const QString GroupKind = QStringLiteral("group");
// Information fields of this type are the ones an operator searches by.
constexpr int SearchableFieldType = 1;

// Clause keys: loadClause reads exactly the keys that doSearch writes, so both must change
// together.
const QString IdDevGroups = QStringLiteral("idDevGroups");
const QString IdDevs = QStringLiteral("idDevs");
const QString DevName = QStringLiteral("devName");
const QString Serial = QStringLiteral("serial");
const QString Sim = QStringLiteral("sim");
const QString InfoRows = QStringLiteral("infoRows");
const QString DevTypes = QStringLiteral("devTypes");
const QString IdIcons = QStringLiteral("idIcons");
const QString Sql = QStringLiteral("SQL");
const QString ShowGroups = QStringLiteral("showGroups");

// The numbers of a clause's id list; anything else in it is not an id.
QList<int> idsOf(const QJsonValue& value)
{
    // Example: [3, "x", 5] gives [3, 5]; non-numbers are dropped.
    QList<int> ids;
    for (const QJsonValue& v : value.toArray())
        if (v.isDouble())
            ids << v.toInt();
    return ids;
}

QJsonArray toArray(const QList<int>& ids)
{
    QJsonArray array;
    for (int id : ids)
        array.append(id);
    return array;
}

} // namespace

// A function-local static is initialised only once, so the resource is registered once per process
// however many dialogs are made.
static void initAdvancedSearchResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(advancedsearch);
        return true;
    }();
    Q_UNUSED(done);
}

DialogAdvancedSearch::DialogAdvancedSearch(QWidget* parent)
    : QDialog(parent)
    , m_form(new Ui::DialogAdvancedSearch)
    , m_iconButton(new IconViewerButton(nullptr, true))
{
    initAdvancedSearchResources();
    m_form->setupUi(this);
    setWindowFlags(windowFlags() | Qt::Tool);
    // Every finish (accept, reject or close) destroys the dialog, so holders must not keep a raw
    // pointer to it.
    connect(this, &QDialog::finished, this, &QObject::deleteLater);

    m_groupButton.setText(tr("Группировать"));
    m_groupButton.setCheckable(true);
    m_groupButton.setChecked(true);
    m_devicesTree.setHeaderHidden(true);

    QAction* conditions
        = m_saveMenu.addAction(QIcon(QStringLiteral(":/img/search-12.png")), tr("условия поиска"));
    // The action data holds the SaveKind that onMenuSaveClicked switches on.
    conditions->setData(SaveConditions);
    QAction* result
        = m_saveMenu.addAction(QIcon(QStringLiteral(":/img/menu-12.png")), tr("результат поиска"));
    result->setData(SaveResult);

    wireForm();
}

DialogAdvancedSearch::~DialogAdvancedSearch()
{
    qCDebug(lcObjects) << Q_FUNC_INFO;
    delete m_iconButton;
    delete m_form;
}

void DialogAdvancedSearch::wireForm()
{
    m_infoFields.setSearchMode(true);
    m_form->ltTextInfo->addWidget(&m_infoFields);
    m_form->ltDeviceList->addWidget(&m_groupButton);
    m_form->ltDeviceList->addWidget(&m_devicesTree);
    m_form->ltIcon->addWidget(m_iconButton);
    m_form->listDeviceTypes->setSelectionMode(QAbstractItemView::NoSelection);

    connect(
        m_form->listDeviceTypes, &QListWidget::pressed, this, &DialogAdvancedSearch::toggleTypeRow);
    // Clear empties the form and reloads fields and types from the database. It emits an empty
    // clause at once rather than after the delay.
    connect(m_form->btnClear, &QPushButton::clicked, this, [this] {
        clearForm();
        reset();
        emit clauseChanged(QJsonObject());
    });
    connect(m_form->btnSave, &QPushButton::released, this, [this] {
        // The menu opens just below the button's bottom-left corner, in global coordinates.
        const QPoint below = m_form->btnSave->mapToGlobal(QPoint(0, m_form->btnSave->height()));
        qCDebug(lcObjects) << "[SEARCH] save menu at" << below << "button height"
                           << m_form->btnSave->height();
        m_saveMenu.popup(below);
    });
    connect(&m_saveMenu, &QMenu::triggered, this, &DialogAdvancedSearch::onMenuSaveClicked);

    // Each edit restarts this timer through onSearchEdited, so one search runs a second after the
    // last edit, not once per keystroke.
    m_searchTimer.setInterval(1000);
    m_searchTimer.setSingleShot(true);
    connect(&m_searchTimer, &QTimer::timeout, this, &DialogAdvancedSearch::doSearch);

    for (QLineEdit* edit : { m_form->edDevName, m_form->edDevSerial, m_form->edDevSim })
        connect(edit, &QLineEdit::textChanged, this, &DialogAdvancedSearch::onSearchEdited);
    connect(m_devicesTree.treeModel(), &QAbstractItemModel::dataChanged, this,
        &DialogAdvancedSearch::onSearchEdited);
    connect(m_form->listDeviceTypes->model(), &QAbstractItemModel::dataChanged, this,
        &DialogAdvancedSearch::onSearchEdited);
    QAbstractItemModel* infoModel = m_infoFields.table()->infoModel();
    connect(
        infoModel, &QAbstractItemModel::dataChanged, this, &DialogAdvancedSearch::onSearchEdited);
    // A deleted condition row changes the search as much as an edited one.
    connect(
        infoModel, &QAbstractItemModel::rowsRemoved, this, &DialogAdvancedSearch::onSearchEdited);
    connect(&m_groupButton, &QPushButton::toggled, this, &DialogAdvancedSearch::onSearchEdited);
    connect(m_iconButton, &IconViewerButton::idIconChanged, this,
        &DialogAdvancedSearch::onSearchEdited);
}

void DialogAdvancedSearch::setDatabase(QSqlDatabase* db)
{
    m_database = db;
    m_devicesTree.setDatabase(db);
    m_iconButton->db = db;
}

void DialogAdvancedSearch::onSearchEdited()
{
    // m_loading starts true, so nothing is scheduled until the first reset finishes. reset,
    // clearForm and loadClause set it while they fill the form.
    if (!m_loading)
        m_searchTimer.start();
}

void DialogAdvancedSearch::toggleTypeRow(const QModelIndex& index)
{
    QAbstractItemModel* model = m_form->listDeviceTypes->model();
    // The list has no selection, so a press simply flips a checkable row's check. That change
    // emits dataChanged and schedules a search. Rows without the checkable flag are ignored.
    if (!index.isValid() || !(model->flags(index) & Qt::ItemIsUserCheckable))
        return;
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

void DialogAdvancedSearch::reset()
{
    // The type list is rebuilt on every call. Without a database it stays empty and the
    // information fields are untouched, but the devices tree is still loaded.
    m_loading = true;
    m_form->listDeviceTypes->clear();
    if (m_database) {
        PBInfoFields fields;
        // Only fields of the searchable type are offered as conditions.
        DialogDeviceEditor::dbLoadInfoFields(m_database, &fields, SearchableFieldType);
        m_infoFields.setInfoFields(fields);
        m_infoFields.setReadOnly(false);

        PBDevTypes types;
        DialogDeviceEditor::dbLoadDevTypes(m_database, &types);
        for (const PBDevType& type : types.devtypes()) {
            auto* row = new QListWidgetItem(
                QIcon(QStringLiteral(":/img/tracker.png")), QString::fromStdString(type.name()));
            row->setData(IdRole, type.id());
            row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
            row->setCheckState(Qt::Unchecked);
            m_form->listDeviceTypes->addItem(row);
        }
    }
    m_devicesTree.loadDevices(true);
    m_loading = false;
}

void DialogAdvancedSearch::clearForm()
{
    m_loading = true;
    // An edit still waiting would otherwise search the emptied form.
    m_searchTimer.stop();
    // With m_clause emptied, a following loadClause of the previous clause is not skipped as
    // already shown.
    m_clause = QJsonObject();
    StandardTreeModel* tree = m_devicesTree.treeModel();
    for (const QModelIndex& index : tree->indexesByData(int(Qt::Checked), Qt::CheckStateRole))
        tree->setCheckState(index, Qt::Unchecked);
    for (int row = 0; row < m_form->listDeviceTypes->count(); ++row)
        m_form->listDeviceTypes->item(row)->setCheckState(Qt::Unchecked);
    m_form->edDevName->clear();
    m_form->edDevSerial->clear();
    m_form->edDevSim->clear();
    m_infoFields.clear();
    m_groupButton.setChecked(true);
    m_iconButton->setIconIds({});
    m_loading = false;
}

void DialogAdvancedSearch::doSearch()
{
    QJsonObject clause;
    QList<int> devices;
    QList<int> groups;
    // Objects come with positive ids and groups with negated ones. Example: 7 goes to objects as
    // 7, and -4 goes to groups as 4.
    for (int id : m_devicesTree.checkedDevices(false)) {
        if (id > 0)
            devices << id;
        else
            groups << -id;
    }
    // Each part is inserted only when non-empty, so the SQL text and the comparison see only the
    // conditions actually chosen.
    if (!groups.isEmpty())
        clause.insert(IdDevGroups, toArray(groups));
    if (!devices.isEmpty())
        clause.insert(IdDevs, toArray(devices));

    const QList<QPair<QString, QLineEdit*>> texts = { { DevName, m_form->edDevName },
        { Serial, m_form->edDevSerial }, { Sim, m_form->edDevSim } };
    for (const auto& text : texts)
        if (!text.second->text().isEmpty())
            clause.insert(text.first, text.second->text());

    QJsonArray infoRows;
    const PBDeviceInfoRows conditions = m_infoFields.infoRows();
    for (const PBDeviceInfoRow& row : conditions.rows())
        infoRows.append(QJsonObject { { QStringLiteral("idField"), row.idfield() },
            { QStringLiteral("value"), QString::fromStdString(row.value()) } });
    if (!infoRows.isEmpty())
        clause.insert(InfoRows, infoRows);

    QList<int> types;
    for (int row = 0; row < m_form->listDeviceTypes->count(); ++row) {
        const QListWidgetItem* item = m_form->listDeviceTypes->item(row);
        if (item->checkState() == Qt::Checked)
            types << item->data(IdRole).toInt();
    }
    if (!types.isEmpty())
        clause.insert(DevTypes, toArray(types));

    const QList<int> icons = m_iconButton->iconIds();
    if (!icons.isEmpty())
        clause.insert(IdIcons, toArray(icons));

    // The SQL is built before ShowGroups is added, so grouping does not enter the where-text. It
    // does take part in the comparison, so toggling grouping alone still emits.
    clause.insert(Sql, clauseToSql(clause));
    clause.insert(ShowGroups, m_groupButton.isChecked());
    // An unchanged clause emits nothing, e.g. an edit undone within the delay.
    if (clause == m_clause)
        return;
    m_clause = clause;
    emit clauseChanged(m_clause);
}

void DialogAdvancedSearch::checkGroups(QList<int> ids)
{
    StandardTreeModel* tree = m_devicesTree.treeModel();
    // Each wanted id checks one group row, and qAbs matches whatever sign the row stores. The loop
    // stops early once every id is placed; ids with no row are ignored.
    for (const QModelIndex& index : tree->indexesByData(GroupKind, KindRole)) {
        if (ids.isEmpty())
            return;
        if (ids.removeOne(qAbs(index.data(IdRole).toInt())))
            tree->setCheckState(index, Qt::Checked);
    }
}

void DialogAdvancedSearch::loadClause(const QJsonObject& obj)
{
    // A clause equal to the one shown is not reloaded.
    if (obj == m_clause)
        return;
    qCDebug(lcObjects) << Q_FUNC_INFO << obj;
    clearForm();
    // clearForm clears m_loading at its end, so it is set again for the filling below.
    m_loading = true;

    checkGroups(idsOf(obj.value(IdDevGroups)));
    QList<int> devices;
    // Non-positive and repeated object ids are dropped before checking.
    for (int id : idsOf(obj.value(IdDevs)))
        if (id > 0 && !devices.contains(id))
            devices << id;
    m_devicesTree.setCheckedDevices(devices);

    m_form->edDevName->setText(obj.value(DevName).toString());
    m_form->edDevSerial->setText(obj.value(Serial).toString());
    m_form->edDevSim->setText(obj.value(Sim).toString());

    // A row missing "idField" or "value" becomes field 0 or an empty value.
    for (const QJsonValue& v : obj.value(InfoRows).toArray()) {
        const QJsonObject row = v.toObject();
        PBDeviceInfoRow infoRow;
        infoRow.set_idfield(row.value(QStringLiteral("idField")).toInt());
        infoRow.set_value(row.value(QStringLiteral("value")).toString().toStdString());
        m_infoFields.addInfoRow(infoRow);
    }
    m_infoFields.setReadOnly(false);

    // Types can be checked only if reset has filled the list; ids with no row are ignored.
    QList<int> types = idsOf(obj.value(DevTypes));
    for (int row = 0; row < m_form->listDeviceTypes->count(); ++row) {
        QListWidgetItem* item = m_form->listDeviceTypes->item(row);
        if (types.removeOne(item->data(IdRole).toInt()))
            item->setCheckState(Qt::Checked);
    }
    m_iconButton->setIconIds(idsOf(obj.value(IdIcons)));
    // A clause without ShowGroups keeps grouping on.
    m_groupButton.setChecked(obj.value(ShowGroups).toBool(true));

    // The clause is stored as given, without emitting clauseChanged; callers that need the signal
    // emit it themselves, as saveResult does.
    m_clause = obj;
    m_loading = false;
}

QJsonArray DialogAdvancedSearch::findDevices(const QString& where)
{
    QJsonArray ids;
    // No database or an empty condition means no query, and an empty result.
    if (!m_database || where.isEmpty())
        return ids;
    // The clause compares names through qupper(); this connection may not
    // have run a clause before.
    registerQupper(*m_database);
    SqlQuery query(m_database, QStringLiteral("DialogAdvancedSearch"));
    // A failed statement yields an empty array, the same as no match.
    if (!query.exec(QStringLiteral("select id_dev from device where ") + where))
        return ids;
    while (query.next())
        ids.append(query.value(0).toInt());
    return ids;
}

QString DialogAdvancedSearch::askName(const QString& title)
{
    return TextPrompt::getText(this, title, tr("Введите название"));
}

void DialogAdvancedSearch::onMenuSaveClicked(QAction* act)
{
    if (!act)
        return;
    // With no SQL in the last clause (nothing searched yet, or a cleared form), the user is told
    // nothing was chosen.
    if (m_clause.value(Sql).toString().isEmpty()) {
        ModalBox::information(this, tr("Ошибка"), tr("Ничего не выбрано"));
        return;
    }
    switch (act->data().toInt()) {
    case SaveConditions: {
        const QString name = askName(tr("Сохранить поиск"));
        // An empty name, e.g. a cancelled prompt, saves nothing.
        if (!name.isEmpty())
            emit clauseSave(name);
        break;
    }
    case SaveResult:
        saveResult();
        break;
    default:
        break;
    }
}

// The list tabs save the clause last emitted, so the found ids are emitted as
// the clause before the name: the saved list holds exactly the objects found
// now, not the conditions.
void DialogAdvancedSearch::saveResult()
{
    const QString name = askName(tr("Сохранить список"));
    if (name.isEmpty())
        return;
    // The condition is run against the cache now, so the list reflects today's matches.
    const QJsonArray found = findDevices(m_clause.value(Sql).toString());
    if (found.isEmpty()) {
        ModalBox::information(this, tr("Ошибка"), tr("Ничего не найдено"));
        return;
    }
    QJsonObject ids { { IdDevs, found } };
    // The new clause holds only the found object ids, with its own SQL and the current grouping.
    ids.insert(Sql, clauseToSql(ids));
    ids.insert(ShowGroups, m_groupButton.isChecked());
    // loadClause shows the id list in the form and stores it but emits nothing, hence the explicit
    // emit before the name.
    loadClause(ids);
    emit clauseChanged(m_clause);
    emit clauseSave(name);
}
