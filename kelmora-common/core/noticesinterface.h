#ifndef KELMORA_NOTICESINTERFACE_H
#define KELMORA_NOTICESINTERFACE_H

#include <QObject>
#include <QStringList>

// Carries the notice channel patterns ("name.*") the user listens to, from
// the settings to the notices manager and the widget plug-ins.
class NoticesInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList listenChannels READ listenChannels WRITE setListenChannels NOTIFY
            listenChannelsChanged)
public:
    NoticesInterface();

    QStringList listenChannels() const;
    // Emits listenChannelsChanged() every time, also for an equal list.
    void setListenChannels(const QStringList& channels);

signals:
    void listenChannelsChanged();

private:
    QStringList m_listenChannels;
};

#endif
