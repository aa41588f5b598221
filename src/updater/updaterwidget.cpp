/*
 * Fixed-size, application-modal dialog that deletes itself once it finishes, whatever the result;
 * its download button accepts it.
 */
#include "updater/updaterwidget.h"

#include "ui_updaterwidget.h"

UpdaterWidget::UpdaterWidget(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::UpdaterWidget)
{
    ui->setupUi(this);
    setFixedSize(400, 250);
    setWindowModality(Qt::ApplicationModal);
    connect(this, &QDialog::finished, this, &QObject::deleteLater);
    connect(ui->btnDownload, &QPushButton::clicked, this, &QDialog::accept);
}

UpdaterWidget::~UpdaterWidget()
{
    delete ui;
}
