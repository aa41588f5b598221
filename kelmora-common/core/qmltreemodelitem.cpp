#include "qmltreemodelitem.h"

#include "qmltreemodel.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace {
const int TagRole = 257;
const QString JsonTag = QStringLiteral("tag");
const QString JsonName = QStringLiteral("name");
} // namespace

QmlTreeModelItem::QmlTreeModelItem(const QVariant& tag, const QVariant& name) : m_tag(tag)
{
    m_roleValues.insert(TagRole, m_tag);
    m_jsonObject.insert(JsonTag, m_tag.toString());
    setName(name.toString());
}

QmlTreeModelItem::QmlTreeModelItem(const QVariant& tag, const QString& name, QJsonObject json)
    : m_tag(tag), m_jsonObject(std::move(json))
{
    m_roleValues.insert(TagRole, m_tag);
    m_jsonObject.insert(JsonTag, m_tag.toString());
    setName(name);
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

void QmlTreeModelItem::setName(const QString& name)
{
    m_roleValues.insert(Qt::DisplayRole, name);
    m_jsonObject.insert(JsonName, name);
    m_name = name;
}

QVariant QmlTreeModelItem::jsonValue(const QString& key) const
{
    const auto it = m_jsonObject.constFind(key);
    if (it == m_jsonObject.constEnd())
        return QVariant();
    return it.value().toVariant();
}

void QmlTreeModelItem::setJsonValue(const QString& key, const QVariant& value)
{
    m_jsonObject.insert(key, toJsonValue(value));
}

QJsonValue QmlTreeModelItem::toJsonValue(const QVariant& value)
{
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
    m_jsonObject.insert(key, array);
}

void QmlTreeModelItem::setJsonData(const QByteArray& json)
{
    m_jsonObject = QJsonDocument::fromJson(json).object();
    m_jsonObject.insert(JsonTag, m_tag.toString());
    m_jsonObject.insert(JsonName, m_name);
}

void QmlTreeModelItem::notifyChanged()
{
    if (model)
        model->notifyItemChanged(this);
}
