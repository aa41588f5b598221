/*
 * Keeps row items in two multi-hashes, one keyed by integer tags and one by string tags, and
 * counts the tags of any other type. insert and remove must get the same tag the item was indexed
 * under, or the hash entries and the count drift apart. candidates() answers from one hash only
 * while the other hash and the count are empty; otherwise it returns false and the caller scans.
 */
#include "qmltreemodeltagindex.h"

QmlTreeModelTagIndex::Kind QmlTreeModelTagIndex::kindOf(const QVariant& value)
{
    // Only int and 64-bit integers count as Integer; uint, double and other numeric types fall to
    // Other.
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return Integer;
    case QMetaType::QString:
        return Text;
    default:
        return Other;
    }
}

void QmlTreeModelTagIndex::insert(const QmlTreeModelItem* item, const QVariant& tag)
{
    switch (kindOf(tag)) {
    case Integer:
        m_integers.insert(tag.toLongLong(), item);
        break;
    case Text:
        m_texts.insert(tag.toString(), item);
        break;
    case Other:
        ++m_otherCount;
        break;
    }
}

void QmlTreeModelTagIndex::remove(const QmlTreeModelItem* item, const QVariant& tag)
{
    switch (kindOf(tag)) {
    case Integer:
        m_integers.remove(tag.toLongLong(), item);
        break;
    case Text:
        m_texts.remove(tag.toString(), item);
        break;
    case Other:
        --m_otherCount;
        break;
    }
}

void QmlTreeModelTagIndex::clear()
{
    m_integers.clear();
    m_texts.clear();
    m_otherCount = 0;
}

bool QmlTreeModelTagIndex::candidates(const QVariant& tag,
                                      QList<const QmlTreeModelItem*>* items) const
{
    items->clear();
    // One tag of another type anywhere turns off every lookup, because its QVariant equality with
    // an int or a string can't be hashed.
    if (m_otherCount > 0)
        return false;
    switch (kindOf(tag)) {
    case Integer: {
        // A stored string such as "042" could equal the integer 42, so any string in the index
        // forces a scan.
        if (!m_texts.isEmpty())
            return false;
        const qint64 key = tag.toLongLong();
        // Walks from the first match and stops at the first different key, which collects every
        // item indexed under this tag.
        for (auto it = m_integers.constFind(key); it != m_integers.constEnd() && it.key() == key;
             ++it)
            items->append(it.value());
        return true;
    }
    case Text: {
        if (!m_integers.isEmpty())
            return false;
        const QString key = tag.toString();
        for (auto it = m_texts.constFind(key); it != m_texts.constEnd() && it.key() == key; ++it)
            items->append(it.value());
        return true;
    }
    case Other:
        break;
    }
    return false;
}
