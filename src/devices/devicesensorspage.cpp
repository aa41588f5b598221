/*
 * Builds the wizard page of standard sensor checkboxes, each registered as a "sensor..." field.
 * The ignition box is registered by its caption instead of its checked state. Turning it on asks
 * for a threshold, which is written into the caption; turning it off restores the bare caption.
 */
#include "devicesensorspage.h"

#include "textprompt.h"

#include <QCheckBox>
#include <QGridLayout>

DeviceSensorsPage::DeviceSensorsPage(QWidget* parent)
    : QWizardPage(parent)
    , m_ignition(new QCheckBox(QStringLiteral("Зажигание"), this))
{
    setTitle(QStringLiteral("Настройка стандартных датчиков"));
    setSubTitle(QStringLiteral("Выберите датчики, подключенные к объекту"));

    auto* grid = new QGridLayout(this);
    // Creates a checkbox, places it in the grid and registers its checked state as a field. It
    // returns the box so the caller can preset it.
    auto box = [this, grid](const QString& caption, const QString& field, int row, int column) {
        auto* check = new QCheckBox(caption, this);
        grid->addWidget(check, row, column);
        registerField(field, check);
        return check;
    };
    // On-board voltage is the only sensor that starts checked.
    box(QStringLiteral("Напряжение борт."), QStringLiteral("sensorPower"), 0, 0)->setChecked(true);
    box(QStringLiteral("Напряжение резерв."), QStringLiteral("sensorBattery"), 0, 1);
    grid->addWidget(m_ignition, 1, 0);
    // Registered by "text", so the field value is the caption, including any threshold.
    registerField(QStringLiteral("sensorIgnition"), m_ignition, "text");
    // Row 2 stays empty as a 10-pixel gap, and the tank rows start at row 3.
    grid->setRowMinimumHeight(2, 10);
    // Tanks 1 to 4 take rows 3 to 6: the level goes in column 0 and the temperature in column 1.
    // For example, tank 2 gives "sensorFuel2" and "sensorFuelTemp2" on row 4.
    for (int tank = 1; tank <= 4; ++tank) {
        box(QStringLiteral("ДУТ %1").arg(tank), QStringLiteral("sensorFuel%1").arg(tank), 2 + tank,
            0);
        box(QStringLiteral("Температура ДУТ %1").arg(tank),
            QStringLiteral("sensorFuelTemp%1").arg(tank), 2 + tank, 1);
    }
    connect(m_ignition, &QCheckBox::toggled, this, &DeviceSensorsPage::onIgnitionToggled);
}

void DeviceSensorsPage::onIgnitionToggled(bool on)
{
    // Unchecking drops the threshold from the caption, so the field no longer carries one.
    if (!on) {
        m_ignition->setText(QStringLiteral("Зажигание"));
        return;
    }
    bool ok = false;
    // The prompt accepts 0 to 999999 with one decimal and starts at the default.
    double threshold = TextPrompt::getDouble(this, QStringLiteral("Настройка"),
        QStringLiteral("Пороговое значение"), DefaultThreshold, 0, 999999, 1, &ok);
    // A cancelled prompt still leaves the box checked, with the default threshold.
    if (!ok)
        threshold = DefaultThreshold;
    // One decimal place is written, for example 13.8 becomes "Зажигание: 13.8".
    m_ignition->setText(QStringLiteral("Зажигание: ") + QString::number(threshold, 'f', 1));
}
