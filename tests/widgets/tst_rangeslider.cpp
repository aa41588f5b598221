// Mouse events go through the window system layer, so that a move carries the
// held button and reaches the widget that grabbed the press, as in real use.
#define QTEST_QPA_MOUSE_HANDLING

#include "widgets/ctkrangeslider.h"

#include <QHelpEvent>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <QtTest>

// Exposes where the style puts a handle, so that tests can point at it.
class ProbeSlider : public CtkRangeSlider
{
public:
    QRect handleAt(int value) const
    {
        // Fills a slider style option from the widget's current state, moves it to value, and asks
        // the current style where the handle would be drawn there, so the result follows whatever
        // style useStyle set.
        QStyleOptionSlider option;
        initStyleOption(&option);
        option.sliderPosition = value;
        return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    }
    QRect groove() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        // The same query for the groove, at the slider's actual position.
        return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    }
    // Pressing at this point lands on the handle that sits at value.
    QPoint handleCentre(int value) const { return handleAt(value).center(); }
};

class TestRangeSlider : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProbeSlider> slider;
    // Widgets do not own the styles set on them.
    std::unique_ptr<QStyle> style;

    void useStyle(const char* name)
    {
        // The new style is set on the slider before the old one is destroyed by the move
        // assignment, so the slider never points at a deleted style.
        std::unique_ptr<QStyle> next(QStyleFactory::create(name));
        slider->setStyle(next.get());
        style = std::move(next);
    }

    void drag(const QPoint& from, const QPoint& to)
    {
        // Press, one move and release, all with the left button, so the slider sees a single jump
        // from from to to.
        QTest::mousePress(slider.get(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(slider.get(), to);
        QTest::mouseRelease(slider.get(), Qt::LeftButton, Qt::NoModifier, to);
    }

    // Whether the selection colour (blue highlight) is painted at `value`,
    // in the middle of the groove.
    bool selectedAt(const QImage& image, int value) const
    {
        // Samples the groove's vertical middle at the x of the handle centre for value. Since init
        // sets Highlight to pure blue, a lead of more than 60 over both other channels counts as
        // selected.
        const QColor c
            = image.pixelColor(slider->handleCentre(value).x(), slider->groove().center().y());
        return c.blue() > c.red() + 60 && c.blue() > c.green() + 60;
    }

    QImage paint() const
    {
        // Rendering onto white means unpainted pixels cannot read as blue.
        QImage image(slider->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        slider->render(&image);
        return image;
    }

private slots:
    void init()
    {
        // Each test gets a fresh slider in Fusion, with a pure blue highlight, 520 by 30 pixels
        // and range 0 to 100.
        slider.reset(new ProbeSlider);
        useStyle("Fusion");
        QPalette p = slider->palette();
        p.setColor(QPalette::Highlight, QColor(0, 0, 255));
        slider->setPalette(p);
        slider->resize(520, 30);
        slider->setRange(0, 100);
        slider->show();
        // Waits for the window to be exposed, because mouse events go through the window system
        // layer.
        QVERIFY(QTest::qWaitForWindowExposed(slider.get()));
    }
    void cleanup()
    {
        // The slider is destroyed before the style it uses.
        slider.reset();
        style.reset();
    }

    // A default slider has QAbstractSlider's range of 0 to 99, with handles and limits at both
    // ends.
    void construction()
    {
        CtkRangeSlider fresh;
        QCOMPARE(fresh.orientation(), Qt::Horizontal);
        QCOMPARE(fresh.firstValue(), 0);
        QCOMPARE(fresh.secondValue(), 99);
        QCOMPARE(fresh.minimumValueLimit(), 0);
        QCOMPARE(fresh.maximumValueLimit(), 99);
        QVERIFY(!fresh.fullRangeMode());
        QVERIFY(!fresh.isWrapped());
    }

    // In ordered mode the pair is sorted and clamped, so 70, 20 becomes 20, 70 and -5, 150 becomes
    // 0, 100. In full-range mode the order is kept, and a first value above the second sets
    // wrapped: 120, -3 clamps to 100, 0 and wraps, while 10, 30 does not wrap.
    void setValues_data()
    {
        QTest::addColumn<bool>("fullRange");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("storedFirst");
        QTest::addColumn<int>("storedSecond");
        QTest::addColumn<bool>("wrapped");
        QTest::newRow("ordered") << false << 70 << 20 << 20 << 70 << false;
        QTest::newRow("full range keeps order, wraps") << true << 70 << 20 << 70 << 20 << true;
        QTest::newRow("bounded") << false << -5 << 150 << 0 << 100 << false;
        QTest::newRow("full range bounded") << true << 120 << -3 << 100 << 0 << true;
        QTest::newRow("full range plain") << true << 10 << 30 << 10 << 30 << false;
    }
    void setValues()
    {
        QFETCH(bool, fullRange);
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(int, storedFirst);
        QFETCH(int, storedSecond);
        QFETCH(bool, wrapped);
        slider->setFullRangeMode(fullRange);
        slider->setValues(first, second);
        QCOMPARE(slider->firstValue(), storedFirst);
        QCOMPARE(slider->secondValue(), storedSecond);
        QCOMPARE(slider->isWrapped(), wrapped);
    }

    // Values set from code emit no value signals, only limitsChanged with the new pair, and the
    // limits follow the values. Repeating the same pair emits nothing, and in full-range mode
    // setValues leaves the limits where they were.
    void programChangesEmitOnlyLimits()
    {
        QSignalSpy first(slider.get(), &CtkRangeSlider::firstValueChanged);
        QSignalSpy values(slider.get(), &CtkRangeSlider::valuesChanged);
        QSignalSpy limits(slider.get(), &CtkRangeSlider::limitsChanged);
        slider->setValues(20, 70);
        QCOMPARE(first.count(), 0);
        QCOMPARE(values.count(), 0);
        QCOMPARE(limits.count(), 1);
        QCOMPARE(limits.at(0), (QList<QVariant> { 20, 70 }));
        QCOMPARE(slider->minimumValueLimit(), 20);
        QCOMPARE(slider->maximumValueLimit(), 70);

        slider->setValues(20, 70); // unchanged: nothing at all
        QCOMPARE(limits.count(), 1);

        slider->setFullRangeMode(true);
        slider->setValues(80, 10);
        QCOMPARE(limits.count(), 1); // limits stay in full-range mode
        QCOMPARE(slider->minimumValueLimit(), 20);
    }

    // In ordered mode a single value moved past the other carries the other with it: first to 80
    // over a second of 50 makes both 80, and second to 30 under a first of 80 makes both 30. In
    // full-range mode the first value moves alone and the selection wraps.
    void setFirstAndSecondValue()
    {
        slider->setValues(10, 50);
        slider->setFirstValue(80);
        QCOMPARE(slider->firstValue(), 80);
        QCOMPARE(slider->secondValue(), 80);
        slider->setSecondValue(30);
        QCOMPARE(slider->firstValue(), 30);
        QCOMPARE(slider->secondValue(), 30);

        slider->setFullRangeMode(true);
        slider->setValues(10, 50);
        slider->setFirstValue(80);
        QCOMPARE(slider->firstValue(), 80);
        QCOMPARE(slider->secondValue(), 50);
        QVERIFY(slider->isWrapped());
    }

    // limitsChanged comes first with the sorted pair, then one signal for each limit that changed;
    // setLimits(90, 10) is sorted to 10, 90.
    void limitsSignalOrder()
    {
        QStringList seen;
        connect(slider.get(), &CtkRangeSlider::limitsChanged, this,
            [&seen](int a, int b) { seen << QString("limits %1 %2").arg(a).arg(b); });
        connect(slider.get(), &CtkRangeSlider::minimumValueLimitChanged, this,
            [&seen](int a) { seen << QString("min %1").arg(a); });
        connect(slider.get(), &CtkRangeSlider::maximumValueLimitChanged, this,
            [&seen](int a) { seen << QString("max %1").arg(a); });
        slider->setLimits(90, 10);
        QCOMPARE(seen, (QStringList { "limits 10 90", "min 10", "max 90" }));
        seen.clear();
        slider->setLimits(10, 95);
        // Only the maximum moved, so no min signal is emitted.
        QCOMPARE(seen, (QStringList { "limits 10 95", "max 95" }));
        seen.clear();
        slider->setMaximumValueLimit(5); // pulls the lower limit down with it
        QCOMPARE(seen, (QStringList { "limits 5 5", "min 5", "max 5" }));
        seen.clear();
        slider->setLimits(-50, 500); // bounded to the range
        QCOMPARE(seen, (QStringList { "limits 0 100", "min 0", "max 100" }));
    }

    // Shrinking the range to 0..50 clamps the second value from 90 to 50 and sets the limits to
    // the range's ends; the first value is already inside and stays at 20.
    void rangeChangeBoundsValues()
    {
        slider->setValues(20, 90);
        slider->setRange(0, 50);
        QCOMPARE(slider->firstValue(), 20);
        QCOMPARE(slider->secondValue(), 50);
        QCOMPARE(slider->minimumValueLimit(), 0);
        QCOMPARE(slider->maximumValueLimit(), 50);
    }

    // isFullWrap holds only when the values are equal and the wrapped flag is set, and setWrapped
    // turns it on and off directly.
    void fullWrap()
    {
        slider->setFullRangeMode(true);
        slider->setRange(0, 24);
        slider->setValues(22, 6);
        QVERIFY(slider->isWrapped());
        QVERIFY(!slider->isFullWrap());
        slider->setValues(5, 5); // equal values keep the wrapped flag
        QVERIFY(slider->isFullWrap());
        slider->setWrapped(false);
        QVERIFY(!slider->isFullWrap());
        slider->setWrapped(true);
        QVERIFY(slider->isFullWrap());
    }

    // During a drag each move emits firstValueChanged and valuesChanged once, and isSliderDown
    // stays true until release.
    void dragFirstHandle()
    {
        slider->setValues(20, 70);
        QSignalSpy first(slider.get(), &CtkRangeSlider::firstValueChanged);
        QSignalSpy second(slider.get(), &CtkRangeSlider::secondValueChanged);
        QSignalSpy values(slider.get(), &CtkRangeSlider::valuesChanged);
        QTest::mousePress(slider.get(), Qt::LeftButton, Qt::NoModifier, slider->handleCentre(20));
        QVERIFY(slider->isSliderDown());
        QTest::mouseMove(slider.get(), slider->handleCentre(45));
        QCOMPARE(slider->firstValue(), 45);
        QCOMPARE(slider->secondValue(), 70);
        QCOMPARE(first.count(), 1);
        QCOMPARE(first.at(0).at(0).toInt(), 45);
        QCOMPARE(second.count(), 0);
        QCOMPARE(values.count(), 1);
        QCOMPARE(values.at(0), (QList<QVariant> { 45, 70 }));
        QTest::mouseRelease(slider.get(), Qt::LeftButton, Qt::NoModifier, slider->handleCentre(45));
        QVERIFY(!slider->isSliderDown());
        // After release the lower limit equals the dragged value, 45.
        QCOMPARE(slider->minimumValueLimit(), 45);
    }

    // In ordered mode a dragged handle stops on the other one: the first, dragged to 95, stops at
    // 70, and the second, dragged to 3, stops at 20.
    void handlesNeverCross()
    {
        slider->setValues(20, 70);
        drag(slider->handleCentre(20), slider->handleCentre(95));
        QCOMPARE(slider->firstValue(), 70);
        QCOMPARE(slider->secondValue(), 70);

        slider->setValues(20, 70);
        drag(slider->handleCentre(70), slider->handleCentre(3));
        QCOMPARE(slider->firstValue(), 20);
        QCOMPARE(slider->secondValue(), 20);
    }

    // In full-range mode the first handle passes the second, ending at 90 against 70, and the
    // selection becomes wrapped.
    void fullRangeHandlesPassEachOther()
    {
        slider->setFullRangeMode(true);
        slider->setValues(20, 70);
        drag(slider->handleCentre(20), slider->handleCentre(90));
        QCOMPARE(slider->firstValue(), 90);
        QCOMPARE(slider->secondValue(), 70);
        QVERIFY(slider->isWrapped());
    }

    // With symmetric moves the other handle moves by the same amount the opposite way. The first
    // going from 30 to 40 pulls the second from 70 to 60, then the second going from 60 to 80
    // pushes the first from 40 to 20.
    void symmetricMoves()
    {
        slider->setSymmetricMoves(true);
        slider->setValues(30, 70);
        drag(slider->handleCentre(30), slider->handleCentre(40));
        QCOMPARE(slider->firstValue(), 40);
        QCOMPARE(slider->secondValue(), 60);
        drag(slider->handleCentre(60), slider->handleCentre(80));
        QCOMPARE(slider->firstValue(), 20);
        QCOMPARE(slider->secondValue(), 80);
    }

    void grooveDragMovesWholeSelection()
    {
        slider->setValues(20, 40);
        // The press is on the groove at 70, outside the 20..40 selection. Moving by the pixel
        // distance between the handles at 70 and 80 shifts the whole selection by 10, to 30..50.
        const QPoint press(slider->handleCentre(70).x(), slider->groove().center().y());
        QTest::mousePress(slider.get(), Qt::LeftButton, Qt::NoModifier, press);
        QVERIFY(slider->isSliderDown());
        QCOMPARE(slider->firstValue(), 20); // a press alone moves nothing
        // The step is measured from the style rather than computed, so it holds whatever the
        // handle width.
        const int step = slider->handleAt(80).left() - slider->handleAt(70).left();
        QTest::mouseMove(slider.get(), press + QPoint(step, 0));
        QCOMPARE(slider->firstValue(), 30);
        QCOMPARE(slider->secondValue(), 50);
        QTest::mouseRelease(slider.get(), Qt::LeftButton, Qt::NoModifier, press + QPoint(step, 0));
    }

    void pullingAwayPutsHandleBack()
    {
        // This style snaps a drag back once the pointer is 60 pixels away.
        useStyle("Windows");
        slider->setValues(20, 70);
        QTest::mousePress(slider.get(), Qt::LeftButton, Qt::NoModifier, slider->handleCentre(20));
        QTest::mouseMove(slider.get(), slider->handleCentre(40));
        QCOMPARE(slider->firstValue(), 40);
        QTest::mouseMove(slider.get(), slider->handleCentre(40) + QPoint(0, 200));
        // With the pointer 200 pixels below, the drag snaps back to its start value of 20; coming
        // back resumes it, now at 50.
        QCOMPARE(slider->firstValue(), 20);
        QTest::mouseMove(slider.get(), slider->handleCentre(50));
        QCOMPARE(slider->firstValue(), 50);
        QTest::mouseRelease(slider.get(), Qt::LeftButton, Qt::NoModifier, slider->handleCentre(50));
    }

    // On a 0..24 range wrapped from 22 to 6, the first handle dropped past the end at 24 ends on
    // 0, which clears the wrapped flag because 0 is below 6. firstValueChanged fires during the
    // drag and again for the final 0.
    void wrappedHandleDroppedOnEndGoesToStart()
    {
        slider->setFullRangeMode(true);
        slider->setRange(0, 24);
        slider->setValues(22, 6);
        QSignalSpy first(slider.get(), &CtkRangeSlider::firstValueChanged);
        drag(slider->handleCentre(22), slider->handleCentre(24) + QPoint(3, 0));
        QCOMPARE(slider->firstValue(), 0);
        QCOMPARE(slider->secondValue(), 6);
        QVERIFY(!slider->isWrapped());
        QVERIFY(first.count() >= 2);
        QCOMPARE(first.last().at(0).toInt(), 0);
    }

    // An unwrapped selection whose second handle is dropped past the end keeps 24; only the
    // wrapped case jumps to the start.
    void unwrappedSelectionStaysOnRelease()
    {
        slider->setFullRangeMode(true);
        slider->setRange(0, 24);
        slider->setValues(5, 20);
        drag(slider->handleCentre(20), slider->handleCentre(24) + QPoint(3, 0));
        QCOMPARE(slider->firstValue(), 5);
        QCOMPARE(slider->secondValue(), 24);
    }

    void pressIgnoredOnEmptyRange()
    {
        // With a range of 5..5 a press is ignored: the slider is not down, and sliderPressed is
        // not emitted.
        slider->setRange(5, 5);
        QSignalSpy pressed(slider.get(), &QAbstractSlider::sliderPressed);
        QTest::mousePress(slider.get(), Qt::LeftButton, Qt::NoModifier, slider->handleCentre(5));
        QVERIFY(!slider->isSliderDown());
        QCOMPARE(pressed.count(), 0);
        QTest::mouseRelease(slider.get(), Qt::LeftButton, Qt::NoModifier, slider->handleCentre(5));
    }

    // The tip shows the value of the handle under the pointer in place of %1, and a null tip shows
    // nothing.
    void handleToolTip_data()
    {
        QTest::addColumn<QString>("tip");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("first handle") << "%1 ч" << 20 << "20 ч";
        QTest::newRow("second handle") << "%1 ч" << 70 << "70 ч";
        QTest::newRow("no tool tip") << QString() << 20 << QString();
    }
    void handleToolTip()
    {
        QFETCH(QString, tip);
        QFETCH(int, value);
        QFETCH(QString, shown);
        // Hidden before and after, so a tip from an earlier row cannot be read.
        QToolTip::hideText();
        slider->setValues(20, 70);
        slider->setHandleToolTip(tip);
        const QPoint at = slider->handleCentre(value);
        // The help event is sent directly instead of waiting for the hover delay.
        QHelpEvent event(QEvent::ToolTip, at, slider->mapToGlobal(at));
        QApplication::sendEvent(slider.get(), &event);
        QCOMPARE(QToolTip::text(), shown);
        QToolTip::hideText();
    }

    void paintsSelectionBetweenHandles()
    {
        // With 20..70 selected, 35 and 55 are blue, while 8 and 85 are not.
        slider->setValues(20, 70);
        const QImage image = paint();
        QVERIFY(selectedAt(image, 35));
        QVERIFY(selectedAt(image, 55));
        QVERIFY(!selectedAt(image, 8));
        QVERIFY(!selectedAt(image, 85));
    }

    void paintsWrappedSelectionAtBothEnds()
    {
        // A wrapped 22..6 on 0..24 paints from the start up to 6 and from 22 to the end, leaving
        // the middle values 10 and 18 unpainted.
        slider->setFullRangeMode(true);
        slider->setRange(0, 24);
        slider->setValues(22, 6);
        const QImage image = paint();
        QVERIFY(selectedAt(image, 3));
        QVERIFY(!selectedAt(image, 10));
        QVERIFY(!selectedAt(image, 18));
        // Beyond the last handle, towards the right end of the groove.
        const QColor c
            = image.pixelColor(slider->groove().right() - 3, slider->groove().center().y());
        QVERIFY2(c.blue() > c.red() + 60, qPrintable(c.name()));
    }
};

QTEST_MAIN(TestRangeSlider)
#include "tst_rangeslider.moc"
