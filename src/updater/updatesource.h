#ifndef TRASVIO_UPDATESOURCE_H
#define TRASVIO_UPDATESOURCE_H

#include <QString>

// "UpdateSources.xml" beside the program names the one address updates come
// from. The update search reads it; the settings dialog and the server's
// update notice rewrite it.

// The address in "./UpdateSources.xml", or the built-in one when the file is
// missing or names none.
QString readUpdateSource();

// Writes "./UpdateSources.xml" with `url` as the one update source, whole or
// not at all: the old file stays when writing fails. False on failure.
bool writeUpdateSource(const QString& url);

#endif
