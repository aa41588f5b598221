// The program's small input boxes are wide enough for their titles: a title
// the window system has to shorten ("Переи… уппы") leaves the user guessing
// what is asked.
#include "textprompt.h"

#include "modalanswerer.h"
#include "titlebar.h"

#include <QInputDialog>
#include <QMainWindow>
#include <QtTest>

// Drives TextPrompt's static getText and getDouble through a ModalAnswerer that fills in each box
// as it opens and reports its title and width.
class TestTextPrompt : public QObject
{
    Q_OBJECT

private slots:
    // Every title the program asks under, with its label.
    void titleShowsWhole_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("label");
        // When set, the row is asked through getDouble instead of getText.
        QTest::addColumn<bool>("number");
        QTest::newRow("group rename") << "Переименование группы"
                                      << "Название группы" << false;
        QTest::newRow("new geozone") << "Создание геозоны"
                                     << "Введите название геозоны" << false;
        QTest::newRow("new geozone group") << "Новая группа"
                                           << "Название группы" << false;
        QTest::newRow("new route") << "Создание маршрута"
                                   << "Название маршрута" << false;
        QTest::newRow("notice channel") << "Каналы уведомлений"
                                        << "Название канала #:" << false;
        QTest::newRow("saved search") << "Сохранить поиск"
                                      << "Введите название" << false;
        QTest::newRow("sensor threshold") << "Настройка"
                                          << "Пороговое значение" << true;
    }
    void titleShowsWhole()
    {
        QFETCH(QString, title);
        QFETCH(QString, label);
        QFETCH(bool, number);
        QMainWindow window;
        window.show();
        ModalAnswerer answerer;
        QString seenTitle;
        int width = 0;
        // The lambda gives the text to type; the ok checks below show that an empty answer cancels
        // the box, and the answerer records the title and width it saw.
        answerer.answerInputs([] { return QString(); }, &seenTitle, &width);
        // ok starts true, so the check below proves the prompt set it to false on cancel.
        bool ok = true;
        if (number)
            TextPrompt::getDouble(&window, title, label, 5, 0, 10, 1, &ok);
        else
            TextPrompt::getText(&window, title, label, QStringLiteral("Доставка"), &ok);
        QVERIFY(!ok);
        QCOMPARE(seenTitle, title);
        // The box must be at least as wide as titleBarWidth says the whole title needs; the
        // message gives both widths.
        QVERIFY2(width >= titleBarWidth(title),
            qPrintable(QStringLiteral("%1 px for a title needing %2 px")
                           .arg(width)
                           .arg(titleBarWidth(title))));
    }

    // What the boxes return: the text or number typed, or nothing when
    // cancelled.
    void answers()
    {
        ModalAnswerer answerer;
        // Quotes, %1 and <b> must come back as typed, with no formatting or escaping applied.
        answerer.answerInputs([] { return QStringLiteral("Склад \"Юг\" %1 <b>"); });
        bool ok = false;
        QCOMPARE(
            TextPrompt::getText(nullptr, QStringLiteral("Создание геозоны"),
                QStringLiteral("Введите название геозоны"), QStringLiteral("Новая геозона"), &ok),
            QStringLiteral("Склад \"Юг\" %1 <b>"));
        QVERIFY(ok);
        answerer.answerInputs([] { return QString(); });
        QCOMPARE(
            TextPrompt::getText(nullptr, QStringLiteral("Создание геозоны"),
                QStringLiteral("Введите название геозоны"), QStringLiteral("Новая геозона"), &ok),
            QString());
        QVERIFY(!ok);
        // A cancelled number box returns the initial value 2.5, not zero.
        QCOMPARE(TextPrompt::getDouble(nullptr, QStringLiteral("Настройка"),
                     QStringLiteral("Пороговое значение"), 2.5, 0, 10, 1, &ok),
            2.5);
        QVERIFY(!ok);
    }

    // A box whose parent goes while it is open counts as cancelled.
    void parentClosedWhileAsking()
    {
        // Made on the heap because the timer below deletes it.
        auto* window = new QMainWindow;
        window->show();
        // The window is the timer's context, so the call is dropped if the window is gone first;
        // it fires while the box's own loop is running.
        QTimer::singleShot(100, window, [window] { window->deleteLater(); });
        bool ok = true;
        const QString text = TextPrompt::getText(
            window, QStringLiteral("Новая группа"), QStringLiteral("Название группы"), {}, &ok);
        QVERIFY(!ok);
        // Besides ok being false, the text returned is empty.
        QVERIFY(text.isEmpty());
    }
};

// QTEST_MAIN builds the application and runs each private slot in turn.
QTEST_MAIN(TestTextPrompt)
#include "tst_textprompt.moc"
