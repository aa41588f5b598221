#ifndef KELMORA_QMLTREEMODEL_H
#define KELMORA_QMLTREEMODEL_H

#include "qmltreemodelitem.h"
#include "qmltreemodelrowindex.h"

#include <QAbstractListModel>
#include <QMutex>

#include <functional>

// A tree of QmlTreeModelItem flattened into list rows in depth-first order,
// so that a QML ListView shows it with indentation, expand/collapse, filters
// and a current row. Hidden rows stay rows: visibility lives in the items'
// flags and QmlTreeProxyModel hides what is collapsed away or filtered out.
//
// Roles: 257 "tag" (string), 258 "parent" (address), 259 the item's own
// address, 260 "hasChildren", 261 "collapsed", 262 shown, 263 filtered out,
// 264 "multiselected", 265 "jsonObject"; other roles come from the item's
// role values (0 is the name).
//
// Large trees: clear(), append with notify false, then announce once with
// notifyRowsInserted(0, -1). Rows appended silently are not counted by
// rowCount() until they are announced (views must never see a row count change
// without a signal); itemCount() counts them at once. Appending parents
// before their children, each subtree in one go, keeps building linear.
//
// The mutex serialises structural changes and filtering; it does not make
// reads safe while another thread changes the rows. Row signals and filter
// functions run with it held: they must not call the locking operations.
class QmlTreeModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles {
        TagRole = 257,
        ParentRole = 258,
        ItemRole = 259,
        HasChildrenRole = 260,
        CollapsedRole = 261,
        ShownRole = 262,
        FilteredOutRole = 263,
        MultiselectedRole = 264,
        JsonObjectRole = 265
    };
    using Filter = std::function<bool(const QmlTreeModelItem*)>;

    // The parent is deliberately not passed on: the owner embeds the model as
    // a member or deletes it.
    explicit QmlTreeModel(QObject* parent = nullptr);
    ~QmlTreeModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;
    // For role 265 the value is a map: every row whose JSON object has, for
    // at least one key, the map's value matches; start, hits and flags are
    // ignored. Other roles: the base implementation.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits = 1,
        Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith | Qt::MatchWrap)) const override;

    // Every row, announced or not.
    int itemCount() const;

    bool appendItem(QmlTreeModelItem* item, QmlTreeModelItem* parent = nullptr, bool notify = true);
    bool insertItem(QmlTreeModelItem* item, int row, bool notify = true);
    // last -1 stands for the last existing row.
    void notifyRowsInserted(int first, int last);
    void removeItemAt(int row);
    bool removeItem(QmlTreeModelItem* item);
    void clear();
    // As clear(), but the items are handed to the caller, who deletes them:
    // freeing a large tree takes a while, which the caller may spend
    // elsewhere.
    QList<QmlTreeModelItem*> takeItems();

    void expandRow(const QModelIndex& index);
    void collapseRow(const QModelIndex& index);
    // Many rows at once, leaving them as expandRow() / collapseRow() of each
    // in turn would, but announced as one change: a view (and a proxy, which
    // re-reads every row from the first changed one on) hears of a bulk
    // expansion once instead of once per group.
    void expandItems(const QList<QmlTreeModelItem*>& items);
    void collapseItems(const QList<QmlTreeModelItem*>& items);

    // A filter returns true to keep the item. Adding or clearing filters does
    // not re-filter: call applyFilters().
    void addFilter(Filter filter);
    void clearFilters();
    bool filterEmptyParents = true;

    void setCurrentItem(QmlTreeModelItem* item, bool fromQml);
    QmlTreeModelItem* currentItem() const;
    QmlTreeModelItem currentItemCopy() const;
    QModelIndex currentIndex() const;

    QmlTreeModelItem* itemAt(int row) const;
    QmlTreeModelItem* itemByTag(const QVariant& tag) const;
    QmlTreeModelItem itemCopy(int row) const;
    QmlTreeModelItem itemCopyByTag(const QVariant& tag) const;
    QmlTreeModelItem* lastItem() const;
    QModelIndex indexOfItem(QmlTreeModelItem* item) const;
    // The item, then its subtree in child order, leaving out filtered-out
    // leaves (items with children are always included).
    static QList<QmlTreeModelItem*> collectSubtree(QmlTreeModelItem* item);

    void setItemJsonValue(const QVariant& tag, const QString& key, const QVariant& value);
    void notifyItemChanged(QmlTreeModelItem* item);

    void toggleMultiselected(QmlTreeModelItem* item);
    void clearMultiselection();
    QList<QmlTreeModelItem*> multiselectedItems() const;

public slots:
    void applyFilters();
    void applyParentFilter();
    void setCurrentItemByTag(QVariant tag);

signals:
    void dataCleared();
    void currentItemChanged();
    void currentItemChangedQML();

private:
    int lastDescendantRow(const QmlTreeModelItem* item) const;
    int rowOfItem(const QmlTreeModelItem* item) const;
    int rowOfTag(const QVariant& tag) const;
    // Views hear of the new row only when `notify` is set and the row lies among
    // those they know already; the rest wait for notifyRowsInserted().
    void insertRowLocked(int row, QmlTreeModelItem* item, bool notify);
    QmlTreeModelItem* takeRowLocked(int row);
    void announceRowsChanged(int first, int last);
    // Flag changes without the row announcement; false when the item was
    // already in that state.
    static bool expandItemFlags(QmlTreeModelItem* item);
    bool collapseItemFlags(QmlTreeModelItem* item, bool announceNested);

    QList<QmlTreeModelItem*> m_rows;
    QmlTreeModelItem* m_root;
    QMutex m_mutex;
    QHash<int, QByteArray> m_roleNames;
    QmlTreeModelItem* m_currentItem = nullptr;
    QModelIndex m_currentIndex;
    QList<Filter> m_filters;
    QList<QmlTreeModelItem*> m_multiselectedItems;

    // Rows the views know about; see the class comment.
    int m_announcedRows = 0;

    // Lookups over m_rows. Readers may run in several threads at once and
    // the index is rebuilt lazily, so it sits behind its own mutex, which is
    // never held while signalling or calling out.
    mutable QMutex m_indexMutex;
    mutable QmlTreeModelRowIndex m_rowIndex;
};

#endif
