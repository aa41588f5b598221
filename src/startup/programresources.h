#ifndef TRASVIO_PROGRAMRESOURCES_H
#define TRASVIO_PROGRAMRESOURCES_H

// Registers the pictures of every window (":/img/...", ":/src_res/...",
// "qrc:/whatsnew/..."). The resource files are compiled into the program's
// static library, and the linker keeps only the objects somebody references,
// so a resource file nobody initialises is silently missing from the program.
// Start-up calls this once, before the first window; calling it again is
// harmless.
void initProgramResources();

#endif
