/*
 * Builds the wizard page that collects an object's group, name, plate number, make and icon, and
 * registers each widget as a named wizard field that later pages and the commit read back. The
 * group list comes from the local cache through DialogDeviceEditor::dbLoadDevGroups and is
 * preceded by a "no group" entry whose id is 0.
 */
#include "devicenamepage.h"

#include "dialogdeviceeditor.h"
#include "iconviewerbutton.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

DeviceNamePage::DeviceNamePage(QSqlDatabase* db, int idDevGroup, QWidget* parent)
    : QWizardPage(parent)
    , m_group(new QComboBox(this))
    , m_icon(new IconViewerButton(this, false))
{
    setTitle(QStringLiteral("Добавление нового объекта"));
    setSubTitle(QStringLiteral("Мастер поможет создать объект"));

    // The entry with data 0 comes first, so a group id of 0 selects it.
    m_group->addItem(QStringLiteral("Без группы"), 0);
    PBDevGroups groups;
    DialogDeviceEditor::dbLoadDevGroups(db, &groups);
    for (const PBDevGroup& group : groups.groups())
        m_group->addItem(QString::fromStdString(group.name()), group.id());
    // If idDevGroup is not in the list, findData returns -1 and the combo shows no selection, so
    // its currentData is invalid.
    m_group->setCurrentIndex(m_group->findData(idDevGroup, Qt::UserRole, Qt::MatchExactly));

    auto* name = new QLineEdit(this);
    auto* plate = new QLineEdit(this);
    auto* make = new QLineEdit(this);
    // The icon button reads its icons from the same database as the groups.
    m_icon->db = db;

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Группа"), this), 0, 0);
    grid->addWidget(m_group, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Название объекта*"), this), 1, 0);
    grid->addWidget(name, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Гос. номер"), this), 2, 0);
    grid->addWidget(plate, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Марка ТС"), this), 3, 0);
    grid->addWidget(make, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Значок"), this), 4, 0);
    grid->addWidget(m_icon, 4, 1);

    // The trailing asterisk makes the name mandatory, so the wizard keeps Next disabled while it
    // is empty.
    registerField(QStringLiteral("deviceName*"), name);
    // This field is registered through currentData, so it holds the group id rather than the row
    // index.
    registerField(QStringLiteral("deviceGroup"), m_group, "currentData",
        SIGNAL(currentIndexChanged(int)));
    registerField(QStringLiteral("deviceInfoNumber"), plate);
    registerField(QStringLiteral("deviceInfoModel"), make);
    // The icon field follows the button's idIcon property and is refreshed on idIconChanged.
    registerField(QStringLiteral("deviceIcon"), m_icon, "idIcon", SIGNAL(idIconChanged()));
}
