/*
 * Maps item addresses and tags to the first row holding them, over the model's row list, building
 * the maps lazily. The tag-kind counters are kept current through countTag(), while the maps are
 * filled only when a lookup calls ensureBuilt(). Once built, the maps are extended by appended(),
 * and invalidate() marks them stale in constant time. A tag lookup answers from a map only when
 * all tags share one kind; otherwise rowOfTag() returns false and the caller must look elsewhere.
 */
#include "qmltreemodelrowindex.h"

#include "qmltreemodelitem.h"

namespace {
// The address is only a key, and the item is never read through it.
qint64 addressKey(const QmlTreeModelItem* item)
{
    return qint64(reinterpret_cast<quintptr>(item));
}
} // namespace

QmlTreeModelRowIndex::Kind QmlTreeModelRowIndex::kindOf(const QVariant& value)
{
    // Int and LongLong share one kind because both are keyed by toLongLong(), so a tag 5 finds the
    // row whether it is stored as int or qlonglong.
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

// These counts decide which map ensureBuilt() sizes and whether rowOfTag() can answer at all.
void QmlTreeModelRowIndex::countTag(const QVariant& tag, int delta)
{
    switch (kindOf(tag)) {
    case Integer:
        m_integerTags += delta;
        break;
    case Text:
        m_textTags += delta;
        break;
    case Other:
        m_otherTags += delta;
        break;
    }
}

void QmlTreeModelRowIndex::appended(const QList<QmlTreeModelItem*>& rows, int row)
{
    // While unbuilt, nothing is needed, since the next ensureBuilt() scans every row, this one
    // included.
    if (m_built)
        add(rows.at(row), row);
}

void QmlTreeModelRowIndex::invalidate()
{
    // Constant time: the maps are emptied when they are rebuilt.
    m_built = false;
}

void QmlTreeModelRowIndex::clear()
{
    m_integerTags = m_textTags = m_otherTags = 0;
    // The rows are usually rebuilt to about the same number.
    m_itemRows.reset(m_itemRows.size());
    m_integerRows.reset(m_integerRows.size());
    m_textRows.clear();
    // With no rows, the empty maps are complete.
    m_built = true;
}

void QmlTreeModelRowIndex::add(const QmlTreeModelItem* item, int row)
{
    // Rows are added in ascending order, so an existing entry is an earlier
    // row and stays: lookups give the first row, as a scan would.
    m_itemRows.insertIfAbsent(addressKey(item), row);
    const QVariant& tag = item->m_tag;
    switch (kindOf(tag)) {
    case Integer: {
        m_integerRows.insertIfAbsent(tag.toLongLong(), row);
        break;
    }
    case Text: {
        const QString key = tag.toString();
        if (!m_textRows.contains(key))
            m_textRows.insert(key, row);
        break;
    }
    case Other:
        break;
    }
}

void QmlTreeModelRowIndex::ensureBuilt(const QList<QmlTreeModelItem*>& rows)
{
    if (m_built)
        return;
    // For example, with 10 int tags and no others, integers is true and texts false, so only the
    // integer map is sized for 10 rows.
    const bool integers = m_otherTags == 0 && m_textTags == 0;
    const bool texts = m_otherTags == 0 && m_integerTags == 0;
    m_itemRows.reset(rows.size());
    m_integerRows.reset(integers ? rows.size() : 0);
    m_textRows.clear();
    if (texts)
        m_textRows.reserve(rows.size());
    for (int row = 0; row < rows.size(); ++row)
        add(rows.at(row), row);
    m_built = true;
}

int QmlTreeModelRowIndex::rowOfItem(
    const QList<QmlTreeModelItem*>& rows, const QmlTreeModelItem* item)
{
    ensureBuilt(rows);
    return m_itemRows.value(addressKey(item));
}

bool QmlTreeModelRowIndex::rowOfTag(
    const QList<QmlTreeModelItem*>& rows, const QVariant& tag, int* row)
{
    // Other tags are in no map, so a miss would prove nothing; false means the index cannot
    // answer.
    if (m_otherTags > 0)
        return false;
    switch (kindOf(tag)) {
    case Integer:
        if (m_textTags > 0)
            return false;
        ensureBuilt(rows);
        *row = m_integerRows.value(tag.toLongLong());
        return true;
    case Text:
        if (m_integerTags > 0)
            return false;
        ensureBuilt(rows);
        *row = m_textRows.value(tag.toString(), -1);
        return true;
    case Other:
        break;
    }
    return false;
}
