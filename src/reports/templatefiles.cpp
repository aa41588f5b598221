/*
 * Finds the report template files on disk and turns each into a JSON object for the reports page.
 * readAll walks the folder beside the program and then the user's data folder, passing one shared
 * list through both. For each folder, readDirectory appends every parseable "*.conf" that has a
 * name, records its path under "fileName" and adds a suffix to a repeated name. sortByName then
 * orders the combined list by title. Because the list is shared, a template in the user's folder
 * whose name matches one beside the program is the one that gets the suffix.
 */
#include "reports/templatefiles.h"
#include "applogging.h"

#include "app/datadirectory.h"

#include <QDebug>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

namespace {
const QString kName = QStringLiteral("name");
const QString kFileName = QStringLiteral("fileName");
} // namespace

namespace ReportTemplates {

void readDirectory(const QString& dir, QList<QJsonObject>& templates)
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
            qCWarning(lcReports) << "Template conf file open error: " << path;
            continue;
        }
        const QByteArray content = file.readAll();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(content, &error);
        if (error.error != QJsonParseError::NoError) {
            qCWarning(lcReports) << "Report template conf file parse error:" << error.errorString()
                                 << path;
            continue;
        }
        QJsonObject object = doc.object();
        const QString name = object.value(kName).toString();
        if (name.isEmpty()) {
            qCWarning(lcReports) << "Bad template conf file, name not defined, file:" << path;
            continue;
        }
        // Names are compared with every template already appended, from this folder and earlier
        // ones. Two files named "Trips" become "Trips" and "Trips (1)". A third "Trips" also gets
        // " (1)", because the test uses the raw name.
        for (const QJsonObject& other : qAsConst(templates)) {
            if (other.value(kName).toString() == name) {
                object.insert(kName, name + QStringLiteral(" (%1)").arg(1));
                break;
            }
        }
        object.insert(kFileName, path);
        templates.append(object);
    }
}

void sortByName(QList<QJsonObject>& templates)
{
    // The comparison is plain QString ordering, not locale-aware. Templates that share a title
    // keep no fixed relative order.
    std::sort(templates.begin(), templates.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value(kName).toString() < b.value(kName).toString();
    });
}

QStringList directories()
{
    // "." is the working directory, the same base that the reports page uses for the report
    // program's relative path.
    return { QStringLiteral(".") + QStringLiteral("/templates"),
        dataDirectoryPath() + QStringLiteral("/templates") };
}

QList<QJsonObject> readAll()
{
    QList<QJsonObject> templates;
    for (const QString& dir : directories())
        readDirectory(dir, templates);
    sortByName(templates);
    return templates;
}

} // namespace ReportTemplates
