#ifndef TRASVIO_TEMPLATEFILES_H
#define TRASVIO_TEMPLATEFILES_H

#include <QJsonObject>
#include <QList>
#include <QStringList>

// The report templates as files: what the reports page lists and the settings
// dialog's templates tab shows. No widgets here, so both read them alike.
namespace ReportTemplates {

// Appends every report template found in `dir` and its subfolders: each
// "*.conf" file holding a JSON object with a non-empty "name". A name
// already in `templates` gets " (1)" appended; "fileName" is set to the
// path of the file as found under `dir`. Unreadable files are skipped
// with a warning; a missing folder adds nothing.
void readDirectory(const QString& dir, QList<QJsonObject>& templates);

// Orders templates by title, code unit by code unit.
void sortByName(QList<QJsonObject>& templates);

// The template folders: beside the program, then the user's own.
QStringList directories();

// Every template of every folder, ordered by title.
QList<QJsonObject> readAll();

} // namespace ReportTemplates

#endif
