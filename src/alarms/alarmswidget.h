#ifndef TRASVIO_ALARMSWIDGET_H
#define TRASVIO_ALARMSWIDGET_H

#include <QDockWidget>
#include <QJsonObject>
#include <QPointer>
#include <QQuickWidget>

class QDialog;
class QMainWindow;
class QSettings;
namespace Ui {
class DialogAlarmReport;
}

// The dock of the guard console at the top of the main window: hosts the
// alarm list view while alarms exist and owns the alarm report form. The
// operator cannot close it; the alarms manager deletes it when the last
// alarm is gone.
class AlarmsWidget : public QDockWidget
{
    Q_OBJECT

public:
    // The report form's choices are kept in `settings` (the window's; none
    // kept when null).
    AlarmsWidget(QMainWindow* mainWindow, QSettings* settings);
    ~AlarmsWidget() override;

    // Deletes the dock now, or, while one of its message boxes waits for the
    // operator, hides it and deletes it once that box is answered: the code
    // that opened the box must find its dock alive when the box returns.
    void deleteWhenIdle();

    QDialog* dialogReport() const { return m_dialogReport; }

signals:
    void cancelAlarm(int idDev, QJsonObject& report);

public slots:
    void showDialogReport(int idDev, QString question);
    void onDialogReportFinished(int res);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void confirmReport();
    // A warning box parented to the main window; false when the dock was
    // cleared meanwhile and must not be touched any more.
    bool warn(const QString& title, const QString& text);

    QMainWindow* m_mainWindow;
    QSettings* m_settings;
    // The dock's first content, an empty view; the manager's list view takes
    // its place at once and it stays hidden.
    QQuickWidget m_placeholderView;
    Ui::DialogAlarmReport* m_ui = nullptr;
    QPointer<QDialog> m_dialogReport;
    int m_boxDepth = 0;
    bool m_deletePending = false;
};

#endif
