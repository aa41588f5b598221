/*
 * Edits the ordered points of one route in a modal dialog. setGeozoneLists fills the geozone tree,
 * setRoutePoints turns signed ids into list rows, and the add and remove slots change only the
 * list model. Only onAccepted copies the rows back into m_routePoints, so a rejected dialog still
 * holds the points it was given. The dialog deletes itself later once it has finished, whether it
 * was accepted or rejected.
 */
#include "dialogrouteeditor.h"
#include "applogging.h"
#include "geozoneresources.h"
#include "mystandarditemmodel.h"
#include "simplegeozonestreeview.h"
#include "ui_dialogrouteeditor.h"

#include <QDebug>
#include <QIcon>
#include <QStandardItem>
#include <cstdlib>

namespace {
const char* const ExcludingIcon = ":/img/window-close-12.png";
}

DialogRouteEditor::DialogRouteEditor(QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui::DialogRouteEditor)
    , m_model(new MyStandardItemModel(this))
{
    initGeozoneResources();
    m_ui->setupUi(this);
    setWindowTitle(QStringLiteral("Точки маршрута"));
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &DialogRouteEditor::onAccepted);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // finished is emitted for accept and reject alike, so every way of closing the dialog
    // schedules its deletion.
    connect(this, &QDialog::finished, this, &QObject::deleteLater);
    m_ui->listRoutePoints->setModel(m_model);
    m_tree = new SimpleGeozonesTreeView(this);
    m_ui->ltGeozonesTree->addWidget(m_tree);
    setModal(true);
}

DialogRouteEditor::~DialogRouteEditor()
{
    qCDebug(lcGeozones) << Q_FUNC_INFO;
    m_ui->listRoutePoints->setModel(nullptr);
    delete m_ui;
}

void DialogRouteEditor::setGeozoneLists(
    const QList<QJsonObject>* groups, const QList<QJsonObject>* geozones)
{
    m_tree->model.setGroupsJson(groups);
    m_tree->model.setGeozonesJson(geozones);
    m_tree->reload(true);
    m_tree->expandAll();
}

QStandardItem* DialogRouteEditor::pointItem(const QString& text, int point, bool excluding)
{
    auto* item = new QStandardItem(text);
    item->setData(point, PointIdRole);
    if (excluding) {
        item->setForeground(QColor(QStringLiteral("red")));
        item->setIcon(QIcon(QString::fromLatin1(ExcludingIcon)));
    }
    return item;
}

// Each point is looked up by its absolute id anywhere in the tree. A found point shows the tree's
// text and is marked excluding when negative, so -7 finds geozone 7 and shows it red with the
// close icon. An id missing from the tree gets a "Нет данных" row without the mark but keeps its
// signed id, so accepting writes it back unchanged. setGeozoneLists must run first, or every point
// gets that row.
void DialogRouteEditor::setRoutePoints(const QList<int>& points)
{
    m_model->clear();
    m_routePoints = points;
    const QAbstractItemModel& tree = m_tree->model;
    for (int point : points) {
        QModelIndexList hits;
        // The model's index(0, 0) is only valid when it has rows, so an empty tree skips the
        // search and each point falls to the no-data row.
        if (tree.rowCount() > 0)
            hits = tree.match(tree.index(0, 0), SimpleGeozonesTreeModel::IdRole, std::abs(point), 1,
                Qt::MatchExactly | Qt::MatchRecursive);
        if (!hits.isEmpty())
            m_model->appendRow(pointItem(hits.first().data().toString(), point, point < 0));
        else
            m_model->appendRow(
                pointItem(QStringLiteral("Нет данных: ID %1").arg(point), point, false));
    }
}

// The three buttons do nothing until this runs, and each call adds one more connection per button.
void DialogRouteEditor::connectButtons()
{
    connect(m_ui->btnRouteAddGeozone, &QPushButton::clicked, this,
        &DialogRouteEditor::onBtnRouteAddGeoZoneClicked);
    connect(m_ui->btnRouteAddExcludeGeozone, &QPushButton::clicked, this,
        &DialogRouteEditor::onBtnRouteAddExcludeGeoZoneClicked);
    connect(m_ui->btnRouteRemoveGeozone, &QPushButton::clicked, this,
        &DialogRouteEditor::onBtnRouteRemoveGeoZoneClicked);
}

// Only a geozone row is added. No current row, a group row or a row with id 0 leaves the list
// unchanged. An excluding point stores the negated id, so geozone 12 is added as -12.
void DialogRouteEditor::addCurrentGeozone(bool excluding)
{
    const QModelIndex current = m_tree->currentIndex();
    if (!current.isValid()
        || current.data(SimpleGeozonesTreeModel::KindRole).toString() == QLatin1String("group"))
        return;
    const int id = current.data(SimpleGeozonesTreeModel::IdRole).toInt();
    if (id == 0)
        return;
    m_model->appendRow(pointItem(current.data().toString(), excluding ? -id : id, excluding));
}

void DialogRouteEditor::onBtnRouteAddGeoZoneClicked()
{
    addCurrentGeozone(false);
}

void DialogRouteEditor::onBtnRouteAddExcludeGeoZoneClicked()
{
    addCurrentGeozone(true);
}

// The selection is read again after each removal because removing a row shifts the rows below it.
// The loop ends once the selection model, which drops removed rows, reports nothing selected.
void DialogRouteEditor::onBtnRouteRemoveGeoZoneClicked()
{
    QItemSelectionModel* selection = m_ui->listRoutePoints->selectionModel();
    while (!selection->selectedIndexes().isEmpty())
        m_model->removeRow(selection->selectedIndexes().first().row());
}

// Rows are read top to bottom, so the route keeps the order the list shows.
void DialogRouteEditor::onAccepted()
{
    m_routePoints.clear();
    for (int row = 0; row < m_model->rowCount(); ++row)
        m_routePoints << m_model->index(row, 0).data(PointIdRole).toInt();
    accept();
}
