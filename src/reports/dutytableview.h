#ifndef TRASVIO_DUTYTABLEVIEW_H
#define TRASVIO_DUTYTABLEVIEW_H

#include "reports/dutyitem.h"
#include "widgets/mytablebuttondelegate.h"

#include <QList>
#include <QStandardItemModel>
#include <QTableView>

class DutyEditorWidget;
class QStandardItem;

// The list of work shifts: one row per shift with edit and remove buttons,
// then the row " Добавить.." that adds one. Shifts are edited one at a time
// in a small dialog and reordered by dragging.
class DutyTableView : public QTableView
{
    Q_OBJECT
public:
    explicit DutyTableView(QWidget* parent = nullptr);

    void setDutyList(const QList<DutyItem>& list);
    // Asks, then removes the shift of `row`; nothing for the add row.
    void removeDuty(const int& row);
    // Opens the shift dialog for the row of `item` (a column-0 item).
    void editDuty(QStandardItem* item);

    // The shifts in display order; the report request reads them.
    QList<DutyItem> dutyItems;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void appendRow(const DutyItem& duty);
    void appendAddRow();
    void onDutyAccepted(QStandardItem* item, DutyEditorWidget* editor);
    bool isDutyRow(int row) const;

    QStandardItemModel m_model;
    MyTableButtonDelegate m_editDelegate;
    MyTableButtonDelegate m_removeDelegate;
    bool m_readOnly = false;
};

#endif
