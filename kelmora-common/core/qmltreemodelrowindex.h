#ifndef KELMORA_QMLTREEMODELROWINDEX_H
#define KELMORA_QMLTREEMODELROWINDEX_H

#include "qmltreemodelrowtable.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

class QmlTreeModelItem;

// Finds the row of an item, or the first row with a tag, in constant time,
// with exactly the results of a scan of the rows.
//
// The maps are rebuilt in one pass when a lookup follows a change that moved
// rows; appending at the end keeps them current. QVariant equality converts
// between types (the string "042" equals the int 42), so tags are looked up
// by hash only where equality and key equality coincide: integer tags (int,
// 64-bit) by an integer while every tag is an integer, string tags by a
// string while every tag is a string. Otherwise rowOfTag() declines and the
// caller scans.
class QmlTreeModelRowIndex
{
public:
    // Keep the maps current after rows[row] was appended as the last row.
    void appended(const QList<QmlTreeModelItem*>& rows, int row);
    // Rows moved (an insertion before the end or a removal).
    void invalidate();
    // The tag of a row entering or leaving the rows.
    void countTag(const QVariant& tag, int delta);
    void clear();

    int rowOfItem(const QList<QmlTreeModelItem*>& rows, const QmlTreeModelItem* item);
    // Sets *row (-1 when no row has the tag) and returns true, or returns
    // false when only a scan can answer exactly.
    bool rowOfTag(const QList<QmlTreeModelItem*>& rows, const QVariant& tag, int* row);

private:
    enum Kind { Integer, Text, Other };
    static Kind kindOf(const QVariant& value);
    void ensureBuilt(const QList<QmlTreeModelItem*>& rows);
    void add(const QmlTreeModelItem* item, int row);

    int m_integerTags = 0;
    int m_textTags = 0;
    int m_otherTags = 0;

    bool m_built = true;
    QmlTreeModelRowTable m_itemRows; // keyed by the item's address
    QmlTreeModelRowTable m_integerRows;
    QHash<QString, int> m_textRows;
};

#endif
