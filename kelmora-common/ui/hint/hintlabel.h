#ifndef KELMORA_HINTLABEL_H
#define KELMORA_HINTLABEL_H

#include <QLabel>
#include <QPointer>

class QLayout;
class QTimeLine;

// One transient hint: fades in, stays for its show time (0: until taken
// back), fades out and deletes itself. Kind 0 information (blue), 1 warning
// (orange), 2 error (red, pulsing until taken back), 3 note (white).
class HintLabel : public QLabel
{
    Q_OBJECT
public:
    HintLabel(QWidget* host, const QString& text, int kind, int showTime, int opacity);
    ~HintLabel() override;

    // Whether `label` still points at a hint that has not been deleted. Lets
    // the layout ignore requests for hints that have already gone away.
    static bool isAlive(const HintLabel* label);

public slots:
    void show();
    void startClosing();
    void animationFrame(int frame);
    void waitShowTime();
    void beforeDestroy();

private:
    void startFadeOut();

    QWidget* m_host;
    QPointer<QLayout> m_hostLayout;
    float m_backgroundAlphaStep;
    float m_textAlphaStep;
    QTimeLine* m_animation;
    int m_showTime;
    QString m_styleTemplate;
    int m_kind;
    // Set when the hint is taken back while it is still fading in.
    bool m_closeRequested = false;
};

#endif
