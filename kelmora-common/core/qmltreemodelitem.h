#ifndef KELMORA_QMLTREEMODELITEM_H
#define KELMORA_QMLTREEMODELITEM_H

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>

class QmlTreeModel;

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
    QmlTreeModelItem(const QmlTreeModelItem& other) = default;
    QmlTreeModelItem& operator=(const QmlTreeModelItem& other) = default;
    ~QmlTreeModelItem() = default;

    // Set when the item is added to a model; the model publishes selfPointer
    // as a role so that a proxy or view can get from a row back to the item.
    QmlTreeModel* model = nullptr;
    QmlTreeModelItem* selfPointer = nullptr;
    QmlTreeModelItem* parent = nullptr;

    bool collapsed = true;      // the children are hidden
    bool shown = true;          // false while the parent is collapsed
    bool filteredOut = false;   // the model's filters reject the item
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
    QJsonObject jsonObject() const { return m_jsonObject; }
    QHash<int, QVariant> roleValues() const { return m_roleValues; }

    void setName(const QString& name);

    QVariant jsonValue(const QString& key) const;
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
    QHash<int, QVariant> m_roleValues;
    QJsonObject m_jsonObject;
};

#endif
