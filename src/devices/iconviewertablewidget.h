#ifndef TRASVIO_ICONVIEWERTABLEWIDGET_H
#define TRASVIO_ICONVIEWERTABLEWIDGET_H

#include "configs.pb.h"
#include "icondelegate.h"

#include <QHash>
#include <QList>
#include <QTableWidget>

// The grid of icons: as many 40-pixel columns as the width allows, re-flowed
// on every resize and group change; one icon by click, or several with a
// selection that survives group changes.
class IconViewerTableWidget : public QTableWidget
{
    Q_OBJECT
public:
    IconViewerTableWidget(QWidget* parent, bool multiSelect);
    ~IconViewerTableWidget() override;

    void setIcons(const PBDevIcons& icons);
    void setGroupFilter(const QString& group);
    void setSelectedIds(const QList<int>& ids);
    void syncSelection();
    // Single mode: the icon made current, also after every re-flow (the
    // grid is rebuilt when the dialog first gets its size).
    void setCurrentId(int id);
    QList<int> selectedIds() const { return m_selectedIds; }
    // The icon id of a cell, or 0 without an icon there.
    int idAt(int row, int column) const;
    int cellSize() const { return m_cellSize; }

public slots:
    void onCellClicked(int row, int column);

signals:
    void iconsSelected(QList<int> idList);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void reflow();
    void dropPixmaps();

    int m_cellSize = 40;
    IconDelegate m_delegate;
    PBDevIcons m_icons;
    QHash<int, QPixmap*> m_pixmaps;
    QString m_groupFilter;
    bool m_multiSelect;
    QList<int> m_selectedIds;
    int m_currentId = -1;
};

#endif
