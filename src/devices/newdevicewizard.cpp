/*
 * Runs the four-page wizard that adds an object. init builds the pages over the database and
 * client set beforehand, and nextId skips the sensors page when the type page's sensorsSetup field
 * is true. Reaching the commit page asks for confirmation before the save starts. A close asked
 * for during the save is only recorded in m_closePending, and onSaveComplited carries it out once
 * the commit page reports the save has ended.
 */
#include "newdevicewizard.h"
#include "applogging.h"

#include "devicecommitpage.h"
#include "devicenamepage.h"
#include "devicesensorspage.h"
#include "devicetypepage.h"
#include "modalbox.h"

#include <QAbstractButton>
#include <QDebug>
#include <QPointer>

NewDeviceWizard::NewDeviceWizard(QWidget* parent)
    : QWizard(parent)
{
    connect(this, &QWizard::currentIdChanged, this, &NewDeviceWizard::onCurrentIdChanged);
}

NewDeviceWizard::~NewDeviceWizard()
{
    qCDebug(lcDevices) << Q_FUNC_INFO;
}

// Call after setDatabase and setClient: the pages are built with m_db and m_client as they stand
// at this call.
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
    // The null check covers a page change before init has made the commit page.
    if (currentId() != CommitPage || !m_commitPage)
        return;
    const auto answer = ModalBox::question(this, QStringLiteral("Подтверждение"),
        QStringLiteral("Сохранить объект?"), QMessageBox::Yes | QMessageBox::No);
    // Answering No leaves the commit page shown and unsaved, with Back and Finish still enabled.
    if (answer != QMessageBox::Yes)
        return;
    // onSaveComplited enables Finish again when the save ends, but it never enables Back again.
    button(QWizard::BackButton)->setEnabled(false);
    button(QWizard::FinishButton)->setEnabled(false);
    m_commitPage->saveDevice();
}

void NewDeviceWizard::onSaveComplited()
{
    button(QWizard::FinishButton)->setEnabled(true);
    if (!m_closePending)
        return;
    m_closePending = false;
    // The operator closed the wizard while it saved: the log goes with it,
    // so a failed step is told in a box before the wizard ends.
    const QString failure = m_commitPage ? m_commitPage->failure() : QString();
    if (!failure.isEmpty()) {
        // The box runs its own loop, in which the objects tab may delete us.
        const QPointer<NewDeviceWizard> self(this);
        ModalBox::warning(this, QStringLiteral("Ошибка сохранения"), failure);
        if (!self)
            return;
    }
    QWizard::reject();
}

void NewDeviceWizard::reject()
{
    if (m_commitPage && m_commitPage->isSaving()) {
        m_closePending = true;
        return;
    }
    QWizard::reject();
}
