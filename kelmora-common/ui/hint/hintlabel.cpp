/*
 * Runs the life of one transient hint on a single timeline of frames 0..100, each frame setting
 * the style-sheet alphas. show() puts the label in its host's layout and plays the timeline
 * forward. The first finish (waitShowTime) turns it backward and rewires finished to
 * beforeDestroy, so the next run fades the hint out and deletes it. The show timer, startClosing
 * and startFadeOut decide when that backward run begins, and restartShowTime lets a caller keep a
 * visible hint up longer. A static set of live labels answers isAlive for callers that hold plain
 * pointers.
 */
#include "hintlabel.h"
#include "corelogging.h"

#include <QDebug>
#include <QLayout>
#include <QSet>
#include <QTimeLine>
#include <QTimer>

namespace {

const QFont& hintFont()
{
    static const QFont font(QStringLiteral("Arial"), 8, 75, false);
    return font;
}

// Hints live on the GUI thread only, so a plain set is enough.
QSet<const HintLabel*>& liveLabels()
{
    // Each label adds itself in its constructor and removes itself in its destructor, so a pointer
    // to a deleted hint is not found here.
    static QSet<const HintLabel*> labels;
    return labels;
}

QString styleTemplate(int kind)
{
    // %1 is the background alpha and %2 the text alpha, in the order animationFrame passes them;
    // an unknown kind yields an empty template and no styling.
    switch (kind) {
    case 0:
        return QStringLiteral(
            "color: rgba(255, 255, 255, %2); background-color: rgba(0, 132, 237, %1)");
    case 1:
        return QStringLiteral(
            "color: rgba(255, 255, 255, %2); background-color: rgba(204, 104, 0, %1)");
    case 2:
        return QStringLiteral(
            "color: rgba(255, 255, 255, %2); background-color: rgba(204, 0, 0, %1)");
    case 3:
        return QStringLiteral(
            "color: rgba(0, 0, 0, %2); background-color: rgba(255, 255, 255, %1)");
    default:
        return QString();
    }
}

} // namespace

HintLabel::HintLabel(QWidget* host, const QString& text, int kind, int showTime, int opacity)
    : QLabel(text, host)
    , m_host(host)
    , m_hostLayout(host ? host->layout() : nullptr)
    , m_backgroundAlphaStep(opacity / 100.0f)
    , m_textAlphaStep(2.55f)
    , m_animation(new QTimeLine(500, this))
    , m_showTime(showTime)
    , m_showTimer(new QTimer(this))
    , m_styleTemplate(styleTemplate(kind))
    , m_kind(kind)
{
    liveLabels().insert(this);

    setFrameShape(QFrame::NoFrame);
    setAlignment(Qt::AlignCenter);
    fitToText();
    setFont(hintFont());

    m_showTimer->setSingleShot(true);
    connect(m_showTimer, &QTimer::timeout, this, &HintLabel::startFadeOut);

    m_animation->setFrameRange(0, 100);
    m_animation->setUpdateInterval(30);
    connect(m_animation, &QTimeLine::frameChanged, this, &HintLabel::animationFrame);
    connect(m_animation, &QTimeLine::finished, this, &HintLabel::waitShowTime);
    // Loop count 0 repeats without end, and the sine curve runs the frames up and back down each
    // 1500 ms. An error therefore pulses, and its finished does not fire until startClosing sets a
    // finite loop count.
    if (kind == 2) {
        m_animation->setEasingCurve(QEasingCurve::SineCurve);
        m_animation->setDuration(1500);
        m_animation->setLoopCount(0);
    }
    // Frame 0 makes the label fully transparent before show() starts the fade-in.
    animationFrame(0);
}

HintLabel::~HintLabel()
{
    liveLabels().remove(this);
    qCDebug(lcCommon) << Q_FUNC_INFO;
}

bool HintLabel::isAlive(const HintLabel* label)
{
    return label && liveLabels().contains(label);
}

void HintLabel::fitToText()
{
    setMinimumSize(0, 0);
    adjustSize();
    // Pads the text's own size by 50 px of width and 10 px of height; the minimum is cleared first
    // so that a shorter text can shrink the label.
    setMinimumWidth(width() + 50);
    setMinimumHeight(height() + 10);
}

void HintLabel::setHintText(const QString& text)
{
    setText(text);
    fitToText();
}

bool HintLabel::restartShowTime()
{
    if (m_closeRequested || !m_animation)
        return false;
    // Backward means the fade-in has finished and waitShowTime has run; false tells the caller the
    // hint is already leaving.
    if (m_animation->direction() == QTimeLine::Backward) {
        // Shown and waiting: wait the whole show time again. Fading out: gone.
        if (m_animation->state() == QTimeLine::Running)
            return false;
        // start() without an interval restarts with the one already set. With show time 0 the
        // timer is idle, and the hint stays up anyway.
        if (m_showTimer->isActive())
            m_showTimer->start();
        return true;
    }
    // Still fading in: the show time has not begun yet.
    return true;
}

void HintLabel::show()
{
    if (m_hostLayout && m_hostLayout->indexOf(this) < 0) {
        m_hostLayout->addWidget(this);
        m_hostLayout->setAlignment(this, Qt::AlignCenter);
    }
    m_animation->start();
}

void HintLabel::animationFrame(int frame)
{
    if (m_styleTemplate.isEmpty()) {
        setStyleSheet(QString());
        return;
    }
    // At frame 100 the background reaches `opacity` and the text 255. For example, opacity 200
    // gives a step of 2.0, so frame 50 shows background 100 and text 127.5.
    const double background = static_cast<double>(m_backgroundAlphaStep * frame);
    const double text = static_cast<double>(m_textAlphaStep * frame);
    setStyleSheet(m_styleTemplate.arg(QString::number(background), QString::number(text)));
}

void HintLabel::waitShowTime()
{
    disconnect(m_animation, &QTimeLine::finished, this, &HintLabel::waitShowTime);
    connect(m_animation, &QTimeLine::finished, this, &HintLabel::beforeDestroy);
    m_animation->setDirection(QTimeLine::Backward);

    // Taken back while fading in: the caller no longer wants it, so it goes
    // now rather than after its show time (or never, with show time 0).
    if (m_closeRequested) {
        startFadeOut();
        return;
    }
    if (m_showTime != 0) {
        m_showTimer->setTimerType(m_showTime >= 2000 ? Qt::CoarseTimer : Qt::PreciseTimer);
        m_showTimer->start(m_showTime);
    }
}

void HintLabel::startClosing()
{
    if (!m_animation)
        return;
    if (m_animation->direction() == QTimeLine::Backward) {
        startFadeOut();
        return;
    }
    if (m_animation->state() == QTimeLine::NotRunning) {
        // Never shown: nothing to fade.
        beforeDestroy();
        return;
    }
    // A plain fade-in keeps QTimeLine's loop count of 1; only the pulsing error kind has 0.
    if (m_animation->loopCount() != 0) {
        m_closeRequested = true;
        return;
    }
    // Pulsing: let the current pulse end, wait briefly, pulse once more and go.
    m_showTime = 100;
    m_animation->setPaused(true);
    m_animation->setLoopCount(1);
    m_animation->setPaused(false);
}

void HintLabel::startFadeOut()
{
    // A second request during the fade-out starts it again from full opacity.
    m_showTimer->stop();
    if (m_animation->state() != QTimeLine::NotRunning)
        m_animation->stop();
    m_animation->start();
    // Listeners such as ErrorHints drop the hint here, while it still exists.
    emit fadingOut();
}

void HintLabel::beforeDestroy()
{
    if (m_hostLayout)
        m_hostLayout->removeWidget(this);
    m_animation->deleteLater();
    deleteLater();
}
