/*
 * Qt Test suite for DialogDeviceUserTag, which is built from a window title, an action text and an
 * icon. The tests check that these are shown, that OK hands out the trimmed comment through
 * tagName() while accepted fires, and that Cancel or closing the window emits nothing. In the
 * tests using QPointer, the dialog deletes itself after it closes.
 */
#include "devices/dialogdeviceusertag.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

class TestDeviceUserTag : public QObject
{
    Q_OBJECT

private:
    // The 64 × 64 red icon is larger than the 32 × 32 size the dialog shows, so the check below
    // sees the scaled size.
    static QIcon redIcon()
    {
        QPixmap pixmap(64, 64);
        pixmap.fill(Qt::red);
        return QIcon(pixmap);
    }

private slots:
    void showsTheAction()
    {
        auto* dialog = new DialogDeviceUserTag(QStringLiteral("Камаз 12"),
            QStringLiteral("Установить метку 'В простое'"), redIcon());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Камаз 12"));
        auto* label = dialog->findChild<QLabel*>(QStringLiteral("lbTagName"));
        QCOMPARE(label->text(), QStringLiteral("Установить метку 'В простое'"));
        QVERIFY(label->font().bold());
        auto* icon = dialog->findChild<QLabel*>(QStringLiteral("lbIcon"));
        // The icon label shows a 32 × 32 pixmap.
        QCOMPARE(icon->pixmap(Qt::ReturnByValue).size(), QSize(32, 32));
        QCOMPARE(dialog->findChild<QLineEdit*>()->placeholderText(), QStringLiteral("Комментарий"));
        delete dialog;
    }

    void okGivesTheTrimmedComment_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("comment");
        QTest::newRow("text") << "  в ремонте до пятницы " << "в ремонте до пятницы";
        // A comment of blanks only trims down to an empty string.
        QTest::newRow("blanks only") << "   " << "";
    }

    void okGivesTheTrimmedComment()
    {
        QFETCH(QString, typed);
        QFETCH(QString, comment);
        QPointer<DialogDeviceUserTag> dialog =
            new DialogDeviceUserTag(QStringLiteral("t"), QStringLiteral("a"), redIcon());
        QString received;
        // tagName() is read inside the accepted handler, before the dialog deletes itself.
        connect(dialog, &QDialog::accepted, this, [&] { received = dialog->tagName(); });
        dialog->show();
        dialog->findChild<QLineEdit*>()->setText(typed);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(received, comment);
        QTRY_VERIFY(dialog.isNull()); // deletes itself
    }

    void cancelAndCloseSendNothing_data()
    {
        QTest::addColumn<bool>("viaCancel");
        QTest::newRow("cancel") << true;
        QTest::newRow("window closed") << false;
    }

    void cancelAndCloseSendNothing()
    {
        QFETCH(bool, viaCancel);
        QPointer<DialogDeviceUserTag> dialog =
            new DialogDeviceUserTag(QStringLiteral("t"), QStringLiteral("a"), redIcon());
        QSignalSpy accepted(dialog.data(), &QDialog::accepted);
        dialog->show();
        if (viaCancel)
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        else
            dialog->close();
        QCOMPARE(accepted.count(), 0);
        QTRY_VERIFY(dialog.isNull());
    }
};

QTEST_MAIN(TestDeviceUserTag)
#include "tst_deviceusertag.moc"
