#ifndef TRASVIO_SPLASHWHATNEW_H
#define TRASVIO_SPLASHWHATNEW_H

#include <QQuickWidget>

// Frameless, application-modal slide show of what changed in this release.
// Only its close button ends it, and closing marks it seen ("WhatsNewIssue").
class SplashWhatNew : public QQuickWidget
{
    Q_OBJECT
public:
    explicit SplashWhatNew(QWidget* parent = nullptr);
    ~SplashWhatNew() override;

public slots:
    void closeWindow();
};

#endif
