#ifndef TRASVIO_DEVICESENSORSPAGE_H
#define TRASVIO_DEVICESENSORSPAGE_H

#include <QWizardPage>

class QCheckBox;

// The wizard's choice of standard sensors. The ignition box carries its
// threshold in its caption ("Зажигание: 13.8"), which the commit reads back.
class DeviceSensorsPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit DeviceSensorsPage(QWidget* parent = nullptr);

    QCheckBox* ignitionBox() const { return m_ignition; }
    static constexpr double DefaultThreshold = 13.8;

private:
    void onIgnitionToggled(bool on);

    QCheckBox* m_ignition;
};

#endif
