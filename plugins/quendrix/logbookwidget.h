#ifndef QUENDRIX_LOGBOOKWIDGET_H
#define QUENDRIX_LOGBOOKWIDGET_H

#include "mysqlmodel.h"

#include <QDockWidget>
#include <QTimer>
#include <QVariantList>

class PBPacket;
class QmlTreeProxyModel;
class QSqlDatabase;
class WebSocketClient;
class Ui_LogbookWidget;

// The floating logbook window: the logbook entries of the objects under the
// host's current tree item, kept in the cache table dev_logbook and polled
// from the server for newer ones. With exactly one object shown the operator
// can add a comment to its logbook.
class LogbookWidget : public QDockWidget
{
    Q_OBJECT

public:
    // More objects than this are not shown: the poll sends every id.
    static const int MaxObjects = 1000;
    static const int PollIntervalMs = 5000;

    explicit LogbookWidget(QWidget* parent = nullptr);
    ~LogbookWidget() override;

    void setDatabase(QSqlDatabase* db) { m_db = db; }
    void setWebSocketClient(WebSocketClient* client) { m_client = client; }
    void setDevicesTree(QmlTreeProxyModel* tree) { m_devicesTree = tree; }
    // Wires the window to its context and starts polling; called once.
    void init();

    QVariantList ids() const { return m_ids; }

signals:
    void finished();

public slots:
    void onChangeDevice();
    void refreshLogbook();
    void onBtnAddCommentClicked();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refreshView();
    void clearView();
    QVariantList localMaxIds() const;
    void writeEntries(const PBPacket& answer);

    Ui_LogbookWidget* m_ui;
    QSqlDatabase* m_db = nullptr;
    WebSocketClient* m_client = nullptr;
    QmlTreeProxyModel* m_devicesTree = nullptr;
    QTimer m_timer;
    MySqlModel m_model;
    QVariantList m_ids;
};

#endif
