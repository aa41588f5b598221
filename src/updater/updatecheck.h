#ifndef TRASVIO_UPDATECHECK_H
#define TRASVIO_UPDATECHECK_H

#include <QList>
#include <QObject>
#include <QString>

namespace KDUpdater {
class Target;
class UpdateFinder;
} // namespace KDUpdater

// The steps of one update check without a dialog: finding updates of the
// installed packages, downloading them into "./updates/" and listing them in
// "./updates.json" for the external updater. Each step returns its outcome;
// the caller tells the user. The static functions hand the download over to
// the external updater and, at the next start, record what it installed.
class UpdateCheck : public QObject
{
    Q_OBJECT
public:
    enum class Start {
        Ready, // the download folder is empty and ready
        JustInstalled, // the first automatic check after an install: skipped
        NoUpdateDir, // the download folder cannot be made
    };
    enum class Search { Found, NothingFound, Stopped };
    enum class Download {
        Done, // downloaded and listed
        Failed, // the download failed: see downloadError()
        ListFailed, // "./updates.json" could not be written
        NotComplete, // something was not downloaded: nothing to list
    };

    struct Update
    {
        QString description;
        QString version;
    };

    explicit UpdateCheck(QObject* parent = nullptr);
    ~UpdateCheck() override;

    // `userCheck`: the user asked, so a check right after an install runs.
    Start start(bool userCheck);
    // Runs a nested event loop; this object may be deleted meanwhile (the
    // result is then Stopped and nothing of it is touched).
    Search search();
    QList<Update> updates() const;
    // Downloads what search() found; runs a nested event loop as search().
    // The packages file is left as it was: the updates are installed only
    // once the external updater has run.
    Download download();
    QString downloadError() const { return m_downloadError; }

    // Starts the external updater when a download waits to be installed;
    // true when it was started (the program should then end).
    static bool installUpdates();
    // Records the packages the external updater installed and clears its
    // markers.
    static void completeInstallUpdates();

signals:
    void searchProgress(int percent);
    void searchText(const QString& text);
    void downloadProgress(int percent);

public slots:
    void stop();

private:
    Download writeUpdatesJson();

    KDUpdater::Target* m_target;
    KDUpdater::UpdateFinder* m_finder;
    QString m_downloadError;
};

#endif
