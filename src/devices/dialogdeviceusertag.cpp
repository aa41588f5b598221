/*
 * Builds the confirmation dialog from its designer form and fills in the title, the tag label and
 * a 32-pixel icon. tagName() hands back the trimmed comment. Once finished, the dialog schedules
 * its own deletion, so callers never delete it themselves.
 */
#include "dialogdeviceusertag.h"

#include "ui_dialogdeviceusertag.h"

DialogDeviceUserTag::DialogDeviceUserTag(
    const QString& title, const QString& tagName, const QIcon& icon, QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui::DialogDeviceUserTag)
{
    m_ui->setupUi(this);
    setWindowTitle(title);
    m_ui->lbTagName->setText(tagName);
    m_ui->lbIcon->setPixmap(icon.pixmap(32, 32, QIcon::Normal, QIcon::On));
    connect(this, &QDialog::finished, this, &QObject::deleteLater);
}

DialogDeviceUserTag::~DialogDeviceUserTag()
{
    delete m_ui;
}

QString DialogDeviceUserTag::tagName() const
{
    return m_ui->edComment->text().trimmed();
}
