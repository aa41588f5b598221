/*
 * Builds small QmlTreeModel trees by name for tests and keeps a table from each name to its item,
 * so tests can reach items, indexes and rows by name. Each add appends through the model and
 * records the pointer. rowNames reads the model's own item list, while proxyNames reads only what
 * a proxy shows. After removing an item, a test calls forget so that later lookups give null
 * instead of the old pointer.
 */
#ifndef TREEFIXTURE_H
#define TREEFIXTURE_H

#include "qmltreemodel.h"

#include <QHash>
#include <QStringList>

// Builds QmlTreeModel trees by name: each item's tag and name are the same
// text, so rows and lookups read plainly in the tests.
class TreeFixture
{
public:
    explicit TreeFixture(QmlTreeModel* model)
        : m_model(model)
    {
    }

    QmlTreeModelItem* add(
        const QString& name, const QString& parentName = QString(), bool notify = true)
    {
        auto* item = new QmlTreeModelItem(name, name);
        // An empty parentName, or a name never added, looks up nullptr, so the item becomes a
        // top-level row.
        m_model->appendItem(
            item, parentName.isEmpty() ? nullptr : m_items.value(parentName), notify);
        // Adding a name twice overwrites the entry, so later lookups find the newer item.
        m_items.insert(name, item);
        return item;
    }

    QmlTreeModelItem* operator[](const QString& name) const { return m_items.value(name); }

    QModelIndex indexOf(const QString& name) const
    {
        return m_model->indexOfItem(m_items.value(name));
    }

    QStringList rowNames() const
    {
        QStringList names;
        // Walks itemCount rather than rowCount, so rows appended with notify false are listed even
        // before they are announced.
        for (int row = 0; row < m_model->itemCount(); ++row)
            names << m_model->itemAt(row)->name();
        return names;
    }

    static QStringList proxyNames(const QAbstractItemModel& proxy)
    {
        QStringList names;
        for (int row = 0; row < proxy.rowCount(); ++row)
            names << proxy.index(row, 0).data(Qt::DisplayRole).toString();
        return names;
    }

    void forget(const QString& name) { m_items.remove(name); }

private:
    QmlTreeModel* m_model;
    QHash<QString, QmlTreeModelItem*> m_items;
};

#endif
