// A widget plug-in built against the real interface, in variants chosen at
// compile time, to exercise the program's plug-in loader.
#include "abstractwidgetplugin.h"

#include <QPixmap>
#include <QWidget>

#ifndef TEST_PLUGIN_NAME
// The name, description, interface version and icon can each be set when compiling. Without those
// defines, the AbstractWidgetPlugin versions apply.
#define TEST_PLUGIN_NAME "Test plug-in"
#endif

class TestWidgetPlugin : public AbstractWidgetPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IfaceWidgetPlugin_iid)
    Q_INTERFACES(IfaceWidgetPlugin)
public:
    TestWidgetPlugin() = default;

    QString shortName() override { return QStringLiteral("Short"); }
    QString name() override { return QStringLiteral(TEST_PLUGIN_NAME); }
#ifdef TEST_PLUGIN_DESCRIPTION
    QString description() override
    {
        return QStringLiteral(TEST_PLUGIN_DESCRIPTION);
    }
#endif
    QString version() override
    {
        return QStringLiteral("3.4");
    }
#ifdef TEST_PLUGIN_IFACE_VERSION
    QString ifaceVersion() override
    {
        return QStringLiteral(TEST_PLUGIN_IFACE_VERSION);
    }
#endif
#ifdef TEST_PLUGIN_WITH_ICON
    QIcon icon() override
    {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::red);
        return QIcon(pixmap);
    }
#endif

    // Each present toggle both drives the plug-in and follows it. Its toggled signal opens or
    // closes the window, and widgetToggled sets it back, so the button and the menu entry stay in
    // step. setChecked emits toggled only on a change, so the pair does not loop.
    void connectToggleWidgets() override
    {
        for (QObject* toggle : { toggleA, toggleB }) {
            if (!toggle)
                continue;
            connect(toggle, SIGNAL(toggled(bool)), this, SLOT(onWidgetToggled(bool)));
            connect(this, SIGNAL(widgetToggled(bool)), toggle, SLOT(setChecked(bool)));
        }
    }

public slots:
    void onWidgetToggled(bool toggled) override
    {
        // A repeated call with the same state neither makes a second window nor deletes twice. The
        // signal is still emitted each time.
        if (toggled && !window) {
            window = new QWidget(parentWidget);
            window->setObjectName(QStringLiteral("testPluginWindow"));
        } else if (!toggled && window) {
            window->deleteLater();
            window = nullptr;
        }
        emit widgetToggled(toggled);
    }

private:
    QWidget* window = nullptr;
};

#include "testplugin.moc"
