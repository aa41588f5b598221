/*
 * Defines the four categories the header declares, each under its own name.
 */
#include "corelogging.h"

Q_LOGGING_CATEGORY(lcNetwork, "trasvio.network")
Q_LOGGING_CATEGORY(lcCache, "trasvio.cache")
Q_LOGGING_CATEGORY(lcModels, "trasvio.models")
Q_LOGGING_CATEGORY(lcCommon, "trasvio.common")
