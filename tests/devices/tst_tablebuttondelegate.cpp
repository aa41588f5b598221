/*
 * Tests how MyTableButtonDelegate paints one cell of a one-by-one model onto a white 60 by 40
 * image. paintCell builds the model, marks the item under Qt::UserRole when asked, and paints it.
 * The tests then compare the result with a blank image, or find the box of non-white pixels and
 * compare it with where the picture should sit. Each test sets the delegate's pixmap field to a
 * solid red square before painting, except the one that checks a default delegate.
 */
#include "widgets/mytablebuttondelegate.h"

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QtTest>

// The delegate paints its picture centred in the marked rows, and nothing at
// all (no background, no selection, no text) anywhere else.
class TestTableButtonDelegate : public QObject
{
    Q_OBJECT

private:
    // An invalid mark leaves the UserRole data unset, so the "absent" case tests a missing value
    // rather than false.
    static QImage paintCell(MyTableButtonDelegate& delegate, const QVariant& mark,
        const QRect& rect, bool selected = false)
    {
        QStandardItemModel model(1, 1);
        // The item carries text so that a delegate painting the usual display text would leave
        // marks on the image.
        model.setItem(0, 0, new QStandardItem(QStringLiteral("text never painted")));
        if (mark.isValid())
            model.item(0, 0)->setData(mark, Qt::UserRole);
        QImage image(60, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = rect;
        // Enabled is always set. Selected is added on request to check that selection adds no
        // highlight.
        option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
        delegate.paint(&painter, option, model.index(0, 0));
        // The painter must end before the image is returned or compared.
        painter.end();
        return image;
    }

    // This is the reference for "nothing painted": same size, format and fill as the canvas in
    // paintCell.
    static QImage blank()
    {
        QImage image(60, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        return image;
    }

    static QPixmap redSquare(int size)
    {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::red);
        return pixmap;
    }

    // The bounding box of the non-white pixels.
    static QRect painted(const QImage& image)
    {
        // The box starts as a null rectangle, and each non-white pixel is joined into it. A fully
        // white image gives back a null rectangle.
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255))
                    box |= QRect(x, y, 1, 1);
        return box;
    }

private slots:
    void picturePlacement_data()
    {
        QTest::addColumn<QRect>("cell");
        QTest::addColumn<int>("size");
        QTest::addColumn<QRect>("expected");
        // Here 30 minus 10 leaves 20, and half of that puts x at 10 + 10 = 20. Likewise 20 minus
        // 10 leaves 10, so y is 10 + 5 = 15.
        QTest::newRow("centred in a cell") << QRect(10, 10, 30, 20) << 10 << QRect(20, 15, 10, 10);
        // For width, 25 minus 12 leaves 13, so x is 7. For height, 15 minus 12 leaves 3, so y is
        // 2. Each half is rounded up.
        QTest::newRow("odd leftover rounds up") << QRect(0, 0, 25, 15) << 12 << QRect(7, 2, 12, 12);
        // Larger than the cell: still centred, the offsets turn negative.
        QTest::newRow("larger than the cell") << QRect(20, 20, 10, 10) << 16 << QRect(17, 17, 16, 16);
    }

    // For the oversized row, 10 minus 16 is -6, so each offset is -3 and the square starts at 17.
    void picturePlacement()
    {
        QFETCH(QRect, cell);
        QFETCH(int, size);
        QFETCH(QRect, expected);
        MyTableButtonDelegate delegate(nullptr);
        delegate.pixmap = redSquare(size);
        // Passing true wraps it in a QVariant, so the row counts as marked.
        QCOMPARE(painted(paintCell(delegate, true, cell)), expected);
    }

    void unmarkedRowsStayBlank_data()
    {
        QTest::addColumn<QVariant>("mark");
        QTest::addColumn<bool>("selected");
        QTest::newRow("false") << QVariant(false) << false;
        QTest::newRow("absent") << QVariant() << false;
        QTest::newRow("false and selected") << QVariant(false) << true;
    }

    void unmarkedRowsStayBlank()
    {
        QFETCH(QVariant, mark);
        QFETCH(bool, selected);
        MyTableButtonDelegate delegate(nullptr);
        delegate.pixmap = redSquare(10);
        // The cell covers the whole image, so any paint at all would show up in the comparison.
        QCOMPARE(paintCell(delegate, mark, QRect(0, 0, 60, 40), selected), blank());
    }

    void noPictureNoPaint()
    {
        MyTableButtonDelegate delegate(nullptr);
        // A default delegate starts with a null pixmap. Even a marked, selected cell must then
        // stay white.
        QVERIFY(delegate.pixmap.isNull());
        QCOMPARE(paintCell(delegate, true, QRect(0, 0, 60, 40), true), blank());
    }
};

QTEST_MAIN(TestTableButtonDelegate)
#include "tst_tablebuttondelegate.moc"
