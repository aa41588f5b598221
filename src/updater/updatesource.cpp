/*
 * Reads and writes the single update address kept in an XML file beside the program, falling back
 * to the built-in default on any read problem.
 */
#include "updater/updatesource.h"
#include "applogging.h"

#include "app/deployment.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {
// Relative, so it resolves against the current working directory.
const char kUpdateSources[] = "./UpdateSources.xml";
} // namespace

QString readUpdateSource()
{
    QString url = QString::fromLatin1(Deployment::UpdateSourceReadDefault);
    QFile file(QString::fromLatin1(kUpdateSources));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcUpdates) << "cannot open file" << file.fileName();
        return url;
    }
    QXmlStreamReader xml(&file);
    // Only the first Url element counts; on a malformed file the reader reaches its end and the
    // default stays.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Url")) {
            // An empty Url element gives an end element next, not characters, so the default is
            // kept.
            xml.readNext();
            // Taken as it stands, blanks and line breaks included.
            if (xml.isCharacters() && !xml.text().isEmpty())
                url = xml.text().toString();
            break;
        }
    }
    return url;
}

bool writeUpdateSource(const QString& url)
{
    QSaveFile file(QString::fromLatin1(kUpdateSources));
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcUpdates) << "file open error" << file.fileName();
        return false;
    }
    QXmlStreamWriter xml(&file);
    xml.writeStartElement(QStringLiteral("UpdateSources"));
    xml.writeStartElement(QStringLiteral("UpdateSource"));
    xml.writeTextElement(QStringLiteral("Url"), url);
    xml.writeEndElement();
    xml.writeEndElement();
    if (!file.commit()) {
        qCWarning(lcUpdates) << "file open error" << file.fileName();
        return false;
    }
    return true;
}
