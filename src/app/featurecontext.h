#ifndef TRASVIO_FEATURECONTEXT_H
#define TRASVIO_FEATURECONTEXT_H

class CommonData;
class Geocoder;
class HintLayout;
class NoticesInterface;
class QSettings;
class QSqlDatabase;
class UserAccount;
class WebSocketClient;

// What every feature is built with: the services the window shares. The
// window fills it once, after the client and the geocoder exist, and hands a
// copy to each feature at construction; each pointer outlives the features.
// A null pointer means the feature goes without that service.
struct FeatureContext
{
    WebSocketClient* client = nullptr;
    // The session's connection to the local cache.
    QSqlDatabase* database = nullptr;
    QSettings* settings = nullptr;
    CommonData* commonData = nullptr;
    UserAccount* account = nullptr;
    // The transient hints over the map.
    HintLayout* hints = nullptr;
    // The one reverse geocoder, for every part that shows addresses.
    Geocoder* geocoder = nullptr;
    // The notice channels the program listens to.
    NoticesInterface* notices = nullptr;
};

#endif
