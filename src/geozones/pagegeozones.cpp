/*
 * Builds and runs the geozone page: a tree of groups and geozones above a scrollable property
 * form, plus floating tool panels for map work. Making a tree row current loads that geozone from
 * the client into the GeozoneProperties object, and the form, buttons and map layer follow it;
 * leaving a modified geozone asks to save first. Drawing or reshaping goes through the layer:
 * beginMapWork disables the page and shows a panel, the layer's edited signal feeds the geometry
 * back into the form, and finishMapEditing enables the page again. Saving sends the geozone to the
 * client, and its saved and loaded signals end in reload, which makes the saved id current.
 */
#include "pagegeozones.h"
#include "applogging.h"

#include "geozoneproperties.h"
#include "geozoneresources.h"
#include "geozonesclient.h"
#include "geozoneslayer.h"
#include "hintkind.h"
#include "hintlabel.h"
#include "hintlayout.h"
#include "modalbox.h"

#include "textprompt.h"

#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>
#include <cstdlib>

namespace {
// Item data role read only by the delete handler, to tell whether a group still holds anything.
const int HasChildrenRole = 259;
// Default offered when a newly drawn geozone is named, and used when the entered name is empty.
const char* const NewGeozoneName = "Новая геозона";

// Ids are taken by absolute value, so a row whose IdRole holds -5 gives 5; an invalid index gives
// 0.
int itemId(const QModelIndex& index)
{
    return std::abs(index.data(SimpleGeozonesTreeModel::IdRole).toInt());
}

// A row counts as a group only when its KindRole text is exactly "group"; an invalid index is
// never a group.
bool isGroup(const QModelIndex& index)
{
    return index.data(SimpleGeozonesTreeModel::KindRole).toString() == QLatin1String("group");
}

// Creates a parentless button, which the layout or widget it is later added to takes over. The
// tooltip is set only when one is given.
QPushButton* button(
    const QIcon& icon, const QString& text, const QString& name, const QString& tip = QString())
{
    auto* b = new QPushButton(icon, text);
    b->setObjectName(name);
    if (!tip.isEmpty())
        b->setToolTip(tip);
    return b;
}
} // namespace

PageGeozones::PageGeozones(QWidget* parent)
    : QWidget(parent)
{
    initGeozoneResources();
    buildForm();
}

PageGeozones::~PageGeozones()
{
    qCDebug(lcGeozones) << Q_FUNC_INFO;
    // Reverts any drawing or reshaping still open on the map and takes the edit hint away before
    // the panels go.
    finishMapEditing(true);
    // Panels not in the hint column have no parent.
    delete m_drawPanel;
    // The QPointer members are null if a panel was already destroyed with a parent, and deleting
    // null does nothing.
    delete m_editPanel;
}

void PageGeozones::buildForm()
{
    setObjectName(QStringLiteral("PageGeozones"));
    resize(309, 663);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    layout->addWidget(m_splitter);

    m_wgtTree = new QWidget;
    m_wgtTree->setObjectName(QStringLiteral("wgtTree"));
    auto* treeGrid = new QGridLayout(m_wgtTree);
    auto* treeLayout = new QVBoxLayout;
    treeLayout->setObjectName(QStringLiteral("layoutGeozonesTree"));
    treeLayout->addWidget(&m_tree);
    treeGrid->addLayout(treeLayout, 0, 0, 1, 3);
    treeGrid->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
    m_btnAdd = button(QIcon(QStringLiteral(":/src_res/add-16.png")), QStringLiteral(" Добавить"),
        QStringLiteral("btnAdd"), QStringLiteral("Добавить геозону"));
    m_btnAdd->setAutoDefault(true);
    m_btnDelete = button(QIcon(QStringLiteral(":/src_res/x-mark-4-16.png")),
        QStringLiteral(" Удалить"), QStringLiteral("btnDelete"), QStringLiteral("Удалить геозону"));
    treeGrid->addWidget(m_btnAdd, 1, 1);
    treeGrid->addWidget(m_btnDelete, 1, 2);
    m_splitter->addWidget(m_wgtTree);

    m_wgtOptions = new QScrollArea;
    m_wgtOptions->setObjectName(QStringLiteral("wgtOptions"));
    m_wgtOptions->setWidgetResizable(true);
    // The form stays disabled until a geozone, not a group, becomes current or a drawn geozone is
    // fed in.
    m_wgtOptions->setEnabled(false);
    auto* contents = new QWidget;
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    auto* options = new QVBoxLayout(contents);
    options->setContentsMargins(0, 0, 0, 0);
    options->setSpacing(4);
    m_props = new GeozoneProperties(nullptr, contents);
    options->addWidget(m_props);

    // The name gets the centring button beside it.
    m_name = m_props->findChild<QLineEdit*>(QStringLiteral("edName"));
    m_btnEdit = m_props->findChild<QPushButton*>(QStringLiteral("btnEdit"));
    m_btnShow = button(QIcon(QStringLiteral(":/img/compass-12.png")), QString(),
        QStringLiteral("btnShow"), QStringLiteral("Отцентрировать карту"));
    m_btnShow->setMaximumHeight(22);
    m_props->grid()->removeWidget(m_name);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(m_btnShow);
    nameRow->addWidget(m_name);
    // The name row is put back at row 2 across both columns of the property grid, behind the
    // centring button.
    m_props->grid()->addLayout(nameRow, 2, 0, 1, 2);

    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("line_3"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    options->addWidget(line);
    auto* buttons = new QHBoxLayout;
    buttons->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnSave = button(QIcon(QStringLiteral(":/img/save-16.png")), QStringLiteral(" Сохранить"),
        QStringLiteral("btnSave"), QStringLiteral("Сохранить"));
    m_btnCancel = button(QIcon(QStringLiteral(":/img/window-close-12.png")),
        QStringLiteral(" Отменить"), QStringLiteral("btnCancel"));
    buttons->addWidget(m_btnSave);
    buttons->addWidget(m_btnCancel);
    options->addLayout(buttons);
    options->addStretch(1);
    m_wgtOptions->setWidget(contents);
    m_splitter->addWidget(m_wgtOptions);

    // Save and Cancel follow every modifiedChecked report, so they are enabled only while the last
    // report was a change.
    connect(m_props, &GeozoneProperties::modifiedChecked, this, [this](bool modified) {
        m_btnSave->setEnabled(modified);
        m_btnCancel->setEnabled(modified);
    });
}

void PageGeozones::setGeoClient(GeoZonesClient* client)
{
    m_client = client;
    m_props->setClient(client);
    connect(client, &GeoZonesClient::geoZoneSaved, this, [this](int id) {
        qCDebug(lcGeozones) << "saved id" << id;
        // m_savedId is taken by the next reload, which makes that geozone current in the tree.
        m_savedId = id;
        // What was sent is now the stored geozone: the reload that follows
        // must not ask whether to save it again.
        if (id != -1 && (m_currentId == id || m_currentId == 0))
            m_props->markSaved();
    });
    connect(client, &GeoZonesClient::geozonesLoaded, this, &PageGeozones::reload);
    // The tree model gets pointers to the client's own group and geozone lists, so each reload
    // builds from whatever the client holds then.
    m_tree.view->model.setGroupsJson(&client->groups());
    m_tree.view->model.setGeozonesJson(&client->geozones());
}

void PageGeozones::setGeoLayer(GeoZonesLayer* layer)
{
    m_layer = layer;
    // A null layer leaves the page without map features; every layer use below checks m_layer.
    if (!layer)
        return;
    connect(layer, &GeoZonesLayer::clicked, this, &PageGeozones::onGeoZonesLayerClicked);
    // Clearing the map ends map work as a cancel, reverting any draw or edit.
    connect(layer, &GeoZonesLayer::cleared, this, &PageGeozones::onBtnCancelClicked);
    // When the layer cancels drawing itself, the page finishes with revert false, so it does not
    // call cancelDraw on its own.
    connect(layer, &GeoZonesLayer::drawCanceled, this, &PageGeozones::onBtnApplyClicked);
    connect(layer, &GeoZonesLayer::edited, this, &PageGeozones::onGeozoneEdit);
    // The layer is the context object, so the connection goes away with the layer; the m_layer
    // check covers the QPointer being cleared.
    connect(this, &PageGeozones::geoZoneSelected, layer, [this](int id) {
        if (m_layer)
            m_layer->setSelectedStyle(id);
    });
}

void PageGeozones::setHintLayout(HintLayout* hints)
{
    m_hints = hints;
}

// Builds a centred row of bold buttons for the hint area: a checkable hide/show objects toggle,
// Apply only when editing, and Cancel. The panel is created without a parent.
QWidget* PageGeozones::buildPanel(bool editing)
{
    auto* panel = new QWidget;
    panel->setObjectName(editing ? QStringLiteral("editPanel") : QStringLiteral("drawPanel"));
    auto* row = new QHBoxLayout(panel);
    row->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    QFont bold = panel->font();
    bold.setBold(true);
    const auto add = [&](const QString& text, int width) {
        auto* b = new QPushButton(text, panel);
        b->setFont(bold);
        b->setMinimumSize(width, 24);
        row->addWidget(b);
        return b;
    };
    QPushButton* devices = add(QStringLiteral("Скрыть объекты"), 120);
    devices->setCheckable(true);
    connect(devices, &QPushButton::toggled, this, &PageGeozones::onBtnDevicesToggled);
    if (editing)
        connect(add(QStringLiteral("Применить"), 80), &QPushButton::clicked, this,
            &PageGeozones::onBtnApplyClicked);
    connect(add(QStringLiteral("Отменить"), 80), &QPushButton::clicked, this,
        &PageGeozones::onBtnCancelClicked);
    row->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    return panel;
}

void PageGeozones::init()
{
    // The kind stored in each action's data is what onMenuAddClicked switches on: 2 a group, 0 a
    // radius geozone, 1 a polygon.
    const struct
    {
        const char* icon;
        const char* text;
        int kind;
    } entries[] = { { ":/img/project-16.png", " группу", 2 },
        { ":/img/circle-16.png", " радиус", 0 }, { ":/img/polygon-16.png", " полигон", 1 } };
    for (const auto& entry : entries) {
        QAction* action = m_addMenu.addAction(
            QIcon(QString::fromLatin1(entry.icon)), QString::fromUtf8(entry.text));
        action->setData(entry.kind);
    }
    connect(&m_addMenu, &QMenu::triggered, this, &PageGeozones::onMenuAddClicked);
    // The menu opens under the button's bottom-left corner on release instead of being attached to
    // the button.
    connect(m_btnAdd, &QPushButton::released, this,
        [this] { m_addMenu.popup(m_btnAdd->mapToGlobal(m_btnAdd->rect().bottomLeft())); });

    // Any change of the current row, by click or by code, goes through the save question and loads
    // the form.
    connect(m_tree.view->selectionModel(), &QItemSelectionModel::currentChanged, this,
        &PageGeozones::onCurrentGeoZoneChanged);
    connect(m_tree.view, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            centerOnCurrent();
    });
    connect(m_btnEdit, &QPushButton::clicked, this, [this] {
        // Geometry is edited on the map only.
        if (!m_layer)
            return;
        // The layer enters editing for the current geozone before the page disables itself and
        // shows the Apply/Cancel panel.
        m_layer->beginEdit(m_currentId);
        beginMapWork(m_editPanel);
    });
    connect(m_btnDelete, &QPushButton::clicked, this, &PageGeozones::onBtnDeleteGeoZoneClicked);
    connect(m_btnShow, &QPushButton::clicked, this, &PageGeozones::centerOnCurrent);
    connect(m_btnSave, &QPushButton::clicked, this, &PageGeozones::onBtnSaveClicked);
    connect(m_btnCancel, &QPushButton::clicked, this, &PageGeozones::discardChanges);

    // Both panels are built once and reused for every draw or edit; they are only moved in and out
    // of the hint layout.
    m_drawPanel = buildPanel(false);
    m_editPanel = buildPanel(true);
    reload();
}

void PageGeozones::centerOnCurrent()
{
    if (m_layer)
        m_layer->centerOnGeoZone(m_currentId);
}

void PageGeozones::fillForm()
{
    m_props->fillForm(*m_props->geozone());
}

void PageGeozones::checkModified()
{
    m_props->checkModified();
}

void PageGeozones::discardChanges()
{
    if (m_currentId != -1 && m_layer) {
        // The edited geozone is redrawn as it is stored and left alone on the
        // map; a new unsaved geozone (id 0) goes away with it.
        m_layer->showGeoZone(m_currentId, true);
    }
    // The form shows the stored geozone again, so that the reload below does
    // not take the discarded edits for unsaved ones.
    if (m_client) {
        // A new geozone has no stored version, so id 0 becomes -1: the form is filled from id -1
        // and Edit is disabled.
        if (m_currentId == 0)
            m_currentId = -1;
        m_client->getGeoZone(m_currentId, m_props->geozone());
        fillForm();
        m_btnEdit->setEnabled(m_currentId != -1);
    }
    reload();
}

void PageGeozones::onCurrentGeoZoneChanged(const QModelIndex& cur, const QModelIndex& prev)
{
    // Returning here leaves the form and its unsaved edits untouched while the tree is moved back.
    if (m_restoring)
        return;
    // An invalid current index falls through with id 0, since itemId reads 0 from it, so the form
    // is loaded as for a new geozone.
    if (!cur.isValid()) {
        checkModified();
        m_wgtOptions->setEnabled(true);
    } else if (m_props->checkModified()) {
        const QMessageBox::StandardButton answer
            = ModalBox::question(this, QStringLiteral("Предупреждение"),
                QStringLiteral("Сохранить изменения?"), QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes) {
            if (!save()) {
                // The edits were not sent (no name): they stay on the form,
                // with the geozone they belong to still current.
                if (prev.isValid()) {
                    m_restoring = true;
                    // Current only, so the selection itself is not touched.
                    m_tree.view->selectionModel()->setCurrentIndex(
                        prev, QItemSelectionModel::Current);
                    m_restoring = false;
                }
                return;
            }
        } else if (m_layer) {
            // Answering No reverts the map: a saved geozone is shown again as stored, and an
            // unsaved one (id 0) is removed from the layer.
            if (m_currentId != 0)
                m_layer->showGeoZone(m_currentId, false);
            else
                m_layer->remove(0);
        }
    }
    if (m_layer)
        m_layer->endEdit(true);
    m_currentId = itemId(cur);
    // Groups are not edited here: the form is filled from id -1 and disabled, and geoZoneSelected
    // is not emitted.
    if (isGroup(cur)) {
        m_currentId = -1;
        if (m_client)
            m_client->getGeoZone(-1, m_props->geozone());
        fillForm();
        m_wgtOptions->setEnabled(false);
        return;
    }
    m_wgtOptions->setEnabled(true);
    if (m_client)
        m_client->getGeoZone(m_currentId, m_props->geozone());
    fillForm();
    // Add stays off while an unsaved geozone (id 0) is current; Edit and Save are off for -1.
    m_btnAdd->setEnabled(m_currentId != 0);
    m_btnEdit->setEnabled(m_currentId != -1);
    m_btnSave->setEnabled(m_currentId != -1);
    checkModified();
    emit geoZoneSelected(m_currentId);
}

void PageGeozones::onMenuAddClicked(QAction* action)
{
    // Adding, group creation included, is ignored without a layer or while the layer is not idle.
    if (!m_layer || m_layer->mode() != GeoZonesLayer::Idle)
        return;
    const int kind = action->data().toInt();
    if (kind == 2) {
        bool ok = false;
        const QString name = TextPrompt::getText(this, QStringLiteral("Новая группа"),
            QStringLiteral("Название группы"), QString(), &ok);
        if (!ok || !m_client || name.isEmpty())
            return;
        PBGeoGroup group;
        group.set_name(name.toStdString());
        // The new group goes under the current group, or under the current geozone's parent; a
        // parent id of 0, or no row, leaves idparent unset. Example: a geozone in group 12 is
        // current, so idparent is 12.
        QModelIndex current = m_tree.view->currentIndex();
        if (current.isValid() && !isGroup(current))
            current = current.parent();
        if (current.isValid() && itemId(current) != 0)
            group.set_idparent(itemId(current));
        m_client->saveGroup(group);
        return;
    }
    if (kind != 0 && kind != 1)
        return;
    // Kind 1 draws a polygon; kind 0 draws a point, the radius geozone.
    m_layer->draw(kind == 1 ? QStringLiteral("Polygon") : QStringLiteral("Point"));
    beginMapWork(m_drawPanel);
}

void PageGeozones::showEditHint()
{
    if (m_hints)
        m_hint
            = m_hints->addHint(QStringLiteral("Редактирование геозон"), HintKind::Warning, 0, 200);
}

void PageGeozones::beginMapWork(QWidget* panel)
{
    // Disabling the whole page keeps the tree and form out of reach until finishMapEditing enables
    // it again.
    setEnabled(false);
    showEditHint();
    if (m_hints && panel) {
        m_hints->addWidget(panel, 0, Qt::AlignHCenter);
        panel->show();
    }
}

// revert true throws the map work away (cancelDraw or endEdit(true)); false keeps it. Only the
// panel of the layer's current mode is removed; in idle mode only the hint and the page state are
// reset.
void PageGeozones::finishMapEditing(bool revert)
{
    if (m_hints && m_hint)
        m_hints->removeHint(m_hint);
    m_hint = nullptr;
    if (m_layer) {
        if (m_layer->mode() == GeoZonesLayer::Drawing) {
            if (revert)
                m_layer->cancelDraw();
            if (m_hints)
                m_hints->removeWidget(m_drawPanel);
        } else if (m_layer->mode() == GeoZonesLayer::Editing) {
            m_layer->endEdit(revert);
            if (m_hints)
                m_hints->removeWidget(m_editPanel);
        }
    }
    setEnabled(true);
    show();
    // Reapplied after every finish so the current geozone is shown selected again.
    if (m_layer)
        m_layer->setSelectedStyle(m_currentId);
}

void PageGeozones::onBtnApplyClicked()
{
    finishMapEditing(false);
}

void PageGeozones::onBtnCancelClicked()
{
    finishMapEditing(true);
}

void PageGeozones::onBtnDevicesToggled(bool toggled)
{
    qCDebug(lcGeozones) << Q_FUNC_INFO;
    // sender is the panel's toggle when the signal fires; on a direct call the button text is left
    // as is.
    if (auto* b = qobject_cast<QPushButton*>(sender()))
        b->setText(toggled ? QStringLiteral("Показать объекты") : QStringLiteral("Скрыть объекты"));
    if (m_layer)
        m_layer->setLayersVisible(!toggled);
}

void PageGeozones::onGeozoneEdit(int id, const QString& name, const QString& geoJson, float radius)
{
    Q_UNUSED(name);
    PBGeozone* geozone = m_props->geozone();
    // Only the first edit of a newly drawn geozone (id 0 while another id is current) asks for a
    // name; later edits of the same new geozone, and edits of saved ones, only update the
    // geometry.
    if (id == 0 && m_currentId != 0) {
        // The form keeps showing the previous geozone until the new one is
        // named, so a cancelled naming leaves the page as it was.
        PBGeozone fresh;
        if (m_client)
            m_client->getGeoZone(0, &fresh);
        bool ok = false;
        QString title = TextPrompt::getText(this, QStringLiteral("Создание геозоны"),
            QStringLiteral("Введите название геозоны"), QString::fromUtf8(NewGeozoneName), &ok);
        // Cancelling the name reverts the drawing, shows the layer's id 0 as stored and reloads
        // the tree.
        if (!ok) {
            finishMapEditing(true);
            if (m_layer)
                m_layer->showGeoZone(0, true);
            reload();
            return;
        }
        if (title.isEmpty())
            title = QString::fromUtf8(NewGeozoneName);
        m_currentId = 0;
        *geozone = fresh;
        // Drawing ends without revert, so the drawn shape stays on the layer as id 0.
        finishMapEditing(false);
        QModelIndex current = m_tree.view->currentIndex();
        // Unlike group creation, a geozone row moves up to its parent only when it has one, and a
        // group row is used as it is; an id of 0 sets no group.
        if (current.isValid() && !isGroup(current) && current.parent().isValid())
            current = current.parent();
        if (current.isValid() && itemId(current) != 0)
            geozone->set_idgroup(itemId(current));
        geozone->set_name(title.toStdString());
        if (m_layer)
            m_layer->setSelectedStyle(0);
        fillForm();
    }
    m_wgtOptions->setEnabled(true);
    // The tree stays disabled while an unsaved geozone is on the form, so it is left only through
    // save, discard or reload, which enable it again.
    m_wgtTree->setEnabled(id != 0);

    // The layer's GeoJSON is parsed as Latin-1; for a Polygon object the coordinates are wrapped
    // in one more array, so [[1,2],[3,4],[5,6]] is stored as [[[1,2],[3,4],[5,6]]]. Anything else,
    // unparsable text included, is stored unchanged.
    QJsonDocument document = QJsonDocument::fromJson(geoJson.toLatin1());
    QString text = geoJson;
    if (document.isObject()
        && document.object().value(QStringLiteral("type")).toString() == QLatin1String("Polygon")) {
        QJsonObject object = document.object();
        object.insert(QStringLiteral("coordinates"),
            QJsonArray { object.value(QStringLiteral("coordinates")) });
        text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }
    geozone->set_geojson(text.toStdString());
    // A radius of exactly 0 clears the field instead of storing 0.
    if (radius == 0)
        geozone->clear_radius();
    else
        geozone->set_radius(radius);
    checkModified();
}

// Depth-first search over column 0, returning the first row in pre-order whose raw IdRole equals
// id; unlike itemId the sign is kept. Invalid when nothing matches.
QModelIndex PageGeozones::findItem(const QModelIndex& parent, int id) const
{
    const QAbstractItemModel* model = &m_tree.view->model;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (index.data(SimpleGeozonesTreeModel::IdRole).toInt() == id)
            return index;
        const QModelIndex found = findItem(index, id);
        if (found.isValid())
            return found;
    }
    return QModelIndex();
}

void PageGeozones::onGeoZonesLayerClicked(int id)
{
    const QModelIndex index = findItem(QModelIndex(), id);
    if (!index.isValid())
        return;
    // NoUpdate moves only the current index, which still fires currentChanged and so runs the save
    // question and the form load.
    m_tree.view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    m_tree.view->scrollTo(index, QAbstractItemView::PositionAtTop);
}

void PageGeozones::onBtnDeleteGeoZoneClicked()
{
    const QModelIndex current = m_tree.view->currentIndex();
    if (isGroup(current)) {
        // A group that still has children is refused before any question is asked.
        if (current.data(HasChildrenRole).toBool()) {
            ModalBox::warning(this, QStringLiteral("Ошибка"),
                QStringLiteral("Удаление не пустых групп запрещено."));
            return;
        }
        // Groups are deleted by the absolute value of their id.
        if (ModalBox::question(this, QStringLiteral("Предупреждение"),
                QStringLiteral("Удалить группу<br><b>'%1'</b>?").arg(current.data().toString()))
                == QMessageBox::Yes
            && m_client)
            m_client->deleteGroup(itemId(current));
        return;
    }
    // The name in the question comes from the form's geozone, not the tree row. An unsaved geozone
    // (id 0) is never sent for deletion, whatever the answer.
    const QString name = QString::fromStdString(m_props->geozone()->name());
    if (ModalBox::question(this, QStringLiteral("Предупреждение"),
            QStringLiteral("Удалить геозону<br><b>'%1'</b>?").arg(name))
            == QMessageBox::Yes
        && m_currentId != 0 && m_client)
        m_client->deleteGeoZone(m_currentId);
}

void PageGeozones::onBtnSaveClicked()
{
    save();
}

bool PageGeozones::save()
{
    // Returns false with no message when nothing changed.
    if (!m_props->checkModified())
        return false;
    // The tree is enabled again even when the name check below fails.
    m_wgtTree->setEnabled(true);
    if (m_name->text().trimmed().isEmpty()) {
        ModalBox::warning(
            this, QStringLiteral("Ошибка"), QStringLiteral("Укажите название геозоны"));
        m_name->setFocus();
        return false;
    }
    emit startSpinner(m_wgtOptions);
    if (m_client)
        m_client->saveGeoZone(*m_props->geozone());
    // true once the name check passes, whether or not a client is set.
    return true;
}

void PageGeozones::reload()
{
    qCDebug(lcGeozones) << "reload" << (m_savedId == -1);
    m_wgtTree->setEnabled(true);
    // first is true only when the model was empty before this reload.
    const bool first = m_tree.view->model.rowCount() == 0;
    m_tree.reload(m_savedId == -1);
    // The first fill opens "Все геозоны", so the groups are in sight.
    if (first && m_tree.view->model.rowCount() > 0)
        m_tree.view->expand(m_tree.view->model.index(0, 0));
    // A saved id is selected once and then reset, so only the reload right after a save selects
    // it.
    if (m_savedId != -1) {
        m_tree.view->setCurrentId(m_savedId);
        m_savedId = -1;
    }
}
