// A dispatcher's edit in the real window reaches the demonstration server and
// comes back through the objects list, as with the real server.
#include "demo_devices.h"
#include "demofleet.h"
#include "devices/dialogdeviceeditor.h"
#include "devices/deviceeditorform.h"
#include "objects/deviceslist.h"
#include "objects/devicestab.h"
#include "packettestserver.h"
#include "qmltreemodel.h"
#include "session/mywebsocketclient.h"
#include "temporaryinstalldir.h"
#include "window/mainwindow.h"
#include "window/monitoringwidget.h"
#include "windowsettings.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class TestDemoEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Trasvio"));
        QCoreApplication::setApplicationVersion(QStringLiteral("2.1.8"));
    }

    void editedObjectComesBackInTheList()
    {
        TemporaryInstallDir installDir(
            { QStringLiteral("data/mon.db2.ref"), QStringLiteral("qml/devicelist/List.qml"),
                QStringLiteral("qml/common/CurrentRow.qml") });
        QVERIFY(installDir.isValid());
        PacketTestServer server;
        server.acceptAnyLogin(42, QStringLiteral("key-42"), 7, 9);
        DemoFleet fleet(6, 2, 1);
        fleet.attach(&server, 100000);
        installDemoDevices(server, &fleet);
        writeWindowSettings(server.url().toString(),
            { { "user", "ivan" }, { "pass", "pw" }, { "database", "S0" } });

        MainWindow window;
        QTRY_VERIFY_WITH_TIMEOUT(window.webSocketClient()->isAuth(), 10000);
        DevicesTab* objects = window.monitoring()->devicesTab();
        QVERIFY(objects);
        DevicesList* list = window.monitoring()->devicesList();
        const int id = fleet.objectIds().first();
        const auto name = [list, id] {
            const QmlTreeModelItem* item = list->treeModel()->itemByTag(id);
            return item ? item->jsonObject().value(QStringLiteral("name")).toString() : QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!name().isEmpty(), 10000);
        // The first answers (information, states, sensors) are written by
        // separate jobs, and each refreshes the open editor: let them land.
        QTRY_VERIFY_WITH_TIMEOUT(
            list->treeModel()->itemByTag(id)->jsonObject().contains(QStringLiteral("sensors")),
            10000);

        list->treeModel()->setCurrentItemByTag(id);
        QTRY_COMPARE(window.sharedData()->idDev, id);
        objects->showDeviceEditor(id, true);
        DialogDeviceEditor* editor = objects->editor();
        QVERIFY(editor);
        QTRY_COMPARE(editor->form()->edDeviceName->text(), name());
        QTRY_VERIFY(editor->form()->btnSave->isEnabled());
        // The open editor reloads its form whenever the list reports the
        // object changed (late first answers, icons); an edit that such a
        // reload undid leaves nothing to save, so edit again until it is sent.
        const auto editAndSave = [&] {
            if (server.countOfType(PTSetDevice) == 0 && editor->form()->btnSave->isEnabled()) {
                editor->form()->edDeviceName->setText(QStringLiteral("Тягач 'Север'"));
                editor->form()->btnSave->click();
            }
            return server.countOfType(PTSetDevice) > 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(editAndSave(), 10000);
        QCOMPARE(server.countOfType(PTSetDevice), 1);
        QTRY_COMPARE_WITH_TIMEOUT(name(), QStringLiteral("Тягач 'Север'"), 10000);
    }
};

QTEST_MAIN(TestDemoEndToEnd)
#include "tst_demoendtoend.moc"
