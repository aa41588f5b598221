#ifndef TRASVIO_TEST_QMLLISTPROBE_H
#define TRASVIO_TEST_QMLLISTPROBE_H

#include <QColor>
#include <QList>
#include <QMetaObject>
#include <QPointF>
#include <QQuickItem>
#include <QQuickWidget>
#include <QtTest>

// One of the program's QML lists (a ListView over a QmlTreeProxyModel) shown
// in its QQuickWidget, looked at and clicked as the dispatcher does: rows are
// clicked with the mouse at their place on the screen, and the highlighted
// row is the one whose delegate wears the list's highlight colour.
// Header-only: only tests that link the program's classes include it.
class QmlListProbe
{
public:
    QmlListProbe(QQuickWidget* view, QQuickItem* list, const QColor& highlight)
        : m_view(view)
        , m_list(list)
        , m_highlight(highlight)
    {
    }

    int count() const { return m_list->property("count").toInt(); }
    int currentIndex() const { return m_list->property("currentIndex").toInt(); }

    // The row's delegate, brought into the view first.
    QQuickItem* row(int index)
    {
        QMetaObject::invokeMethod(
            m_list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 2 /* ListView.Contain */));
        QMetaObject::invokeMethod(m_list, "forceLayout");
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(
            m_list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
        return item;
    }

    // A click near the left end of the row, past the open marks.
    bool click(int index, Qt::MouseButton button = Qt::LeftButton, qreal x = 40)
    {
        QQuickItem* item = row(index);
        if (!item)
            return false;
        const QPointF at = item->mapToScene(QPointF(x, item->height() / 2));
        QTest::mouseClick(m_view, button, Qt::NoModifier, at.toPoint());
        return true;
    }

    // The rows whose delegates, among those that exist, are drawn highlighted.
    QList<int> highlightedRows()
    {
        QList<int> rows;
        for (int i = 0; i < count(); ++i) {
            QQuickItem* item = nullptr;
            QMetaObject::invokeMethod(
                m_list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
            if (item && item->property("color").value<QColor>() == m_highlight)
                rows << i;
        }
        return rows;
    }

private:
    QQuickWidget* m_view;
    QQuickItem* m_list;
    QColor m_highlight;
};

#endif
