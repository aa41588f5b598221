#ifndef KELMORA_QMLTREEMODELITEM_H
#define KELMORA_QMLTREEMODELITEM_H

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSharedDataPointer>
#include <QString>
#include <QVariant>

class QmlTreeModel;

// Keys an item keeps in a form of its own rather than in its JSON object:
// for trees of thousands of items with dozens of keys each, where making
// every item's JSON object is what a rebuild would spend its time on. The
// builder fills them cheaply; the item reads single keys from them and makes
// its JSON object only when that is asked for (role 265, jsonObject()).
// Shared between an item and its copies until one of them changes.
class QmlTreeModelItemValues : public QSharedData
{
public:
    virtual ~QmlTreeModelItemValues() = default;
    virtual QmlTreeModelItemValues* clone() const = 0;
    // The JSON form of a key held here; undefined when none is held.
    virtual QJsonValue value(const QString& key) const = 0;
    // Stores the value (in the JSON form setJsonValue() gives it) when the
    // key is one of those kept here, and returns true; false otherwise.
    virtual bool setValue(const QString& key, const QJsonValue& value) = 0;
    // Writes every key held here into the object.
    virtual void writeTo(QJsonObject& object) const = 0;
};

template <> inline QmlTreeModelItemValues* QSharedDataPointer<QmlTreeModelItemValues>::clone()
{
    return d->clone();
}

// One node of a tree shown by a QML list view. The model flattens the tree
// into rows and serves these fields as roles. A plain value class: the model
// and its proxy read and write the pointers and view flags directly.
//
// Ownership: the builder creates items with new and hands them to a model,
// which owns and deletes them. An item owns none of the items it points to.
// A copy shares the pointers of the original and serves as a read-only
// snapshot for callers that must not keep a pointer into a live model.
class QmlTreeModelItem
{
public:
    QmlTreeModelItem(const QVariant& tag, const QVariant& name);
    // With its JSON object made beforehand ("tag" and "name" are written
    // into it): for builders of many items, since filling a ready object in
    // one go costs a fraction of key-by-key insertions.
    QmlTreeModelItem(const QVariant& tag, const QString& name, QJsonObject json);
    // With its keys kept by `values` (owned from now on); the JSON object
    // holds only what is set outside them.
    QmlTreeModelItem(const QVariant& tag, const QString& name, QmlTreeModelItemValues* values);
    QmlTreeModelItem(const QmlTreeModelItem& other) = default;
    QmlTreeModelItem& operator=(const QmlTreeModelItem& other) = default;
    ~QmlTreeModelItem() = default;

    // Set when the item is added to a model; the model publishes selfPointer
    // as a role so that a proxy or view can get from a row back to the item.
    QmlTreeModel* model = nullptr;
    QmlTreeModelItem* selfPointer = nullptr;
    QmlTreeModelItem* parent = nullptr;

    bool collapsed = true; // the children are hidden
    bool shown = true; // false while the parent is collapsed
    bool filteredOut = false; // the model's filters reject the item
    bool multiselected = false; // part of the Ctrl-click selection

    // Links a child without touching the model's rows; only the model's
    // append calls it. A child already listed is not added twice.
    void appendChild(QmlTreeModelItem* child);
    // Unlinks the first occurrence; the child's parent pointer stays.
    bool removeChild(QmlTreeModelItem* child);

    QVariant tag() const { return m_tag; }
    QString name() const { return m_name; }
    QList<QmlTreeModelItem*> children() const { return m_children; }
    bool hasChildren() const { return !m_children.isEmpty(); }
    // Made on demand for an item with values of its own.
    QJsonObject jsonObject() const;
    // 257 the tag, 0 the name.
    QHash<int, QVariant> roleValues() const;
    // The kept values, null when the item has none (for their owner's
    // readers that know their type).
    const QmlTreeModelItemValues* values() const { return m_values.constData(); }
    // For their owner's writers; detached from the item's copies first.
    QmlTreeModelItemValues* mutableValues() { return m_values ? m_values.data() : nullptr; }

    void setName(const QString& name);

    QVariant jsonValue(const QString& key) const;
    // The same value in its JSON form (undefined when absent), without making
    // the JSON object: for readers that go over many items.
    QJsonValue value(const QString& key) const;
    // Ints and 64-bit integers become JSON numbers, doubles JSON doubles;
    // every other type is stored as its string form.
    void setJsonValue(const QString& key, const QVariant& value);
    void setJsonArray(const QString& key, const QJsonArray& array);
    // The JSON form setJsonValue() gives a value.
    static QJsonValue toJsonValue(const QVariant& value);
    // Replaces the JSON object by the parsed text (an empty object when it is
    // not a JSON object); "tag" and "name" are written again afterwards.
    void setJsonData(const QByteArray& json);

    // Asks the model, if any, to announce a data change of the item's row.
    void notifyChanged();

private:
    friend class QmlTreeModel;
    friend class QmlTreeModelRowIndex;

    QVariant m_tag;
    QString m_name;
    QList<QmlTreeModelItem*> m_children;
    QJsonObject m_jsonObject;
    QSharedDataPointer<QmlTreeModelItemValues> m_values;
};

#endif
