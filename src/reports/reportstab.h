#ifndef TRASVIO_REPORTSTAB_H
#define TRASVIO_REPORTSTAB_H

#include <QJsonObject>
#include <QList>
#include <QString>

// The reports tab.
class ReportsTab
{
public:
    // Appends every report template found in `dir` and its subfolders: each
    // "*.conf" file holding a JSON object with a non-empty "name". A name
    // already in `templates` gets " (1)" appended; "fileName" is set to the
    // path of the file as found under `dir`. Unreadable files are skipped
    // with a warning; a missing folder adds nothing.
    static void readTemplatesDir(const QString& dir, QList<QJsonObject>& templates);
};

#endif
