#ifndef TRASVIO_DATADIRECTORYFAILURE_H
#define TRASVIO_DATADIRECTORYFAILURE_H

class QSplashScreen;

// Tells the user that the data directory cannot be made: closes the splash
// and shows the critical box. Apart from datadirectory.h, which the core
// library shares and which therefore names no widget.
void reportDataDirectoryFailure(QSplashScreen* splash);

#endif
