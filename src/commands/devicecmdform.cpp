/*
 * Builds the designer-made command row after loading device resources; the destructor frees the
 * form it allocated.
 */
#include "devicecmdform.h"

#include "devices/deviceresources.h"
#include "ui_devicecmdform.h"

DeviceCmdForm::DeviceCmdForm(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::DeviceCmdForm)
{
    initDeviceResources();
    ui->setupUi(this);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
}

DeviceCmdForm::~DeviceCmdForm()
{
    delete ui;
}
