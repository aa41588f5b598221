// The support functions of the settings dialog: the settings file and the
// debug log in the System tab's editor and the data folder.
#include "settings/dialogsettings.h"
#include "modalbox.h"
#include "applogging.h"

#include "app/datadirectory.h"
#include "app/settingsfile.h"
#include "ui_dialogsettings.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QScrollBar>
#include <QUrl>

namespace {

QString debugLogPath()
{
    return dataDirectoryPath() + QStringLiteral("/debug.log");
}

} // namespace

void DialogSettings::setEditorContent(EditorContent content)
{
    m_editorContent = content;
    // The log shown in the editor must never be saved as the settings file.
    ui->btnSaveOptions->setEnabled(content != EditorContent::Log);
}

void DialogSettings::onBtnLoadOptionsClicked()
{
    ui->tEdDebug->clear();
    setEditorContent(EditorContent::Typed);
    QFile file(settingsFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    ui->tEdDebug->setPlainText(QString::fromUtf8(file.readAll()));
    setEditorContent(EditorContent::Options);
}

void DialogSettings::onBtnSaveOptionsClicked()
{
    if (m_editorContent == EditorContent::Log)
        return;
    if (ModalBox::question(
            this, tr("Предупреждение"), tr("Сохранить?"), QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    const QString path = settingsFilePath();
    // The file holds the password: it stays readable by its owner only.
    restrictSettingsFile(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(ui->tEdDebug->toPlainText().toUtf8());
}

void DialogSettings::onBtnLoadLogClicked()
{
    ui->tEdDebug->clear();
    setEditorContent(EditorContent::Typed);
    QFile file(debugLogPath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    ui->tEdDebug->setPlainText(QString::fromUtf8(file.readAll()));
    setEditorContent(EditorContent::Log);
    QScrollBar* bar = ui->tEdDebug->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void DialogSettings::onBtnClearLogClicked()
{
    if (ModalBox::question(
            this, tr("Предупреждение"), tr("Очистить?"), QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    QFile::remove(debugLogPath());
    ui->tEdDebug->clear();
    setEditorContent(EditorContent::Typed);
}

void DialogSettings::openDataFolder()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(dataDirectoryPath()));
}
