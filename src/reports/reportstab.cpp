#include "reports/reportstab.h"

#include <QDebug>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

void ReportsTab::readTemplatesDir(const QString& dir, QList<QJsonObject>& templates)
{
    QStringList files;
    QDirIterator it(dir, { QStringLiteral("*.conf") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // The file system lists in no particular order; which of two equal names
    // gets the suffix should not change from one run to the next.
    files.sort();

    for (const QString& path : qAsConst(files)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning() << "Template conf file open error: " << path;
            continue;
        }
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError) {
            qWarning() << "Report template conf file parse error:" << error.errorString() << path;
            continue;
        }
        QJsonObject object = doc.object();
        const QString name = object.value(QStringLiteral("name")).toString();
        if (name.isEmpty()) {
            qWarning() << "Bad template conf file, name not defined, file:" << path;
            continue;
        }
        for (const QJsonObject& other : qAsConst(templates)) {
            if (other.value(QStringLiteral("name")).toString() == name) {
                object.insert(QStringLiteral("name"), name + QStringLiteral(" (1)"));
                break;
            }
        }
        object.insert(QStringLiteral("fileName"), path);
        templates.append(object);
    }
}
