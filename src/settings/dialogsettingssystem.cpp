// The support functions of the settings dialog: the settings file and the
// debug log in the System tab's editor, the data folder, and the update
// source file.
#include "settings/dialogsettings.h"
#include "applogging.h"

#include "settings/updatesourcedefaults.h"
#include "app/datadirectory.h"
#include "app/settingsfile.h"
#include "ui_dialogsettings.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QMessageBox>
#include <QScrollBar>
#include <QSaveFile>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const char kUpdateSources[] = "./UpdateSources.xml";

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
    if (QMessageBox::question(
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
    if (QMessageBox::question(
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

QString DialogSettings::readUpdatesPath()
{
    QString url = QString::fromLatin1(Deployment::UpdateSourceReadDefault);
    QFile file(QString::fromLatin1(kUpdateSources));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcSettings) << "cannot open file" << file.fileName();
        return url;
    }
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Url")) {
            xml.readNext();
            // Taken as it stands, blanks and line breaks included.
            if (xml.isCharacters() && !xml.text().isEmpty())
                url = xml.text().toString();
            break;
        }
    }
    file.close();
    return url;
}

void DialogSettings::setUpdatesPath(const QString& url)
{
    // Written whole or not at all: the old file stays when writing fails.
    QSaveFile file(QString::fromLatin1(kUpdateSources));
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcSettings) << "file open error" << file.fileName();
        return;
    }
    QXmlStreamWriter xml(&file);
    xml.writeStartElement(QStringLiteral("UpdateSources"));
    xml.writeStartElement(QStringLiteral("UpdateSource"));
    xml.writeTextElement(QStringLiteral("Url"), url);
    xml.writeEndElement();
    xml.writeEndElement();
    if (!file.commit())
        qCWarning(lcSettings) << "file open error" << file.fileName();
}
