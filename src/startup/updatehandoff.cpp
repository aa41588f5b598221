#include "updatehandoff.h"

// The application updater fills these in.
bool handOffDownloadedUpdates()
{
    return false;
}

void completeInstalledUpdates() { }
