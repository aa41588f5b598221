/*
 * Implements the object property editor. init fills the combos from the local cache and loads the
 * current object. onIdDevChanged can first offer to save pending edits, then clears the form and
 * refills it from the cache for CommonData's idDev. A save compares the form with the loaded
 * PBDevice as JSON. A changed object is sent with PTSetDevice, and only a reply carrying an object
 * id leads to the information rows being sent with PTSetDeviceInfoRows. Every path ends in
 * saveComplited, which re-enables the button and closes the dialog if a close is waiting. m_saving
 * stops overlapping saves and defers closing until the save ends.
 */
#include "dialogdeviceeditor.h"
#include "applogging.h"

#include "commondata.h"
#include "deviceeditorform.h"
#include "hint/errorhints.h"
#include "iconviewerbutton.h"
#include "infofieldswidget.h"
#include "modalbox.h"
#include "packetresult.h"
#include "protobufjson.h"
#include "sqlquery.h"
#include "websocketclient.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
// An empty combo or an item without data gives 0, because an invalid QVariant converts to 0.
int currentId(const QComboBox* combo)
{
    return combo->currentData().toInt();
}

// An id that is not in the combo gives index -1, which leaves the combo with no selection.
void selectId(QComboBox* combo, int id)
{
    combo->setCurrentIndex(
        combo->findData(id, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
}
} // namespace

DialogDeviceEditor::DialogDeviceEditor(QWidget* parent)
    : QDialog(parent)
    , m_form(new DeviceEditorForm(this))
    , m_infoFields(new InfoFieldsWidget(m_form->tabInfo))
    , m_paramFields(new InfoFieldsWidget(m_form->pageParams))
    , m_iconButton(new IconViewerButton(m_form->pageObject, false))
{
    // Qt::Tool makes the dialog a tool window over its parent.
    setWindowFlags(windowFlags() | Qt::Tool);
    m_form->tabInfo->layout()->addWidget(m_infoFields);
    m_form->pageParams->layout()->addWidget(m_paramFields);
    m_form->ltDeviceIcon->addWidget(m_iconButton);

    // The dialog deletes itself once finished, whether it was closed with the button or rejected.
    connect(this, &QDialog::finished, this, &QObject::deleteLater);
    connect(
        m_form->btnSave, &QPushButton::clicked, this, &DialogDeviceEditor::onBtnSaveDeviceClicked);
    connect(this, &DialogDeviceEditor::saveComplited, this, &DialogDeviceEditor::onSaveFinished);
    connect(m_form->chBoxAdminMode, &QCheckBox::toggled, this,
        &DialogDeviceEditor::onChBoxAdminModeToggled);
    // Read-only labels mirror the edits, so switching out of admin mode shows the same values.
    connect(
        m_form->edDeviceSerial, &QLineEdit::textChanged, m_form->lbDeviceSerial, &QLabel::setText);
    connect(m_form->edDeviceSim0, &QLineEdit::textChanged, m_form->lbDeviceSim0, &QLabel::setText);
    connect(m_form->edDeviceSim1, &QLineEdit::textChanged, m_form->lbDeviceSim1, &QLabel::setText);
    connect(m_form->cmBoxDeviceType, &QComboBox::currentTextChanged, m_form->lbDeviceType,
        &QLabel::setText);
    connect(m_form->btnClose, &QPushButton::clicked, this, &DialogDeviceEditor::onCloseClicked);
    // The editor starts outside admin mode: labels are shown, edits are hidden and the field lists
    // are read-only.
    onChBoxAdminModeToggled(false);
}

DialogDeviceEditor::~DialogDeviceEditor()
{
    qCDebug(lcDevices) << Q_FUNC_INFO;
}

void DialogDeviceEditor::setDatabase(QSqlDatabase* db)
{
    m_db = db;
    // The icon button reads icon sources from the same cache.
    m_iconButton->db = db;
}

void DialogDeviceEditor::init()
{
    PBInfoFields fields;
    // Field type 1 fills the information tab and type 2 the parameters tab. The same message is
    // reused because each loader clears its output first.
    dbLoadInfoFields(m_db, &fields, 1);
    m_infoFields->setInfoFields(fields);
    dbLoadInfoFields(m_db, &fields, 2);
    m_paramFields->setInfoFields(fields);

    PBDevTypes types;
    dbLoadDevTypes(m_db, &types);
    m_form->cmBoxDeviceType->clear();
    // This entry has data 0, so "not set" is saved as type id 0.
    m_form->cmBoxDeviceType->addItem(QStringLiteral("Не задан"), 0);
    for (const PBDevType& type : types.devtypes())
        m_form->cmBoxDeviceType->addItem(QString::fromStdString(type.name()), type.id());

    QList<PBParkingConfig> profiles;
    dbLoadParkingConfigs(m_db, &profiles);
    m_form->cmBoxDeviceParkingConfig->clear();
    for (const PBParkingConfig& profile : profiles)
        m_form->cmBoxDeviceParkingConfig->addItem(
            QString::fromStdString(profile.name()), profile.id());

    // On the first load no object is held yet, so askSaveChanges returns false without asking.
    onIdDevChanged(true);
}

void DialogDeviceEditor::fillGroups()
{
    PBDevGroups groups;
    dbLoadDevGroups(m_db, &groups);
    QComboBox* combo = m_form->cmBoxDeviceGroup;
    combo->clear();
    combo->addItem(QStringLiteral("Без группы"), 0);
    for (const PBDevGroup& group : groups.groups())
        combo->addItem(QString::fromStdString(group.name()), group.id());
}

void DialogDeviceEditor::clearForm()
{
    // The baselines are cleared so that edits are never compared with the previous object's rows.
    m_device.Clear();
    m_infoBaseline.Clear();
    m_descriptionBaseline.Clear();
    m_paramBaseline.Clear();
    m_infoFields->clear();
    m_paramFields->clear();
    m_form->tEdDeviceDescription->clear();
    fillGroups();
    m_form->edDeviceName->clear();
    m_form->cmBoxDeviceType->setCurrentIndex(0);
    // Selects the parking profile with id 1 as the form's starting value.
    selectId(m_form->cmBoxDeviceParkingConfig, 1);
    m_iconButton->setIcon(0, QStringLiteral("/images/devices/0.png"));
    m_form->edDeviceSerial->clear();
    m_form->edDeviceSim0->clear();
    m_form->edDeviceSim1->clear();
    // The baseline is taken after clearing, because toHtml of an empty editor is not an empty
    // string, and an untouched form must compare equal.
    m_loadedDescription = m_form->tEdDeviceDescription->toHtml();
}

void DialogDeviceEditor::onIdDevChanged()
{
    onIdDevChanged(true);
}

void DialogDeviceEditor::onIdDevChanged(bool checkChanges)
{
    if (!m_commonData || !m_db)
        return;
    // When the operator agrees to save, a save starts and the form stays on the current object.
    if (checkChanges && askSaveChanges())
        return;
    clearForm();
    const int idDev = m_commonData->idDev;
    // An idDev below 1 means no object is chosen, so the tabs are disabled.
    if (idDev < 1) {
        setWindowTitle(QStringLiteral("Свойства объекта [выберите объект]"));
        m_form->tabWidget->setEnabled(false);
        return;
    }
    m_form->tabWidget->setEnabled(true);
    setWindowTitle(QStringLiteral("Свойства объекта [%1]").arg(idDev));

    dbLoadDevice(m_db, &m_device, idDev);
    m_form->edDeviceName->setText(QString::fromStdString(m_device.name()));
    m_form->edDeviceName->setCursorPosition(0);
    selectId(m_form->cmBoxDeviceGroup, m_device.iddevgroup());
    // The type is selected only when the field is set and found in the list; otherwise clearForm's
    // "not set" stays.
    if (m_device.has_iddevtype()) {
        const int row = m_form->cmBoxDeviceType->findData(
            m_device.iddevtype(), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (row >= 0)
            m_form->cmBoxDeviceType->setCurrentIndex(row);
    }
    m_form->edDeviceSerial->setText(QString::fromStdString(m_device.serial()));
    m_form->edDeviceSerial->setCursorPosition(0);
    m_form->edDeviceSim0->setText(QString::fromStdString(m_device.sim1()));
    m_form->edDeviceSim1->setText(QString::fromStdString(m_device.sim2()));
    selectId(m_form->cmBoxDeviceParkingConfig, m_device.idprofileparking());

    SqlQuery icon(m_db);
    icon.prepare(QStringLiteral("select source from icons where id = ?"));
    icon.addBindValue(m_device.idicon());
    QString source;
    // A missing icon row leaves the source empty.
    if (icon.exec() && icon.next())
        source = icon.value(QStringLiteral("source")).toString();
    m_iconButton->setIcon(m_device.idicon(), source);

    dbLoadDeviceInfoRows(m_db, &m_infoBaseline, idDev, 1);
    for (const PBDeviceInfoRow& row : m_infoBaseline.rows())
        m_infoFields->addInfoRow(row);
    // A trailing empty row lets the operator add a new field.
    m_infoFields->addEmptyRow();
    dbLoadDeviceInfoRows(m_db, &m_paramBaseline, idDev, 2);
    for (const PBDeviceInfoRow& row : m_paramBaseline.rows())
        m_paramFields->addInfoRow(row);
    m_paramFields->addEmptyRow();

    // Field type 3 holds the description, and only its first row is shown.
    dbLoadDeviceInfoRows(m_db, &m_descriptionBaseline, idDev, 3);
    if (m_descriptionBaseline.rows_size() > 0)
        m_form->tEdDeviceDescription->setHtml(
            QString::fromStdString(m_descriptionBaseline.rows(0).value()));
    // The baseline is read back after setHtml because the editor rewrites the HTML. Comparing with
    // the raw cached text would report a change that was never made.
    m_loadedDescription = m_form->tEdDeviceDescription->toHtml();
}

void DialogDeviceEditor::onChangedDevices(QMap<int, int> changedIdDevs)
{
    // Reloads without asking, so a server-side change to the shown object replaces any unsaved
    // edits.
    if (m_device.has_iddev() && changedIdDevs.contains(m_device.iddev()))
        onIdDevChanged(false);
}

void DialogDeviceEditor::onChBoxAdminModeToggled(bool toggled)
{
    // Admin mode shows the edits and hides their labels; leaving it does the reverse.
    m_form->lbDeviceType->setVisible(!toggled);
    m_form->lbDeviceSerial->setVisible(!toggled);
    m_form->lbDeviceSim0->setVisible(!toggled);
    m_form->lbDeviceSim1->setVisible(!toggled);
    m_form->cmBoxDeviceType->setVisible(toggled);
    m_form->edDeviceSerial->setVisible(toggled);
    m_form->edDeviceSim0->setVisible(toggled);
    m_form->edDeviceSim1->setVisible(toggled);
    m_infoFields->setReadOnly(!toggled);
    m_paramFields->setReadOnly(!toggled);
    m_form->tEdDeviceDescription->setReadOnly(!toggled);
}

bool DialogDeviceEditor::compareDeviceChanges(const PBDevice& old, PBDevice& changed) const
{
    // Starts from a copy so that fields the form does not show keep their loaded values.
    changed = old;
    changed.set_name(m_form->edDeviceName->text().toStdString());
    changed.set_iddevgroup(currentId(m_form->cmBoxDeviceGroup));
    // The icon id is read from the button's "iconId" property.
    changed.set_idicon(m_iconButton->property("iconId").toInt());
    changed.set_iddevtype(currentId(m_form->cmBoxDeviceType));
    changed.set_serial(m_form->edDeviceSerial->text().toStdString());
    changed.set_sim1(m_form->edDeviceSim0->text().toStdString());
    changed.set_sim2(m_form->edDeviceSim1->text().toStdString());
    changed.set_idprofileparking(currentId(m_form->cmBoxDeviceParkingConfig));
    // Both messages are compared as JSON text, and equal text means nothing changed.
    const std::string before = messageToJson(old);
    const std::string after = messageToJson(changed);
    if (before == after)
        return false;
    qCDebug(lcDevices) << "old device" << before.c_str();
    qCDebug(lcDevices) << "new device" << after.c_str();
    return true;
}

bool DialogDeviceEditor::askSaveChanges()
{
    // No prompt is shown during a save, while the save button is disabled, or when no object is
    // loaded.
    if (m_saving || !m_form->btnSave->isEnabled() || !m_device.has_iddev())
        return false;
    PBDevice scratch;
    PBDeviceInfoRows infoChanges;
    PBDeviceInfoRows paramChanges;
    // The checks short-circuit at the first change found. The scratch outputs are discarded.
    const bool changed = compareDeviceChanges(m_device, scratch)
        || m_infoFields->compareInfoRowsChanges(m_infoBaseline, infoChanges)
        || m_paramFields->compareInfoRowsChanges(m_paramBaseline, paramChanges);
    if (!changed)
        return false;
    const auto answer = ModalBox::question(this, QStringLiteral("Редактор"),
        QStringLiteral("Сохранить изменения?"), QMessageBox::Yes | QMessageBox::No);
    // Any answer but Yes returns false, and the caller goes on without saving.
    if (answer != QMessageBox::Yes)
        return false;
    saveDevice();
    return true;
}

void DialogDeviceEditor::onBtnSaveDeviceClicked()
{
    // Without a client the click does nothing and the button stays enabled.
    if (!m_client || m_saving)
        return;
    m_form->btnSave->setEnabled(false);
    m_form->btnSave->setText(QStringLiteral("Ждите..."));
    saveDevice();
}

void DialogDeviceEditor::saveDevice()
{
    // Set first, so clicks and close requests that arrive during the save see it.
    m_saving = true;
    // A form without a loaded object has nothing to save; sending it would
    // ask the server to create a new object.
    if (!m_device.has_iddev() || m_device.iddev() < 1) {
        emit saveComplited();
        return;
    }
    // Everything this save sends is taken from the form now: the operator may
    // switch to another object before the server answers, and the form then
    // shows that object.
    const PBDeviceInfoRows rows = editedInfoRows();
    PBDevice changed;
    // If the object is unchanged, or there is no client, only the rows are sent. saveInfoRows ends
    // the save itself when it cannot send.
    if (!m_client || !compareDeviceChanges(m_device, changed)) {
        saveInfoRows(m_device.iddev(), rows);
        return;
    }
    qCDebug(lcDevices) << "Save device" << messageToJson(changed).c_str();
    // The rows are captured by value and sent under the id from the reply.
    m_client->sendRequest(PTSetDevice, changed, this, [this, rows](const PBPacket& packet) {
        PBDevice saved;
        // A failure answer, an unparsable body or an id of 0 or less all lead to the warning.
        if (!isFailureAnswer(packet) && saved.ParseFromString(packet.data()) && saved.iddev() > 0) {
            qCDebug(lcDevices) << "Saved id_dev" << saved.iddev();
            saveInfoRows(saved.iddev(), rows);
            return;
        }
        // An answer without an object id is a refusal too; say so rather
        // than end the save as if it had worked.
        // The server's text is shown as hints show it, whatever its length.
        QString text = ErrorHints::shownText(QString::fromStdString(packet.errorstring()));
        // An empty server text is replaced by a generic message.
        if (text.isEmpty())
            text = QStringLiteral("Сервер не сохранил объект");
        // The editor may be closed and deleted in the box's event loop.
        QPointer<DialogDeviceEditor> alive(this);
        ModalBox::warning(this, QStringLiteral("Ошибка сохранения"), text);
        if (alive)
            emit saveComplited();
    });
}

PBDeviceInfoRows DialogDeviceEditor::editedInfoRows() const
{
    PBDeviceInfoRows rows;
    // Both comparisons write into the same rows message.
    const bool infoChanged = m_infoFields->compareInfoRowsChanges(m_infoBaseline, rows);
    const bool paramChanged = m_paramFields->compareInfoRowsChanges(m_paramBaseline, rows);

    // The description goes as the editor writes it: escaping it here would
    // add a backslash before every quote at each save.
    const QTextEdit* description = m_form->tEdDeviceDescription;
    const QString html = description->toHtml();
    const bool descriptionChanged = html != m_loadedDescription;
    if (descriptionChanged) {
        // A changed, non-empty description adds a row with its HTML. An emptied one that had a
        // stored row adds a bare row. An emptied one with no stored row adds nothing.
        const bool hadDescription = m_descriptionBaseline.rows_size() > 0;
        const bool empty = description->toPlainText().trimmed().isEmpty();
        if (!empty || hadDescription) {
            PBDeviceInfoRow* row = rows.add_rows();
            row->set_idfield(DescriptionField);
            // An emptied description goes as a bare field id: a removal.
            if (!empty)
                row->set_value(html.toStdString());
        }
    }
    // Guarantees an empty result whenever no part changed.
    if (!descriptionChanged && !infoChanged && !paramChanged)
        rows.clear_rows();
    return rows;
}

void DialogDeviceEditor::saveInfoRows(int idDev, PBDeviceInfoRows rows)
{
    // Having nothing to send still ends the save, so the button comes back.
    if (idDev < 1 || !m_client || rows.rows_size() == 0) {
        emit saveComplited();
        return;
    }
    rows.set_iddev(idDev);
    qCDebug(lcDevices) << "Save info rows" << messageToJson(rows).c_str();
    // The reply's contents are not examined; any answer ends the save.
    m_client->sendRequest(
        PTSetDeviceInfoRows, rows, this, [this](const PBPacket&) { emit saveComplited(); });
}

void DialogDeviceEditor::onSaveFinished()
{
    m_saving = false;
    m_form->btnSave->setText(QStringLiteral("Сохранить"));
    m_form->btnSave->setEnabled(true);
    // A close requested during the save, through reject or a disabled close button, is carried out
    // now.
    if (m_closePending || !m_form->btnClose->isEnabled())
        finish();
}

void DialogDeviceEditor::finish()
{
    // The close button's end of the dialog: `accepted`, then `finished`
    // with 0 (which deletes it later).
    hide();
    // A result of 0 is QDialog::Rejected.
    setResult(0);
    emit accepted();
    emit finished(0);
}

void DialogDeviceEditor::onCloseClicked()
{
    // Disabling the button blocks repeated clicks and tells onSaveFinished to close once a save
    // ends.
    m_form->btnClose->setEnabled(false);
    // A save in flight finishes first, so the object is never half saved;
    // the end of the save closes the dialog.
    if (m_saving)
        return;
    // When askSaveChanges starts a save, the end of that save closes the dialog because the close
    // button is disabled.
    if (!askSaveChanges())
        finish();
}

void DialogDeviceEditor::reject()
{
    // Escape or closing the window during a save only records the request; onSaveFinished then
    // closes the dialog.
    if (m_saving) {
        m_closePending = true;
        m_form->btnClose->setEnabled(false);
        return;
    }
    QDialog::reject();
}
