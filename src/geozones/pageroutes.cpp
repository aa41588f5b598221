/*
 * Runs the routes page: a list of routes from the client and a form with name, ordered geozone
 * points, maximum duration and length, and a control geozone. Every routesLoaded from the client
 * rebuilds the list through reloadRoutes, which keeps the current route by id and may then append
 * a route waiting to be added. m_changed marks a new route or edited points; leaving such a route,
 * or adding another, asks to save and sends through sendRoute. A new route exists only in the
 * list, as its last row with id 0, until it is saved or dropped, and m_filling stops the duration
 * edit from writing back while the form is filled.
 */
#include "pageroutes.h"
#include "applogging.h"
#include "dialogrouteeditor.h"
#include "geozoneresources.h"
#include "geozonesclient.h"
#include "limitfields.h"
#include "modalbox.h"
#include "simplegeozonestreeview.h"
#include "ui_pageroutes.h"

#include "textprompt.h"

#include <QAbstractButton>
#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPersistentModelIndex>
#include <QScopedValueRollback>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <cstdlib>

namespace {
// Upper bound handed to LimitFields::showWidened for the maximum length spin box.
const int MaxLengthMaximum = 1000;
// Dynamic property on the control geozone button holding the chosen geozone id; no value means
// none is set.
const char* const IdGeoProperty = "idGeo";
const QString Warning = QStringLiteral("Предупреждение");
const QString Error = QStringLiteral("Ошибка");
} // namespace

PageRoutes::PageRoutes(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::PageRoutes)
    , m_routesModel(new QStandardItemModel(this))
{
    initGeozoneResources();
    m_ui->setupUi(this);
}

PageRoutes::~PageRoutes()
{
    delete m_ui;
}

void PageRoutes::setGeoClient(GeoZonesClient* client)
{
    // The old client is disconnected first, so setting the same client again does not connect
    // reloadRoutes twice and a replaced client no longer reloads the page.
    if (m_client)
        disconnect(m_client, &GeoZonesClient::routesLoaded, this, &PageRoutes::reloadRoutes);
    m_client = client;
    if (m_client)
        connect(m_client, &GeoZonesClient::routesLoaded, this, &PageRoutes::reloadRoutes);
}

void PageRoutes::init()
{
    // The view's selection model belongs to the model just set, so the signal is connected after
    // setModel.
    m_ui->listRoutes->setModel(m_routesModel);
    connect(m_ui->listRoutes->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        &PageRoutes::onCurrentRouteChanged);
    connect(m_ui->btnAdd, &QPushButton::clicked, this, &PageRoutes::onBtnAddClicked);
    connect(m_ui->btnDel, &QPushButton::clicked, this, &PageRoutes::onBtnDelClicked);
    connect(m_ui->btnEdit, &QPushButton::clicked, this, &PageRoutes::onBtnEditClicked);
    connect(m_ui->btnSave, &QPushButton::clicked, this, &PageRoutes::onBtnSaveClicked);
    connect(m_ui->btnContolGeoZone, &QPushButton::clicked, this,
        &PageRoutes::onBtnControlGeoZoneClicked);
    // Cancel means reload: every unsaved edit goes, a route waiting to be
    // added included.
    connect(m_ui->btnCancel, &QPushButton::clicked, this, [this] {
        m_pendingRouteName.clear();
        reloadRoutes();
    });

    // Only a new route or edited points make leaving the route ask; the
    // other fields go with the next save.
    connect(m_ui->teMaxDuration, &QTimeEdit::timeChanged, this, [this](const QTime& time) {
        // m_filling is raised whenever the form is filled, so only user edits of the time change
        // m_maxDuration.
        if (!m_filling)
            m_maxDuration = LimitFields::withTimeOfDay(m_maxDuration, time);
    });
}

void PageRoutes::reloadRoutes()
{
    qCDebug(lcGeozones) << Q_FUNC_INFO;
    // Cleared before the list is rebuilt so the selection changes below never ask to save.
    m_changed = false;
    m_routesModel->clear();
    if (m_client && !m_client->routes().isEmpty()) {
        for (const QJsonObject& route : m_client->routes()) {
            auto* item = new QStandardItem(route.value(QStringLiteral("name")).toString());
            item->setData(route.value(QStringLiteral("id")).toInt(), RouteIdRole);
            m_routesModel->appendRow(item);
        }
        // The previous route is kept by id, otherwise the first row is chosen. Example: ids 3, 7,
        // 9 with 7 current select row 1; if 7 is gone, row 0.
        QModelIndex target = m_routesModel->index(0, 0);
        if (m_currentRouteId != 0) {
            const QModelIndexList hits
                = m_routesModel->match(target, RouteIdRole, m_currentRouteId, 1, Qt::MatchExactly);
            if (!hits.isEmpty())
                target = hits.first();
        }
        // setCurrentIndex does not signal when the index is already current, so the handler is
        // called directly to refill the form.
        if (m_ui->listRoutes->currentIndex() == target)
            onCurrentRouteChanged(target, QModelIndex());
        else
            m_ui->listRoutes->setCurrentIndex(target);
    } else {
        onCurrentRouteChanged(QModelIndex(), QModelIndex());
    }
    // A route named while the previous edits were being saved is added only now, after the list
    // holds the saved data.
    if (!m_pendingRouteName.isEmpty()) {
        const QString name = m_pendingRouteName;
        m_pendingRouteName.clear();
        appendNewRoute(name);
    }
}

bool PageRoutes::askToSave()
{
    return ModalBox::question(this, Warning, QStringLiteral("Сохранить изменения маршрута?"),
               QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

void PageRoutes::onCurrentRouteChanged(const QModelIndex& cur, const QModelIndex& prev)
{
    Q_UNUSED(prev);
    // Persistent, because removing the unsaved row below can invalidate cur; an invalid copy then
    // shows that cur was the removed row.
    const QPersistentModelIndex current(cur);
    if (m_changed) {
        if (askToSave()) {
            // The edited route stays shown, while the list has moved on,
            // until its saved version comes back and is selected by id.
            sendRoute();
            return;
        }
        m_changed = false;
        // The unsaved route is always the last row, since appendNewRoute puts it there.
        if (m_currentRouteId == 0 && m_routesModel->rowCount() > 0) {
            m_routesModel->removeRow(m_routesModel->rowCount() - 1);
            // Removing the current row has already shown its successor.
            if (!current.isValid() && cur.isValid())
                return;
        }
    }

    m_ui->wgtOptions->setEnabled(current.isValid());
    // Points are cleared before the route is read; a route the client does not have leaves them
    // empty.
    m_points.clear();
    if (current.isValid()) {
        m_currentRouteId = current.data(RouteIdRole).toInt();
        {
            QScopedValueRollback<bool> filling(m_filling, true);
            m_ui->edName->setText(current.data().toString());
        }
        fillRoute(m_currentRouteId);
        updateRoutePoints();
    } else {
        clearForm();
        m_currentRouteId = -1;
    }
    // While a new route is unsaved the list and its buttons wait for it to
    // be saved or cancelled.
    m_ui->wgtRoutes->setEnabled(m_currentRouteId != 0);
}

void PageRoutes::fillRoute(int id)
{
    if (!m_client)
        return;
    QScopedValueRollback<bool> filling(m_filling, true);
    for (const QJsonObject& route : m_client->routes()) {
        if (route.value(QStringLiteral("id")).toInt() != id)
            continue;
        // An empty list has no points; an empty part between two commas is
        // shown as the point 0, which no geozone has.
        const QString list = route.value(QStringLiteral("geozones_list")).toString();
        if (!list.isEmpty()) {
            // Example: "12,-5,7" gives the points 12, -5 and 7.
            for (const QString& part : list.split(QLatin1Char(',')))
                m_points << part.toInt();
        }
        // Limits the widgets cannot show whole (a day or more, beyond the
        // spin box's range) are kept as stored.
        m_maxDuration = route.value(QStringLiteral("max_duration")).toInt();
        m_ui->teMaxDuration->setTime(LimitFields::timeOfDay(m_maxDuration));
        LimitFields::showWidened(m_ui->spBoxMaxLength, 0, MaxLengthMaximum,
            route.value(QStringLiteral("max_length")).toInt());
        // A control id of 0, or one the client has no geozone for, shows the button as unset.
        const int control = route.value(QStringLiteral("control_geozone")).toInt();
        const QJsonObject geozone = control != 0 ? m_client->geoZoneJson(control) : QJsonObject();
        if (geozone.isEmpty())
            setControlGeozone(0, QString());
        else
            setControlGeozone(control, geozone.value(QStringLiteral("name")).toString());
        // Only the first route with the id is used.
        break;
    }
}

void PageRoutes::clearForm()
{
    // The guard keeps the reset time from being written back through timeChanged.
    QScopedValueRollback<bool> filling(m_filling, true);
    m_ui->edName->clear();
    m_maxDuration = 0;
    m_ui->teMaxDuration->setTime(QTime(0, 0));
    LimitFields::showWidened(m_ui->spBoxMaxLength, 0, MaxLengthMaximum, 0);
    m_ui->tEdGeozones->clear();
}

void PageRoutes::setControlGeozone(int id, const QString& name)
{
    if (id == 0) {
        m_ui->btnContolGeoZone->setText(QStringLiteral(" Выбрать"));
        // An empty QVariant, not 0, marks no choice; sendRoute reads it as 0 and the selection
        // dialog then preselects nothing.
        m_ui->btnContolGeoZone->setProperty(IdGeoProperty, QVariant());
    } else {
        m_ui->btnContolGeoZone->setText(QLatin1Char(' ') + name);
        m_ui->btnContolGeoZone->setProperty(IdGeoProperty, id);
    }
}

void PageRoutes::updateRoutePoints()
{
    m_ui->tEdGeozones->clear();
    QString lines;
    int number = 1;
    for (int point : qAsConst(m_points)) {
        const QJsonObject geozone
            = m_client ? m_client->geoZoneJson(std::abs(point)) : QJsonObject();
        if (geozone.isEmpty()) {
            lines
                += QStringLiteral("%1. <span style='color: \"gray\"'>Нет данных: ID %2</span><br>")
                       .arg(number)
                       .arg(std::abs(point));
        } else {
            const QString color
                = point < 1 ? QStringLiteral("firebrick") : QStringLiteral("darkGreen");
            // Names are HTML-escaped because the list is set as HTML.
            lines += QStringLiteral("%1. <span style='color: \"%2\"'>%3</span><br>")
                         .arg(QString::number(number), color,
                             geozone.value(QStringLiteral("name")).toString().toHtmlEscaped());
        }
        ++number;
    }
    m_ui->tEdGeozones->setHtml(lines);
}

void PageRoutes::onBtnAddClicked()
{
    bool ok = false;
    const QString name = TextPrompt::getText(this, QStringLiteral("Создание маршрута"),
        QStringLiteral("Название маршрута"), QStringLiteral("Новый маршрут"), &ok);
    if (!ok || name.isEmpty())
        return;
    // The edits of the shown route are settled before the new route exists,
    // so they are never sent as the new route.
    if (m_changed) {
        if (askToSave()) {
            // The new name is kept only when the save went out; reloadRoutes then appends it once
            // the saved list arrives. Either way nothing more happens now.
            if (sendRoute())
                m_pendingRouteName = name;
            return;
        }
        m_changed = false;
        // Declining drops the unsaved route or refills the saved one from the client, so its edits
        // are gone before the new route is added.
        if (m_currentRouteId == 0) {
            m_routesModel->removeRow(m_routesModel->rowCount() - 1);
        } else {
            fillRoute(m_currentRouteId);
            updateRoutePoints();
        }
    }
    appendNewRoute(name);
}

void PageRoutes::appendNewRoute(const QString& name)
{
    auto* item = new QStandardItem(name);
    item->setData(0, RouteIdRole);
    m_routesModel->appendRow(item);
    // m_changed is set only after the row becomes current, so the selection change to the new row
    // does not ask to save it; leaving it later does.
    m_currentRouteId = 0;
    m_ui->listRoutes->setCurrentIndex(m_routesModel->index(m_routesModel->rowCount() - 1, 0));
    m_changed = true;
}

void PageRoutes::onBtnDelClicked()
{
    const QModelIndex index = m_ui->listRoutes->currentIndex();
    if (!index.isValid())
        return;
    if (ModalBox::question(this, QStringLiteral("Удаление маршрута"),
            QStringLiteral("Вы действительно хотите удалить %1").arg(index.data().toString()),
            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The route named in the question is the one that goes.
    const int id = index.data(RouteIdRole).toInt();
    // An unsaved route is only removed from the list; m_changed is cleared first so the resulting
    // selection change does not ask to save it.
    if (id == 0) {
        m_changed = false;
        m_routesModel->removeRow(m_routesModel->rowCount() - 1);
    } else if (m_client) {
        m_client->deleteRoute(id);
    }
}

void PageRoutes::onBtnEditClicked()
{
    // -1 means no route is current.
    if (m_currentRouteId == -1 || !m_client)
        return;
    auto* dialog = new DialogRouteEditor(this);
    dialog->setGeozoneLists(&m_client->groups(), &m_client->geozones());
    dialog->setRoutePoints(m_points);
    dialog->connectButtons();
    // Only an accepted dialog replaces the points and marks the route changed; the list is then
    // redrawn from the new points.
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        m_points = dialog->routePoints();
        m_changed = true;
        qCDebug(lcGeozones) << "New route" << m_points;
        updateRoutePoints();
    });
    dialog->show();
}

bool PageRoutes::sendRoute()
{
    qCDebug(lcGeozones) << "Save route" << m_currentRouteId;
    // Points are sent as comma-separated ids with their signs, the format fillRoute splits.
    QStringList parts;
    for (int point : qAsConst(m_points))
        parts << QString::number(point);
    const QString pointsText = parts.join(QLatin1Char(','));
    if (m_ui->edName->text().isEmpty()) {
        ModalBox::warning(this, Error, QStringLiteral("Название маршрута не может быть пустым."));
        m_ui->edName->setFocus();
        return false;
    }
    if (pointsText.isEmpty()) {
        ModalBox::warning(this, Error, QStringLiteral("Маршрут не содержит точек."));
        return false;
    }
    // 0 when no control geozone is set, since the property is then empty.
    const int control = m_ui->btnContolGeoZone->property(IdGeoProperty).toInt();
    emit startSpinner(this);
    if (m_client) {
        // Id 0 is sent for a route not yet saved.
        m_client->saveRoute(m_currentRouteId, m_ui->edName->text(), pointsText, int(m_maxDuration),
            m_ui->spBoxMaxLength->value(), control);
    }
    // true once both checks pass, even without a client.
    return true;
}

void PageRoutes::onBtnSaveClicked()
{
    sendRoute();
}

void PageRoutes::onBtnControlGeoZoneClicked()
{
    if (!m_client)
        return;
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("dialogControlGeozone"));
    dialog->setWindowTitle(QStringLiteral("Контрольная геозона"));
    // The dialog deletes itself however it is closed.
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    auto* layout = new QVBoxLayout(dialog);
    auto* tree = new SimpleGeozonesTreeView(dialog);
    tree->model.setGroupsJson(&m_client->groups());
    tree->model.setGeozonesJson(&m_client->geozones());
    tree->reload(true);
    tree->expandAll();
    const QVariant chosen = m_ui->btnContolGeoZone->property(IdGeoProperty);
    // The current control geozone is preselected when one is set.
    if (chosen.isValid())
        tree->setCurrentId(chosen);
    layout->addWidget(tree);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Reset, dialog);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::clicked, dialog,
        [this, dialog, tree, buttons](QAbstractButton* button) {
            const QDialogButtonBox::StandardButton which = buttons->standardButton(button);
            if (which == QDialogButtonBox::Ok) {
                const QModelIndex current = tree->currentIndex();
                const int id
                    = current.isValid() ? current.data(SimpleGeozonesTreeModel::IdRole).toInt() : 0;
                // No current row, or a row whose IdRole is 0 or less, is refused and the dialog
                // stays open.
                if (id <= 0) {
                    ModalBox::warning(this, Error, QStringLiteral("Геозона не выбрана."));
                    return;
                }
                setControlGeozone(id, current.data().toString());
            } else if (which == QDialogButtonBox::Reset) {
                setControlGeozone(0, QString());
            } else {
                // Any other button leaves the dialog open.
                return;
            }
            // accept emits finished, which schedules the deletion connected above.
            dialog->accept();
        });
    dialog->show();
}
