/*
 * Stores an update's feed data and file address as given.
 */
#include "kdupdater/update.h"

namespace KDUpdater {

Update::Update(const QMap<QString, QVariant>& data, const QUrl& updateUrl)
    : m_data(data)
    , m_updateUrl(updateUrl)
{
}

} // namespace KDUpdater
