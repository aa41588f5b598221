/*
 * On every click, opens a new modal dialog holding an IconViewerWidget and preloads it with the
 * current choice. It then stores what the viewer's selected signal delivers. In single mode that
 * is the shown icon plus the "iconId" property; in text mode it is the id list plus a count in the
 * caption. The dialog is deleted once a selection arrives or the dialog finishes.
 */
#include "iconviewerbutton.h"

#include "deviceresources.h"
#include "iconviewerwidget.h"

#include <QDialog>
#include <QVariant>
#include <QVBoxLayout>

IconViewerButton::IconViewerButton(QWidget* parent, bool textMode)
    : QPushButton(parent)
    , m_textMode(textMode)
{
    if (textMode) {
        setText(QStringLiteral("Выбрать.."));
    } else {
        setFixedSize(40, 40);
        setIconSize(QSize(32, 32));
        // Single mode starts out showing icon 0, which also sets "iconId" to 0 and emits
        // idIconChanged.
        setIcon(0, QStringLiteral("/images/devices/0.png"));
    }
    connect(this, &QPushButton::clicked, this, &IconViewerButton::onClicked);
}

void IconViewerButton::setIcon(int id, const QString& source)
{
    Q_UNUSED(source);
    const QString path = deviceIconFile(id);
    QPushButton::setIcon(QIcon(path));
    // The id is kept as a dynamic property, so idIcon() and setIdIcon() work through property()
    // instead of a field.
    setProperty("iconSource", path);
    setProperty("iconId", id);
    emit idIconChanged();
}

void IconViewerButton::setIconIds(const QList<int>& ids)
{
    m_iconIds = ids;
    emit idIconChanged();
    // For example, three ids show the count 3; an empty list restores the initial caption.
    setText(ids.isEmpty() ? QStringLiteral("Выбрать..")
                          : QStringLiteral("Выбрано: %1").arg(ids.size()));
}

int IconViewerButton::idIcon() const
{
    // An unset property converts to 0.
    return property("iconId").toInt();
}

void IconViewerButton::setIdIcon(int id)
{
    // Stores the id and notifies only; the displayed picture is left as it is.
    setProperty("iconId", id);
    emit idIconChanged();
}

void IconViewerButton::onClicked()
{
    auto* dialog = new QDialog(this);
    dialog->setWindowTitle(QStringLiteral("Пиктограммы объектов"));
    dialog->setModal(true);
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The public db pointer is passed on as it stands; the viewer queries through it in
    // loadIcons().
    auto* viewer = new IconViewerWidget(db, dialog, m_textMode);
    viewer->setMinimumSize(520, 300);
    viewer->loadIcons();
    connect(viewer, &IconViewerWidget::selected, this, &IconViewerButton::onSelected);
    if (m_textMode)
        viewer->setSelectedIds(m_iconIds);
    else
        viewer->setCurrentIcon(property("iconId").toInt());
    layout->addWidget(viewer);
    // Both members are QPointers, so they read null once the dialog and its child viewer are
    // deleted.
    m_dialog = dialog;
    m_viewer = viewer;
    dialog->show();
}

void IconViewerButton::onSelected(const QList<int>& ids)
{
    if (m_textMode) {
        setIconIds(ids);
    } else if (!ids.isEmpty() && m_viewer) {
        // Only the first id counts in single mode, and it is resolved through the viewer's loaded
        // list.
        const PBDevIcon icon = m_viewer->iconById(ids.first());
        // An id missing from that list leaves the current icon unchanged.
        if (icon.has_id())
            setIcon(icon.id(), QString::fromStdString(icon.source()));
    }
    if (m_dialog)
        m_dialog->deleteLater();
}
