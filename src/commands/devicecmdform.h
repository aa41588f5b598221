#ifndef TRASVIO_DEVICECMDFORM_H
#define TRASVIO_DEVICECMDFORM_H

#include <QWidget>

namespace Ui {
class DeviceCmdForm;
}

// The command row of the command panel: menu button, GPRS mode box, text or
// data field and send button. The panel wires all behaviour through `ui`.
class DeviceCmdForm : public QWidget
{
    Q_OBJECT
public:
    explicit DeviceCmdForm(QWidget* parent = nullptr);
    ~DeviceCmdForm() override;

    QSize sizeHint() const override { return QSize(300, 200); }

    Ui::DeviceCmdForm* ui;
};

#endif
