/*
 * Holds the listened channel patterns. The setter copies the list unless it is handed the member
 * itself, then signals on every call.
 */
#include "noticesinterface.h"

NoticesInterface::NoticesInterface()
    : QObject(nullptr)
{
}

QStringList NoticesInterface::listenChannels() const
{
    return m_listenChannels;
}

void NoticesInterface::setListenChannels(const QStringList& channels)
{
    if (&channels != &m_listenChannels)
        m_listenChannels = channels;
    emit listenChannelsChanged();
}
