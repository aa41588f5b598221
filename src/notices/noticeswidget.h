#ifndef TRASVIO_NOTICESWIDGET_H
#define TRASVIO_NOTICESWIDGET_H

#include "noticesmanager.h"

#include <QDockWidget>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QQuickWidget>
#include <QTimer>

class HintLayout;

class QSettings;
class QSqlDatabase;
class UserAccount;
class WebSocketClient;

// The floating dock of open notices: a filter field over the QML list, and a
// status-bar button with the count of shown notices that shows or hides it.
// A new notice colours the button and may raise the dock, play a sound and
// show a hint (sound and hint at most once per five seconds).
class NoticesWidget : public QDockWidget
{
    Q_OBJECT
public:
    explicit NoticesWidget(QWidget* parent = nullptr);
    ~NoticesWidget() override;

    void setClient(WebSocketClient* client) { m_client = client; }
    void setDatabase(QSqlDatabase* database) { m_database = database; }
    void setAccount(UserAccount* account) { m_account = account; }
    void setSettings(QSettings* settings) { m_settings = settings; }
    void setHintLayout(HintLayout* hints) { m_hintLayout = hints; }

    bool init();
    void start();
    void stop();

    NoticesManager* manager() { return &m_manager; }
    // Created without a parent; the main window puts it into its status bar.
    QPushButton* toggleButton() const { return m_toggleButton; }
    QQuickWidget* listView() { return &m_listView; }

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
