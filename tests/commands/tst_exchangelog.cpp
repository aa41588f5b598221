/*
 * Tests ExchangeLog, which writes PBSMS records as lines of a MyTextBrowser, one block per message
 * id, with the id kept in MyTextBlockUserData. The helpers read the view back as plain lines, last
 * words, block ids and link targets. Live updates (second argument true) replace a line in place,
 * while history entries (false) move the line to the end. Other tests check that device text is
 * shown verbatim, object names become links, and the colour and time helpers and auto-scroll
 * behave as expected.
 */
#include "commands/exchangelog.h"
#include "commands/mytextbrowser.h"
#include "qmltreemodel.h"
#include "qmltreemodelitem.h"

#include <QAbstractItemModelTester>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

namespace {

// Defaults to outgoing, status 2 and device 77. A time of 0 is replaced by the current time, so
// timePart prints hh:mm:ss.
PBSMS sms(int id, const QString& message, int idDev = 77, int status = 2, bool incoming = false,
    uint time = 0)
{
    PBSMS s;
    s.set_id(id);
    s.set_message(message.toStdString());
    s.set_iddev(idDev);
    s.set_phone("+79001234567");
    s.set_deliverystatus(status);
    s.set_isincoming(incoming);
    s.set_time(time ? time : uint(QDateTime::currentSecsSinceEpoch()));
    return s;
}

// One entry per text block, since each block is one line.
QStringList lines(MyTextBrowser& view)
{
    return view.toPlainText().split(QChar('\n'));
}

// The message of each line (its last word).
QStringList messages(MyTextBrowser& view)
{
    QStringList out;
    for (const QString& line : lines(view))
        out << line.section(QChar(' '), -1);
    return out;
}

// Blocks without user data count as 0, so a leftover empty block would show up in the comparison.
QList<int> blockIds(MyTextBrowser& view)
{
    QList<int> ids;
    for (QTextBlock b = view.document()->firstBlock(); b.isValid(); b = b.next()) {
        auto* data = dynamic_cast<MyTextBlockUserData*>(b.userData());
        ids << (data ? data->id().toInt() : 0);
    }
    return ids;
}

// Collects the href of every anchor fragment in document order.
QStringList anchors(MyTextBrowser& view)
{
    QStringList out;
    for (QTextBlock b = view.document()->firstBlock(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                out << it.fragment().charFormat().anchorHref();
    return out;
}

} // namespace

class TestExchangeLog : public QObject
{
    Q_OBJECT

private slots:
    void linesAreReplacedInPlace()
    {
        MyTextBrowser view;
        ExchangeLog log(&view);
        log.append(sms(1, "one"), true);
        log.append(sms(2, "two"), true);
        log.append(sms(3, "three"), true);
        // A live update for id 1 rewrites the first line without reordering.
        log.append(sms(1, "one-delivered"), true);
        QCOMPARE(messages(view), QStringList({ "one-delivered", "two", "three" }));
        log.append(sms(3, "three-delivered"), true);
        log.append(sms(2, "two-delivered"), true);
        QCOMPARE(messages(view), QStringList({ "one-delivered", "two-delivered", "three-delivered" }));
        QCOMPARE(blockIds(view), QList<int>({ 1, 2, 3 }));
    }

    // History entries already shown move to the end, also the first line,
    // and leave no empty line behind.
    void historyMovesLinesToTheEnd()
    {
        MyTextBrowser view;
        ExchangeLog log(&view);
        for (int id = 1; id <= 3; ++id)
            log.append(sms(id, QStringLiteral("m%1").arg(id)), true);
        // History for id 1 moves its line to the end, leaving no gap at the top.
        log.append(sms(1, "h1"), false);
        QCOMPARE(messages(view), QStringList({ "m2", "m3", "h1" }));
        QCOMPARE(blockIds(view), QList<int>({ 2, 3, 1 }));
        log.append(sms(2, "h2"), false);
        // A live update after a move still finds the block by id.
        log.append(sms(2, "h2b"), true); // the moved line is found again
        QCOMPARE(messages(view), QStringList({ "m3", "h1", "h2b" }));
        QCOMPARE(blockIds(view), QList<int>({ 3, 1, 2 }));
        // History for the id already last leaves the order unchanged.
        log.append(sms(2, "last"), false);
        QCOMPARE(blockIds(view), QList<int>({ 3, 1, 2 }));
        // clear forgets all ids, so id 3 afterwards starts a single new line.
        log.clear();
        log.append(sms(3, "after-clear"), true);
        QCOMPARE(messages(view), QStringList({ "after-clear" }));
        QCOMPARE(blockIds(view), QList<int>({ 3 }));
    }

    void singleLineUpdate()
    {
        MyTextBrowser view;
        ExchangeLog log(&view);
        log.append(sms(9, "a"), true);
        log.append(sms(9, "b"), false);
        log.append(sms(9, "c"), true);
        QCOMPARE(messages(view), QStringList({ "c" }));
        // Moving the only line must not leave an empty block, so the count stays 1.
        QCOMPARE(view.document()->blockCount(), 1);
    }

    // Texts from devices are shown as text: no markup, no links.
    void textsAreEscaped()
    {
        QmlTreeModel noObjects;
        MyTextBrowser view;
        ExchangeLog log(&view);
        log.setObjectsModel(&noObjects);
        // Device 4242 is absent from the model, so the phone is shown instead of a name.
        PBSMS evil = sms(5, "<a href='http://evil'>жми</a><b>x</b>", 4242);
        evil.set_phone("<img src=x>");
        log.append(evil, true);
        const QString text = view.toPlainText();
        QVERIFY2(text.contains("<a href='http://evil'>жми</a><b>x</b>"), qPrintable(text));
        QVERIFY(text.contains("<img src=x>"));
        // Markup in the message and phone appears literally, and no link is created.
        QVERIFY(anchors(view).isEmpty());
    }

    void objectNamesAreLinks()
    {
        QmlTreeModel model;
        // The tester checks the model's consistency while items are added.
        new QAbstractItemModelTester(&model, &model);
        model.appendItem(new QmlTreeModelItem(-3, QStringLiteral("Грузовые")));
        // Device 77 sits under group -3, so link selection must reach nested items.
        model.appendItem(new QmlTreeModelItem(77, QStringLiteral("Камаз <12>")), model.itemAt(0));
        MyTextBrowser view;
        ExchangeLog log(&view);
        log.setObjectsModel(&model);
        log.append(sms(1, "known", 77), true);
        log.append(sms(2, "unknown", 4242), true);
        // Only the known device becomes a link, and its href is the device id.
        QCOMPARE(anchors(view), QStringList { "77" });
        // The name sits between the time (first word) and the message (last word), with its angle
        // brackets kept as text.
        QCOMPARE(lines(view).value(0).section(' ', 1, -2).trimmed(), QStringLiteral("Камаз <12>"));
        QVERIFY(lines(view).value(1).contains("+79001234567"));

        // linkClicked carries the href as an int QVariant, which setCurrentItemByTag uses to
        // select the item.
        connect(&view, &MyTextBrowser::linkClicked, &model, &QmlTreeModel::setCurrentItemByTag);
        QSignalSpy clicked(&view, &MyTextBrowser::linkClicked);
        emit view.anchorClicked(QUrl(QStringLiteral("77")));
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.first().first(), QVariant(77));
        QVERIFY(model.currentItem());
        QCOMPARE(model.currentItem()->tag().toInt(), 77);
    }

    void colours_data()
    {
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("color");
        // Incoming always gives darkgreen. Outgoing status −1 gives red, 0 and 1 lightgray, 2
        // gray, and anything else black, including −2.
        QTest::newRow("incoming wins over failure") << true << -1 << "darkgreen";
        QTest::newRow("failed") << false << -1 << "red";
        QTest::newRow("queued") << false << 0 << "lightgray";
        QTest::newRow("sent") << false << 1 << "lightgray";
        QTest::newRow("delivered") << false << 2 << "gray";
        QTest::newRow("other") << false << 3 << "black";
        QTest::newRow("negative other") << false << -2 << "black";
    }

    void colours()
    {
        QFETCH(bool, incoming);
        QFETCH(int, status);
        QFETCH(QString, color);
        QCOMPARE(ExchangeLog::messagePart(sms(1, "x", 1, status, incoming)),
            QStringLiteral("<font color='%1'>x</font>").arg(color));
    }

    // Today's times show hh:mm:ss, earlier dates this year dd.MM hh:mm, and other years dd.MM.yy.
    void timeFormats()
    {
        const QDateTime now = QDateTime::currentDateTime();
        QCOMPARE(ExchangeLog::timePart(uint(now.toSecsSinceEpoch())),
            QStringLiteral("<font color='black'>%1</font>").arg(now.toString("hh:mm:ss")));
        const QDateTime lastYear = now.addYears(-1);
        QCOMPARE(ExchangeLog::timePart(uint(lastYear.toSecsSinceEpoch())),
            QStringLiteral("<font color='black'>%1</font>").arg(lastYear.toString("dd.MM.yy")));
        // 15 January, or 15 December when the current month is January, is a date in the current
        // year.
        const QDateTime thisYear(QDate(now.date().year(), now.date().month() == 1 ? 12 : 1, 15),
            QTime(10, 20));
        // The check is skipped if that date is today, where the hh:mm:ss form applies instead.
        if (thisYear.date() != now.date())
            QCOMPARE(ExchangeLog::timePart(uint(thisYear.toSecsSinceEpoch())),
                QStringLiteral("<font color='black'>%1</font>").arg(thisYear.toString("dd.MM hh:mm")));
    }

    void autoScroll()
    {
        MyTextBrowser view;
        // A small shown view makes 40 lines overflow, so the scroll bar has a range.
        view.resize(200, 60);
        view.show();
        ExchangeLog log(&view);
        for (int id = 1; id <= 40; ++id)
            log.append(sms(id, "line"), true);
        QVERIFY(view.verticalScrollBar()->maximum() > 0);
        // With auto-scroll on, each append keeps the view at the bottom.
        QCOMPARE(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
        log.setAutoScroll(false);
        view.verticalScrollBar()->setValue(0);
        log.append(sms(41, "line"), true);
        // With auto-scroll off, an append leaves the user's scroll position alone.
        QCOMPARE(view.verticalScrollBar()->value(), 0);
    }
};

// Creates the application and runs every private slot of TestExchangeLog.
QTEST_MAIN(TestExchangeLog)
#include "tst_exchangelog.moc"
