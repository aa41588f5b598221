#ifndef TRASVIO_NOTICESWIDGET_H
#define TRASVIO_NOTICESWIDGET_H

#include "app/featurecontext.h"
#include "app/sessionfeature.h"
#include "noticesmanager.h"

#include <QDockWidget>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QQuickWidget>
#include <QTimer>

class HintLayout;

class QAction;
class QSettings;
class QSqlDatabase;
class UserAccount;
class WebSocketClient;

// The floating dock of open notices: a filter field over the QML list, and a
// status-bar button with the count of shown notices that shows or hides it.
// A new notice colours the button and may raise the dock, play a sound and
// show a hint (sound and hint at most once per five seconds).
class NoticesWidget : public QDockWidget, public SessionFeature
{
    Q_OBJECT
public:
    // Uses the context's client, cache, account, settings, hints and notice
    // channels; `parent` is the main window, whose map it floats over.
    explicit NoticesWidget(const FeatureContext& context, QWidget* parent = nullptr);
    ~NoticesWidget() override;

    bool init();
    void start();
    void stop();
    void startSession() override { start(); }
    void endSession() override { stop(); }

    NoticesManager* manager() { return &m_manager; }
    // Created without a parent; the main window puts it into its status bar.
    QPushButton* toggleButton() const { return m_toggleButton; }
    QQuickWidget* listView() { return &m_listView; }
    // The "Вид" menu's "Уведомления", parented to `parent`: works the toggle
    // button, so that both always agree.
    QAction* createMenuAction(QObject* parent);

    QSize sizeHint() const override { return QSize(400, 150); }

    static constexpr int AlertIntervalMs = 5000;

public slots:
    void onVisibilityChanged(bool visible);
    void onButtonToggled(bool checked);
    void clearAll();
    void restoreAll();
    void onBtnLevelFilterClicked(bool checked, int level);
    void onShowOnMapClicked(const QVariant& json);
    void onNoticeAdded();
    void onNoticeRemoved();
    void updateTitle();

signals:
    void showNoticePopup(QJsonObject event);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void alert();

    QWidget* m_mainWindow;
    QWidget m_content;
    QQuickWidget m_listView;
    QPointer<QPushButton> m_toggleButton;
    QLineEdit m_filter;
    WebSocketClient* m_client = nullptr;
    QSqlDatabase* m_database = nullptr;
    UserAccount* m_account = nullptr;
    QSettings* m_settings = nullptr;
    HintLayout* m_hintLayout = nullptr;
    NoticesManager m_manager;
    QTimer m_alertTimer;
    bool m_initialised = false;
};

#endif
