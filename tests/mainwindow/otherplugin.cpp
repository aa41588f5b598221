// A Qt plug-in that implements some other interface.
#include <QObject>
#include <QtPlugin>

class OtherInterface
{
public:
    virtual ~OtherInterface() = default;
    virtual int answer() = 0;
};
// Registers the interface under an IID other than ru.trasvio.Qt.widgetPlugin, the one the logbook
// test reads from the real plug-in's metadata.
Q_DECLARE_INTERFACE(OtherInterface, "ru.trasvio.Qt.otherPlugin")

class OtherPlugin : public QObject, public OtherInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "ru.trasvio.Qt.otherPlugin")
    Q_INTERFACES(OtherInterface)
public:
    int answer() override { return 42; }
};

#include "otherplugin.moc"
