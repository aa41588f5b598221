#ifndef TRASVIO_SPLASHWHATNEW_H
#define TRASVIO_SPLASHWHATNEW_H

#include <QQuickWidget>

class QSettings;

// Frameless, application-modal slide show of what changed in this release.
// Only its close button ends it, and closing marks it seen ("WhatsNewIssue").
class SplashWhatNew : public QQuickWidget
{
    Q_OBJECT
public:
    // The mark goes into `settings` (the window's; none when null).
    explicit SplashWhatNew(QSettings* settings, QWidget* parent = nullptr);
    ~SplashWhatNew() override;

public slots:
    void closeWindow();

private:
    QSettings* m_settings;
};

#endif
