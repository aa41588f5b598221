#ifndef TRASVIO_TEMPLATEPACKAGE_H
#define TRASVIO_TEMPLATEPACKAGE_H

#include <QString>
#include <QStringList>

// Unpacks report templates from a package (a zip archive, "*.npkg") into a
// templates folder: every description "*.conf" that holds a JSON object with
// "name" and "script", and its companions (".lrxml", ".xlsx") of the same
// name. Entries that would land outside the folder are rejected.
class TemplatePackage
{
public:
    TemplatePackage(const QString& package, const QString& templatesDir);

    // Unpacks; returns one line per template added: its name in apostrophes.
    QStringList unpack();

    // Whether an entry name stays inside the folder it is unpacked into.
    static bool isSafeEntryName(const QString& name);

private:
    bool unpackDescription(
        const QString& entry, const QStringList& entries, QString* line, QStringList* companions);

    QString m_package;
    QString m_dir;
};

// Removes a template: its description file and the companions of the same
// name beside it, and nothing else. `confPath` is the description's path.
void removeTemplateFiles(const QString& confPath);

#endif
