#ifndef TRASVIO_DIALOGDEVICEUSERTAG_H
#define TRASVIO_DIALOGDEVICEUSERTAG_H

#include <QDialog>
#include <QIcon>

namespace Ui {
class DialogDeviceUserTag;
}

// Confirms setting or removing an object's repair or downtime mark and takes
// the operator's comment. The caller shows it, reads tagName() in its
// accepted handler and sends the change; it deletes itself when finished.
class DialogDeviceUserTag : public QDialog
{
    Q_OBJECT
public:
    DialogDeviceUserTag(const QString& title, const QString& tagName, const QIcon& icon,
        QWidget* parent = nullptr);
    ~DialogDeviceUserTag() override;

    // The comment, without surrounding blanks; may be empty.
    QString tagName() const;

private:
    Ui::DialogDeviceUserTag* m_ui;
};

#endif
