#include "newdevicewizard.h"
#include "applogging.h"

#include "devicecommitpage.h"
#include "devicenamepage.h"
#include "devicesensorspage.h"
#include "devicetypepage.h"
#include "modalbox.h"

#include <QAbstractButton>
#include <QDebug>

NewDeviceWizard::NewDeviceWizard(QWidget* parent)
    : QWizard(parent)
{
    connect(this, &QWizard::currentIdChanged, this, &NewDeviceWizard::onCurrentIdChanged);
}

NewDeviceWizard::~NewDeviceWizard()
{
    qCDebug(lcDevices) << Q_FUNC_INFO;
}

void NewDeviceWizard::init(const int& idDevGroup)
{
    setWindowTitle(QStringLiteral("Мастер добавления объекта"));
    setWizardStyle(QWizard::ModernStyle);
    setPage(NamePage, new DeviceNamePage(m_db, idDevGroup, this));
    setPage(TypePage, new DeviceTypePage(m_client, m_db, this));
    setPage(SensorsPage, new DeviceSensorsPage(this));
    m_commitPage = new DeviceCommitPage(m_client, this);
    setPage(CommitPage, m_commitPage);
    connect(
        m_commitPage, &DeviceCommitPage::saveComplited, this, &NewDeviceWizard::onSaveComplited);
    setOption(QWizard::NoBackButtonOnStartPage, true);
    setOption(QWizard::NoCancelButtonOnLastPage, true);
}

int NewDeviceWizard::nextId() const
{
    if (currentId() == TypePage)
        return field(QStringLiteral("sensorsSetup")).toBool() ? CommitPage : SensorsPage;
    return QWizard::nextId();
}

void NewDeviceWizard::onCurrentIdChanged()
{
    if (currentId() != CommitPage || !m_commitPage)
        return;
    const auto answer = ModalBox::question(this, QStringLiteral("Подтверждение"),
        QStringLiteral("Сохранить объект?"), QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    button(QWizard::BackButton)->setEnabled(false);
    button(QWizard::FinishButton)->setEnabled(false);
    m_commitPage->saveDevice();
}

void NewDeviceWizard::onSaveComplited()
{
    button(QWizard::FinishButton)->setEnabled(true);
}
