#ifndef KELMORA_CORELOGGING_H
#define KELMORA_CORELOGGING_H

#include <QLoggingCategory>

// The log categories of the common library. Each subsystem logs under its
// own category, so that its messages can be switched on or off with
// QT_LOGGING_RULES (for example "trasvio.network.debug=false"); the log file
// and the console show the text alone, whatever the category.
Q_DECLARE_LOGGING_CATEGORY(lcNetwork) // trasvio.network: the server connection
Q_DECLARE_LOGGING_CATEGORY(lcCache) // trasvio.cache: SQL and the local cache
Q_DECLARE_LOGGING_CATEGORY(lcModels) // trasvio.models: the tree models
Q_DECLARE_LOGGING_CATEGORY(lcCommon) // trasvio.common: shared widgets and helpers

// A category as the declarations above name it (a function returning it).
using LogCategory = const QLoggingCategory& (*)();

#endif
