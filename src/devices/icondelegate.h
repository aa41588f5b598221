#ifndef TRASVIO_ICONDELEGATE_H
#define TRASVIO_ICONDELEGATE_H

#include <QHash>
#include <QStyledItemDelegate>

class QPixmap;

// Paints a cell's icon image centred at its own size; the name is only the
// tool tip. The images belong to the table; the delegate shares the map.
class IconDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit IconDelegate(QObject* parent = nullptr);

    void setPixmaps(const QHash<int, QPixmap*>& pixmaps) { m_pixmaps = pixmaps; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;

private:
    QHash<int, QPixmap*> m_pixmaps;
};

#endif
