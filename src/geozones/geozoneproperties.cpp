/*
 * Shows and edits one geozone message. buildForm lays out the widgets once, and fillForm copies a
 * geozone into them and takes a JSON snapshot of it. Each widget's handler then writes its own
 * field of m_geozone at once and calls checkModified, which compares the message with the snapshot
 * and emits modifiedChecked. Handlers ignore changes while m_filling is set, so filling the form
 * never counts as an edit. The group and links pickers are dialogs built on each click; what they
 * choose also goes into m_geozone and through checkModified, and markSaved moves the snapshot up
 * to the stored message.
 */
#include "geozoneproperties.h"
#include "applogging.h"
#include "geozoneresources.h"
#include "geozonesclient.h"
#include "limitfields.h"
#include "modalbox.h"
#include "protobufjson.h"
#include "objects/simpledeviceslist.h"
#include "simplegeozonestreeview.h"

#include <QCheckBox>
#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <cstdlib>

namespace {
// The usual top of the priority (z) range. It is used both for the spin box range and when
// fillForm shows a stored value.
const int PriorityMaximum = 99;

QLabel* rowLabel(const QString& text)
{
    return new QLabel(text);
}
} // namespace

GeozoneProperties::GeozoneProperties(GeoZonesClient* client, QWidget* parent)
    : QWidget(parent)
    , m_client(client)
{
    initGeozoneResources();
    buildForm();

    // Each keystroke is written into the message as a standard string, so the save controls follow
    // every character typed.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!editing())
            return;
        m_geozone.set_name(text.toStdString());
        checkModified();
    });
    // Builds one toggled handler per checkbox from a pointer to the message's setter, so the three
    // boolean fields share one body.
    const auto flag = [this](QCheckBox* box, void (PBGeozone::*setter)(bool)) {
        connect(box, &QCheckBox::toggled, this, [this, setter](bool checked) {
            if (!editing())
                return;
            (m_geozone.*setter)(checked);
            checkModified();
        });
    };
    flag(m_active, &PBGeozone::set_isactive);
    flag(m_address, &PBGeozone::set_isaddress);
    flag(m_border, &PBGeozone::set_isborder);
    // Only the shown time of day is replaced. Whole days already in the stored duration stay as
    // they are.
    connect(m_minDuration, &QTimeEdit::timeChanged, this, [this](const QTime& time) {
        if (!editing())
            return;
        // The edit shows the time of day only: whole days of a longer stay
        // are kept, so editing the shown part never shortens it by days.
        m_geozone.set_minduration(
            quint32(LimitFields::withTimeOfDay(m_geozone.minduration(), time)));
        checkModified();
    });
    // valueChanged is overloaded in Qt 5, so QOverload picks the int signal.
    connect(m_z, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int value) {
        if (!editing())
            return;
        m_geozone.set_z(value);
        checkModified();
    });
    connect(m_group, &QPushButton::clicked, this, &GeozoneProperties::onBtnGroupClicked);
    connect(m_links, &QPushButton::clicked, this, &GeozoneProperties::onBtnLinksClicked);
}

// Two-column grid: labels in column 0 and editors in column 1. The title, separator line, name and
// notices group span both columns, on rows 0, 1, 2 and 11.
void GeozoneProperties::buildForm()
{
    m_grid = new QGridLayout(this);
    m_grid->setSpacing(4);
    m_grid->setContentsMargins(3, 3, 3, 3);

    m_title = new QLabel(QStringLiteral("Свойства геозоны"));
    m_title->setObjectName(QStringLiteral("lbGeozoneOptions"));
    m_title->setAlignment(Qt::AlignCenter);
    m_grid->addWidget(m_title, 0, 0, 1, 2);
    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("line_2"));
    line->setFrameShape(QFrame::HLine);
    m_grid->addWidget(line, 1, 0, 1, 2);
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("edName"));
    m_name->setPlaceholderText(QStringLiteral("Название геозоны"));
    m_grid->addWidget(m_name, 2, 0, 1, 2);

    m_group = new QPushButton(QStringLiteral("Без группы"));
    m_group->setObjectName(QStringLiteral("btnGroup"));
    m_grid->addWidget(rowLabel(QStringLiteral("Группа")), 3, 0);
    m_grid->addWidget(m_group, 3, 1);

    // fillForm disables this button each time a geozone is shown.
    m_edit
        = new QPushButton(QIcon(QStringLiteral(":/img/edit-12.png")), QStringLiteral(" Изменить"));
    m_edit->setObjectName(QStringLiteral("btnEdit"));
    m_edit->setToolTip(QStringLiteral("Изменить геометрию геозоны"));
    m_grid->addWidget(rowLabel(QStringLiteral("Геометрия")), 4, 0);
    m_grid->addWidget(m_edit, 4, 1);

    // Puts a label and an untitled checkbox on one grid row and returns the box to the member that
    // keeps it.
    const auto check = [this](const QString& name, const QString& label, int row) {
        auto* box = new QCheckBox;
        box->setObjectName(name);
        m_grid->addWidget(rowLabel(label), row, 0);
        m_grid->addWidget(box, row, 1);
        return box;
    };
    m_active = check(QStringLiteral("chBoxIsActive"), QStringLiteral("Активна"), 5);
    m_address
        = check(QStringLiteral("chBoxIsAddress"), QStringLiteral("Использовать как адрес"), 6);
    m_border
        = check(QStringLiteral("chBoxIsBorder"), QStringLiteral("Отбражать в виде границы"), 7);

    m_minDuration = new QTimeEdit;
    m_minDuration->setObjectName(QStringLiteral("teMinDuration"));
    m_minDuration->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    m_minDuration->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_grid->addWidget(rowLabel(QStringLiteral("Мин. время нахождения в геозоне")), 8, 0);
    m_grid->addWidget(m_minDuration, 8, 1);

    m_z = new QSpinBox;
    m_z->setObjectName(QStringLiteral("spBoxZ"));
    m_z->setRange(0, PriorityMaximum);
    m_z->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_grid->addWidget(rowLabel(QStringLiteral("Приоретет")), 9, 0);
    m_grid->addWidget(m_z, 9, 1);

    m_links = new QPushButton(QStringLiteral("Все объекты"));
    m_links->setObjectName(QStringLiteral("btnLinks"));
    m_links->setMinimumHeight(24);
    m_grid->addWidget(rowLabel(QStringLiteral("Взаимодействие")), 10, 0);
    m_grid->addWidget(m_links, 10, 1);

    auto* notices = new QGroupBox(QStringLiteral("Оповещения"));
    notices->setObjectName(QStringLiteral("groupBoxNotices"));
    auto* noticeGrid = new QGridLayout(notices);
    noticeGrid->setSpacing(4);
    noticeGrid->setContentsMargins(3, 3, 3, 3);
    noticeGrid->addWidget(new QLabel(QStringLiteral("Вход")), 0, 0);
    noticeGrid->addWidget(new QLabel(QStringLiteral("Выход")), 0, 1);
    // One entry per notice kind: its object-name suffix, its box text and its bit. Each kind gets
    // an entry box in column 0 and an exit box in column 1 on rows 1 to 3, so m_noticeIn and
    // m_noticeOut hold their boxes in the same kind order.
    const struct
    {
        const char* suffix;
        const char* text;
        NoticeBit bit;
    } kinds[] = { { "Notice", "Уведомление", Notice }, { "Alarm", "Тревога", Alarm },
        { "Mail", "E-Mail", Mail } };
    int row = 1;
    for (const auto& kind : kinds) {
        const QString text = QString::fromUtf8(kind.text);
        m_noticeIn << addNoticeBox(noticeGrid,
            QStringLiteral("chBoxNoticeIn") + QLatin1String(kind.suffix), text, row, 0, true,
            kind.bit);
        m_noticeOut << addNoticeBox(noticeGrid,
            QStringLiteral("chBoxNoticeOut") + QLatin1String(kind.suffix), text, row, 1, false,
            kind.bit);
        ++row;
    }
    // The address field sits on row 4 under the notice boxes and starts hidden.
    m_mail = new QLineEdit;
    m_mail->setObjectName(QStringLiteral("edMail"));
    m_mail->setPlaceholderText(QStringLiteral("@email"));
    m_mail->hide();
    noticeGrid->addWidget(m_mail, row, 0, 1, 2);
    m_grid->addWidget(notices, 11, 0, 1, 2);
}

// The bit is kept as a dynamic property of the box, so fillForm can set every box from the flags
// without knowing its kind.
QCheckBox* GeozoneProperties::addNoticeBox(QGridLayout* grid, const QString& name,
    const QString& text, int row, int column, bool entry, NoticeBit bit)
{
    auto* box = new QCheckBox(text);
    box->setObjectName(name);
    box->setProperty("noticeBit", int(bit));
    grid->addWidget(box, row, column);
    connect(box, &QCheckBox::toggled, this, [this, entry, bit](bool checked) {
        if (!editing())
            return;
        // Changes one bit of the entry or exit flags and keeps the others. With flags 5 (Notice
        // and Mail), unchecking Mail gives 5 & ~4 = 1, and checking Alarm gives 5 | 2 = 7.
        const int flags = entry ? m_geozone.noticein() : m_geozone.noticeout();
        const int changed = checked ? (flags | bit) : (flags & ~int(bit));
        if (entry)
            m_geozone.set_noticein(changed);
        else
            m_geozone.set_noticeout(changed);
        checkModified();
    });
    return box;
}

// m_filling is raised before any widget changes. setText, setTime, setValue and setChecked emit
// the signals whose handlers would otherwise write into m_geozone and emit modifiedChecked.
void GeozoneProperties::fillForm(const PBGeozone& geozone)
{
    m_filling = true;
    m_geozone = geozone;
    m_title->setText(QStringLiteral("Свойства геозоны [%1]").arg(geozone.id()));
    m_name->setText(QString::fromStdString(geozone.name()));
    m_links->setText(linksText(geozone.links_size()));
    // The group button falls back to "Без группы" when the client is unset or no cached group
    // matches the geozone's group id.
    m_group->setText(QStringLiteral("Без группы"));
    const QList<QJsonObject> groups = m_client ? m_client->groups() : QList<QJsonObject>();
    for (const QJsonObject& group : groups) {
        if (group.value(QStringLiteral("id")).toInt() == geozone.idgroup()) {
            m_group->setText(group.value(QStringLiteral("name")).toString());
            break;
        }
    }
    // The stored values are kept as they are even where the widgets cannot
    // show them (a stay of a day or more, a priority above the usual range).
    m_minDuration->setTime(LimitFields::timeOfDay(geozone.minduration()));
    LimitFields::showWidened(m_z, 0, PriorityMaximum, geozone.z());
    // A box is checked when its bit is set in the flags. For example, notice_in 3 checks the
    // Уведомление and Тревога entry boxes and leaves E-Mail clear.
    for (QCheckBox* box : qAsConst(m_noticeIn))
        box->setChecked(geozone.noticein() & box->property("noticeBit").toInt());
    for (QCheckBox* box : qAsConst(m_noticeOut))
        box->setChecked(geozone.noticeout() & box->property("noticeBit").toInt());
    m_active->setChecked(geozone.isactive());
    m_address->setChecked(geozone.isaddress());
    m_border->setChecked(geozone.isborder());

    // Every shown field is present from here on, as after an edit of it, so
    // that editing a field back to its value compares equal to the snapshot.
    m_geozone.set_name(geozone.name());
    m_geozone.set_minduration(geozone.minduration());
    m_geozone.set_z(geozone.z());
    m_geozone.set_noticein(geozone.noticein());
    m_geozone.set_noticeout(geozone.noticeout());
    m_geozone.set_isactive(geozone.isactive());
    m_geozone.set_isaddress(geozone.isaddress());
    m_geozone.set_isborder(geozone.isborder());
    m_filling = false;

    // The snapshot is taken only after the explicit sets above, so it is built from the same
    // message state that later edits produce.
    m_snapshot = messageToJson(m_geozone);
    m_edit->setEnabled(false);
}

// A message without an id is reported as unmodified and emits nothing.
bool GeozoneProperties::checkModified()
{
    if (!m_geozone.has_id())
        return false;
    const bool modified = messageToJson(m_geozone) != m_snapshot;
    emit modifiedChecked(modified);
    return modified;
}

// Running checkModified after moving the snapshot emits modifiedChecked(false), which turns the
// save and cancel controls off.
void GeozoneProperties::markSaved()
{
    m_snapshot = messageToJson(m_geozone);
    checkModified();
}

// Picks the Russian plural form by the last two digits. 11 to 19 take "объектов"; otherwise a last
// digit of 1 takes "объект", 2 to 4 take "объекта", and anything else takes "объектов". So 21
// gives "21 объект", 112 gives "112 объектов" and 3 gives "3 объекта". A count of 0 is shown as
// "Все объекты".
QString GeozoneProperties::linksText(int count)
{
    if (count == 0)
        return QStringLiteral("Все объекты");
    const int lastTwo = std::abs(count) % 100;
    const int last = lastTwo % 10;
    QString word;
    if (lastTwo >= 10 && lastTwo <= 19)
        word = QStringLiteral("объектов");
    else if (last == 1)
        word = QStringLiteral("объект");
    else if (last >= 2 && last <= 4)
        word = QStringLiteral("объекта");
    else
        word = QStringLiteral("объектов");
    return QStringLiteral("%1 %2").arg(count).arg(word);
}

// The application-modal picker lists the client's cached groups and deletes itself when finished.
// It preselects the first row whose text equals the button's current text; with "Без группы" or no
// such name, nothing is selected.
void GeozoneProperties::onBtnGroupClicked()
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("dialogGroup"));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setWindowTitle(QStringLiteral("Выбор группы"));
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    auto* layout = new QVBoxLayout(dialog);
    auto* tree = new SimpleGeozonesTreeView(dialog);
    tree->model.setGroupsJson(&m_client->groups());
    tree->model.loadGroups();
    tree->expandAll();
    layout->addWidget(tree);
    if (tree->model.rowCount() > 0) {
        const QModelIndexList hits = tree->model.match(tree->model.index(0, 0), Qt::DisplayRole,
            m_group->text(), 1, Qt::MatchExactly | Qt::MatchRecursive);
        if (!hits.isEmpty()) {
            tree->setCurrentIndex(hits.first());
            tree->scrollTo(hits.first());
        }
    }
    auto* move = new QPushButton(QStringLiteral("Переместить"), dialog);
    move->setObjectName(QStringLiteral("btnMove"));
    layout->addWidget(move);
    connect(move, &QPushButton::clicked, dialog, [this, dialog, tree] {
        const QModelIndex current = tree->currentIndex();
        if (!current.isValid()) {
            ModalBox::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Группа не выбрана"));
            return;
        }
        // The tree's IdRole value is stored as its absolute value, so -4 sets group 4. Only
        // Переместить with a row selected changes the group; closing the window keeps the old one.
        m_geozone.set_idgroup(std::abs(current.data(SimpleGeozonesTreeModel::IdRole).toInt()));
        checkModified();
        m_group->setText(current.data().toString());
        dialog->accept();
    });
    dialog->show();
}

// The links picker is window-modal, deleted when finished, and starts with the geozone's current
// links checked. Reset calls loadDevices again, Apply accepts, and accepting replaces all links
// with the checked devices.
void GeozoneProperties::onBtnLinksClicked()
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("dialogLinks"));
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    dialog->resize(300, height());
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(4);
    auto* devices = new SimpleDevicesListWidget(dialog);
    devices->setDatabase(m_client->database());
    devices->loadDevices(true);
    devices->setCheckedDevices(QList<int>(m_geozone.links().begin(), m_geozone.links().end()));
    layout->addWidget(devices);
    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Apply | QDialogButtonBox::Reset | QDialogButtonBox::Cancel, dialog);
    layout->addWidget(buttons);
    // Apply has ApplyRole, which does not emit accepted, so it reaches accept through the clicked
    // handler below. Cancel emits rejected.
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::clicked, dialog,
        [buttons, devices, dialog](QAbstractButton* button) {
            const QDialogButtonBox::ButtonRole role = buttons->buttonRole(button);
            if (role == QDialogButtonBox::ResetRole)
                devices->loadDevices(true);
            else if (role == QDialogButtonBox::ApplyRole)
                dialog->accept();
            else
                qCDebug(lcGeozones) << Q_FUNC_INFO << role;
        });
    // An empty checked list clears every link, which linksText then shows as "Все объекты".
    connect(dialog, &QDialog::accepted, this, [this, devices] {
        const QList<int> ids = devices->checkedDevices(true);
        m_links->setText(linksText(ids.size()));
        m_geozone.clear_links();
        for (int id : ids)
            m_geozone.add_links(id);
        checkModified();
    });
    dialog->show();
    dialog->setEnabled(true);
}
