#ifndef TRASVIO_DEVICENAMEPAGE_H
#define TRASVIO_DEVICENAMEPAGE_H

#include <QWizardPage>

class IconViewerButton;
class QComboBox;
class QSqlDatabase;

// The wizard's first page: group, name, plate number, make and icon.
class DeviceNamePage : public QWizardPage
{
    Q_OBJECT
public:
    DeviceNamePage(QSqlDatabase* db, int idDevGroup, QWidget* parent = nullptr);

    QComboBox* groupBox() const { return m_group; }
    IconViewerButton* iconButton() const { return m_icon; }

private:
    QComboBox* m_group;
    IconViewerButton* m_icon;
};

#endif
