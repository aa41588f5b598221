#ifndef TRASVIO_DIALOGDEVICEEDITOR_H
#define TRASVIO_DIALOGDEVICEEDITOR_H

#include "configs.pb.h"
#include "device.pb.h"

#include <QDialog>
#include <QList>
#include <QMap>

#include <memory>

class CommonData;
class DeviceEditorForm;
class IconViewerButton;
class InfoFieldsWidget;
class QSqlDatabase;
class WebSocketClient;

// The object property editor: a tool window showing the current object of
// CommonData, read from the local cache and saved to the server (the object,
// then its information rows). The cache catches up through the objects
// list's subscriptions, which then tell the editor to reload.
//
// Opened by the objects tab: construct with the monitoring dock as parent,
// then setDatabase, setCommonData, setClient, init, show; connect the objects
// model's currentItemChangedQML to onIdDevChanged() and the device manager's
// changedDevices to onChangedDevices. It deletes itself when finished.
class DialogDeviceEditor : public QDialog
{
    Q_OBJECT
public:
    explicit DialogDeviceEditor(QWidget* parent = nullptr);
    ~DialogDeviceEditor() override;

    void setDatabase(QSqlDatabase* db);
    void setCommonData(CommonData* commonData) { m_commonData = commonData; }
    void setClient(WebSocketClient* client) { m_client = client; }
    void init();

    // Cache readers, shared with the wizard and the advanced search. Each
    // clears its output first; a failed statement leaves it empty.
    static void dbLoadDevGroups(QSqlDatabase* db, PBDevGroups* groups);
    static void dbLoadDevTypes(QSqlDatabase* db, PBDevTypes* types);
    // `fieldType` -1 loads every field.
    static void dbLoadInfoFields(QSqlDatabase* db, PBInfoFields* fields, const int& fieldType);
    // Sets nothing when the object has no row.
    static void dbLoadDevice(QSqlDatabase* db, PBDevice* device, const int& idDev);
    static void dbLoadDeviceInfoRows(
        QSqlDatabase* db, PBDeviceInfoRows* rows, const int& idDev, const int& fieldType);
    static void dbLoadParkingConfigs(QSqlDatabase* db, QList<PBParkingConfig>* list);

    // The field id under which the description is stored.
    static constexpr int DescriptionField = 22;

    DeviceEditorForm* form() const { return m_form.get(); }
    InfoFieldsWidget* infoFields() const { return m_infoFields; }
    InfoFieldsWidget* paramFields() const { return m_paramFields; }
    IconViewerButton* iconButton() const { return m_iconButton; }
    bool isSaving() const { return m_saving; }

public slots:
    void onIdDevChanged();
    void onIdDevChanged(bool checkChanges);
    void onChangedDevices(QMap<int, int> changedIdDevs);
    void onChBoxAdminModeToggled(bool toggled);
    void onBtnSaveDeviceClicked();
    void reject() override;

signals:
    void saveComplited();

private:
    bool askSaveChanges();
    bool compareDeviceChanges(const PBDevice& old, PBDevice& changed) const;
    void saveDevice();
    // The information, parameter and description rows the operator changed;
    // no rows when nothing changed.
    PBDeviceInfoRows editedInfoRows() const;
    void saveInfoRows(int idDev, PBDeviceInfoRows rows);
    void clearForm();
    void fillGroups();
    void onSaveFinished();
    void onCloseClicked();
    void finish();

    std::unique_ptr<DeviceEditorForm> m_form;
    CommonData* m_commonData = nullptr;
    QSqlDatabase* m_db = nullptr;
    WebSocketClient* m_client = nullptr;
    PBDevice m_device;
    InfoFieldsWidget* m_infoFields;
    InfoFieldsWidget* m_paramFields;
    IconViewerButton* m_iconButton;
    PBDeviceInfoRows m_infoBaseline;
    PBDeviceInfoRows m_descriptionBaseline;
    PBDeviceInfoRows m_paramBaseline;
    // The description as the editor showed it after loading: what the
    // operator's text is compared with.
    QString m_loadedDescription;
    bool m_saving = false;
    bool m_closePending = false;
};

#endif
