#ifndef TRASVIO_DIALOGSETTINGS_H
#define TRASVIO_DIALOGSETTINGS_H

#include <QDialog>
#include <QMenu>

class PBPacket;
class QSettings;
class WebSocketClient;

namespace Ui {
class DialogSettings;
}

// The settings dialog: edits the keys of "options.ini" it owns (map layers,
// modes, updates, server and proxy, notices and their channels), the update
// source file, and report templates. Nothing is written until OK; then every
// key is written at once and applySettings() is emitted. A new dialog is made
// for every opening; it deletes itself when closed.
class DialogSettings : public QDialog
{
    Q_OBJECT
public:
    explicit DialogSettings(QWidget* parent = nullptr);
    ~DialogSettings() override;

    // Keeps `settings` (not owned) and fills the widgets from it.
    void loadSettings(QSettings* settings);
    // Keeps `client` (not owned) and asks the server for its notice channels.
    void setWebSocketClient(WebSocketClient* client);

    // Notice channel subscriptions.
    void initNoticeChannelsTable();
    void loadNoticeChannels();
    void onNoticeChannelList(const PBPacket& packet);
    void addNoticeChannel();

    // Report template packages.
    void addReportTemplates();
    void deleteReportTemplate();

    void openDataFolder();

signals:
    void applySettings();

public slots:
    void saveSettings();
    void onCheckUseProxy(bool checked);
    void onBtnLoadOptionsClicked();
    void onBtnSaveOptionsClicked();
    void onBtnLoadLogClicked();
    void onBtnClearLogClicked();
    void updateReportsTemplates();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // What the file editor of the System tab holds.
    enum class EditorContent { Typed, Options, Log };

    bool isRestartRequired() const;
    QString hostToWrite() const;
    void setEditorContent(EditorContent content);

    void showStoredChannels();
    QStringList storedChannelPatterns() const;
    void appendChannelRow(int kind, const QString& name, Qt::CheckState state,
        const QString& description = QString());
    QStringList checkedChannelPatterns() const;

    Ui::DialogSettings* ui;
    QSettings* m_settings = nullptr;
    WebSocketClient* m_client = nullptr;
    QMenu m_channelsMenu;
    EditorContent m_editorContent = EditorContent::Typed;
};

#endif
