#ifndef KELMORA_QMLTREEMODELTAGINDEX_H
#define KELMORA_QMLTREEMODELTAGINDEX_H

#include <QHash>
#include <QString>
#include <QVariant>

class QmlTreeModelItem;

// Hash index of the tags of a model's rows, for lookups in constant time.
//
// QVariant equality converts between types (the string "042" equals the int
// 42), so a hash can only stand in for it where equality and key equality
// coincide: integer tags (int, 64-bit) looked up by an integer while every
// tag is an integer, and string tags looked up by a string while every tag
// is a string. Anything else makes candidates() decline and the caller scans.
class QmlTreeModelTagIndex
{
public:
    void insert(const QmlTreeModelItem* item, const QVariant& tag);
    void remove(const QmlTreeModelItem* item, const QVariant& tag);
    void clear();

    // Fills `items` with every indexed item whose tag equals `tag` and returns
    // true, or returns false when the index cannot answer exactly.
    bool candidates(const QVariant& tag, QList<const QmlTreeModelItem*>* items) const;

private:
    enum Kind { Integer, Text, Other };
    static Kind kindOf(const QVariant& value);

    QMultiHash<qint64, const QmlTreeModelItem*> m_integers;
    QMultiHash<QString, const QmlTreeModelItem*> m_texts;
    int m_otherCount = 0;
};

#endif
