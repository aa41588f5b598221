// Report templates of the settings dialog: the list, adding packages and
// deleting templates.
#include "settings/dialogsettings.h"
#include "modalbox.h"

#include "reports/templatefiles.h"
#include "settings/templatepackage.h"
#include "app/datadirectory.h"
#include "ui_dialogsettings.h"

#include <QDir>
#include <QFileDialog>
#include <QJsonObject>
#include <QListWidget>

// Each item's tooltip keeps the template's "fileName", which deleteReportTemplate later passes on
// as the description's path.
void DialogSettings::updateReportsTemplates()
{
    ui->listReportsTemplates->clear();
    const QList<QJsonObject> templates = ReportTemplates::readAll();
    for (const QJsonObject& t : templates) {
        auto* item = new QListWidgetItem(t.value(QStringLiteral("name")).toString());
        item->setToolTip(t.value(QStringLiteral("fileName")).toString());
        ui->listReportsTemplates->addItem(item);
    }
}

void DialogSettings::addReportTemplates()
{
    const QStringList packages = QFileDialog::getOpenFileNames(
        this, tr("Добавление шаблонов"), QDir::currentPath(), QStringLiteral("*.npkg"));
    if (packages.isEmpty())
        return;
    QString added;
    const QString dir = dataDirectoryPath() + QStringLiteral("/templates");
    // Each added template yields a line ending in a newline, so the joined text lists one name per
    // line; a package that adds nothing contributes nothing.
    for (const QString& package : packages)
        added += TemplatePackage(package, dir).unpack().join(QString());
    if (!added.isEmpty()) {
        ModalBox::information(this, tr("Шаблоны отчетов"), tr("Добавлены шаблоны:\n%1").arg(added));
    }
    // The list is refreshed even when nothing was added.
    updateReportsTemplates();
}

void DialogSettings::deleteReportTemplate()
{
    const QListWidgetItem* item = ui->listReportsTemplates->currentItem();
    // With no current item, or one without a name, nothing is asked and nothing is deleted.
    if (!item || item->text().isEmpty())
        return;
    const QString confPath = item->toolTip();
    if (ModalBox::question(this, tr("Удаление шаблона"),
            tr("Удалить шаблон '%1'?").arg(item->text()), QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // A tooltip that does not end in ".conf" removes nothing.
    removeTemplateFiles(confPath);
    updateReportsTemplates();
}
