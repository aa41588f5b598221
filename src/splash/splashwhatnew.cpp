#include "splashwhatnew.h"
#include "applogging.h"

#include "widgets/qmlbrand.h"

#include <QDebug>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSettings>
#include <QStandardPaths>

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

SplashWhatNew::SplashWhatNew(QWidget* parent)
    : QQuickWidget(parent)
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
    // The shared settings file of the user, opened on its own here.
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/options.ini");
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setIniCodec("UTF-8");
        settings.setValue(QStringLiteral("WhatsNewIssue"), 1);
    }
    close();
    deleteLater();
}
