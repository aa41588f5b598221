/*
 * Declares a plain holder of pointers to the device editor's widgets, which its constructor
 * creates on the given dialog. The widgets belong to the dialog through Qt parenting, so the form
 * deletes nothing and its pointers stay valid only while the dialog does.
 */
#ifndef TRASVIO_DEVICEEDITORFORM_H
#define TRASVIO_DEVICEEDITORFORM_H

#include <QString>

class QCheckBox;
class QComboBox;
class QDialog;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QToolBox;
class QVBoxLayout;
class QWidget;

// The widgets of the device editor, laid out on the dialog; the dialog holds
// the behaviour.
class DeviceEditorForm
{
public:
    explicit DeviceEditorForm(QDialog* dialog);

    QTabWidget* tabWidget;
    QWidget* tabGeneric;
    QWidget* tabInfo;
    QWidget* tabDescription;
    QToolBox* toolBox;
    QWidget* pageObject;
    QWidget* pageParams;
    QWidget* pageDevice;
    QComboBox* cmBoxDeviceGroup;
    QLineEdit* edDeviceName;
    QVBoxLayout* ltDeviceIcon;
    QLabel* lbDeviceType;
    QComboBox* cmBoxDeviceType;
    QLabel* lbDeviceSerial;
    QLineEdit* edDeviceSerial;
    // The Sim0 and Sim1 widgets carry the captions for the first and the second SIM card.
    QLabel* lbDeviceSim0;
    QLineEdit* edDeviceSim0;
    QLabel* lbDeviceSim1;
    QLineEdit* edDeviceSim1;
    QComboBox* cmBoxDeviceParkingConfig;
    QTextEdit* tEdDeviceDescription;
    QCheckBox* chBoxAdminMode;
    QPushButton* btnSave;
    QPushButton* btnClose;

private:
    QGridLayout* newGrid(QWidget* page);
    QLabel* newLabel(const QString& name, const QString& text, QWidget* parent);
    QLabel* newMirror(const QString& name, QWidget* parent);
};

#endif
