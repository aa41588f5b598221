#ifndef TRASVIO_MIGRATIONS_H
#define TRASVIO_MIGRATIONS_H

class QSettings;

// Brings a settings file written by an older version up to this one, by its
// "Version" key; runs each step at most once per file.
void migrateSettings(QSettings& settings);

#endif
