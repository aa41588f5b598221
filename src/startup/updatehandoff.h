#ifndef TRASVIO_UPDATEHANDOFF_H
#define TRASVIO_UPDATEHANDOFF_H

// Hands a downloaded update to the external updater; true when the updater
// was started and the program must end at once.
bool handOffDownloadedUpdates();

// Finishes the records of an update installed by an earlier run.
void completeInstalledUpdates();

#endif
