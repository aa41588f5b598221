#include "splashwhatnew.h"
#include "applogging.h"

#include "settingskeys.h"
#include "widgets/qmlbrand.h"

#include <QDebug>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSettings>

// The page lives in the program's static library; its resources must be
// registered by hand or the linker may drop them.
static void initWhatsNewResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(whatsnew);
        return true;
    }();
    Q_UNUSED(done);
}

SplashWhatNew::SplashWhatNew(QSettings* settings, QWidget* parent)
    : QQuickWidget(parent)
    , m_settings(settings)
{
    initWhatsNewResources();

    setResizeMode(QQuickWidget::SizeRootObjectToView);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(771, 599);
    setWindowFlags(Qt::SplashScreen);
    setWindowModality(Qt::ApplicationModal);

    QQmlContext* context = rootContext();
    setBrandContextProperties(context);
    context->setContextProperty(QStringLiteral("brandName"), QStringLiteral("Trasvio 2"));

    setSource(QUrl());
    engine()->clearComponentCache();
    setSource(QUrl(QStringLiteral("qrc:/whatsnew/WhatsNew.qml")));

    if (QQuickItem* root = rootObject())
        connect(root, SIGNAL(onBtnCloseClicked()), this, SLOT(closeWindow()));
    else
        qCWarning(lcWindow) << "[WhatsNew] page not loaded:" << errors();
}

SplashWhatNew::~SplashWhatNew()
{
    qCDebug(lcWindow) << Q_FUNC_INFO;
}

void SplashWhatNew::closeWindow()
{
    if (m_settings) {
        writeSetting(*m_settings, SettingsKeys::WhatsNewIssue, 1);
        // Seen is seen, even if the program ends without a clean exit.
        m_settings->sync();
    }
    close();
    deleteLater();
}
