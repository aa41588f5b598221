/*
 * Keeps an item's data in two places: a values object held through m_values, and the JSON object
 * for everything else. Reads go to the values first, then answer "tag" and "name" from the
 * members, then fall back to the JSON object. Writes go to the values when they accept the key,
 * and to the JSON object otherwise. jsonObject() merges both only when asked, and notifyChanged()
 * hands change reports to the owning model.
 */
#include "qmltreemodelitem.h"

#include "qmltreemodel.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace {
// The same number as the model's TagRole; roleValues() serves the tag under it.
const int TagRole = 257;
const QString JsonTag = QStringLiteral("tag");
const QString JsonName = QStringLiteral("name");
} // namespace

QmlTreeModelItem::QmlTreeModelItem(const QVariant& tag, const QVariant& name)
    : m_tag(tag)
{
    m_jsonObject.insert(JsonTag, m_tag.toString());
    setName(name.toString());
}

QmlTreeModelItem::QmlTreeModelItem(const QVariant& tag, const QString& name, QJsonObject json)
    : m_tag(tag)
    , m_jsonObject(std::move(json))
{
    m_jsonObject.insert(JsonTag, m_tag.toString());
    setName(name);
}

QmlTreeModelItem::QmlTreeModelItem(
    const QVariant& tag, const QString& name, QmlTreeModelItemValues* values)
    : m_tag(tag)
    , m_name(name)
    , m_values(values)
{
    // "tag" and "name" join the JSON object when it is made.
}

void QmlTreeModelItem::appendChild(QmlTreeModelItem* child)
{
    if (!child || m_children.contains(child))
        return;
    child->parent = this;
    child->model = model;
    m_children.append(child);
}

bool QmlTreeModelItem::removeChild(QmlTreeModelItem* child)
{
    return m_children.removeOne(child);
}

QHash<int, QVariant> QmlTreeModelItem::roleValues() const
{
    return { { TagRole, m_tag }, { Qt::DisplayRole, m_name } };
}

void QmlTreeModelItem::setName(const QString& name)
{
    // With kept values, "name" is not stored in the JSON object; jsonObject() and value() answer
    // it from m_name instead.
    if (!m_values)
        m_jsonObject.insert(JsonName, name);
    m_name = name;
}

QJsonObject QmlTreeModelItem::jsonObject() const
{
    if (!m_values)
        return m_jsonObject;
    // The values are written over a copy of the object, then tag and name last, so a "name" key in
    // either gives way to m_name.
    QJsonObject object = m_jsonObject;
    m_values->writeTo(object);
    object.insert(JsonTag, m_tag.toString());
    object.insert(JsonName, m_name);
    return object;
}

QJsonValue QmlTreeModelItem::value(const QString& key) const
{
    if (m_values) {
        // A key held by the values wins over the same key in the JSON object.
        const QJsonValue kept = m_values->value(key);
        if (!kept.isUndefined())
            return kept;
        if (key == JsonTag)
            return m_tag.toString();
        if (key == JsonName)
            return m_name;
    }
    return m_jsonObject.value(key);
}

QVariant QmlTreeModelItem::jsonValue(const QString& key) const
{
    const QJsonValue json = value(key);
    if (json.isUndefined())
        return QVariant();
    return json.toVariant();
}

void QmlTreeModelItem::setJsonValue(const QString& key, const QVariant& value)
{
    const QJsonValue json = toJsonValue(value);
    // The non-const access detaches the values from copies sharing them, through the clone()
    // specialisation, before setValue() runs.
    if (m_values && m_values->setValue(key, json))
        return;
    m_jsonObject.insert(key, json);
}

QJsonValue QmlTreeModelItem::toJsonValue(const QVariant& value)
{
    // For example, a qint64 5 becomes the number 5, while a bool true or an unsigned int 7 is
    // stored as the strings "true" and "7".
    switch (value.userType()) {
    case QMetaType::Int:
        return QJsonValue(value.toInt());
    case QMetaType::LongLong:
        return QJsonValue(value.toLongLong());
    case QMetaType::Double:
        return QJsonValue(value.toDouble());
    default:
        return QJsonValue(value.toString());
    }
}

void QmlTreeModelItem::setJsonArray(const QString& key, const QJsonArray& array)
{
    if (m_values && m_values->setValue(key, array))
        return;
    m_jsonObject.insert(key, array);
}

void QmlTreeModelItem::setJsonData(const QByteArray& json)
{
    // The text replaces everything, kept values included.
    m_values = QSharedDataPointer<QmlTreeModelItemValues>();
    // Tag and name are inserted after parsing, so keys of those names in the text are overwritten.
    m_jsonObject = QJsonDocument::fromJson(json).object();
    m_jsonObject.insert(JsonTag, m_tag.toString());
    m_jsonObject.insert(JsonName, m_name);
}

void QmlTreeModelItem::notifyChanged()
{
    // An item not added to a model reports nothing.
    if (model)
        model->notifyItemChanged(this);
}
