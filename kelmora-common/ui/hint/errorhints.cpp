#include "errorhints.h"

#include "boundedtext.h"

#include "hintlabel.h"
#include "hintlayout.h"

#include <QTimer>

ErrorHints::ErrorHints(HintLayout* layout, HintKind::Kind kind, int showTime, int opacity,
    int maxShown, QObject* parent)
    : QObject(parent)
    , m_layout(layout)
    , m_kind(kind)
    , m_showTime(showTime)
    , m_opacity(opacity)
    , m_maxShown(qMax(1, maxShown))
{
}

QString ErrorHints::countedText(const QString& text, int count)
{
    if (count <= 1)
        return text;
    // One pass: a "%1" in the server's text is text, not a place for the count.
    return QStringLiteral("%1 (×%2)").arg(text, QString::number(count));
}

QString ErrorHints::shownText(const QString& text)
{
    // Only the head is looked at: a text of megabytes costs no more than a
    // short one. Its lines are run together, so that a text of many lines
    // does not make a hint of many lines either.
    return boundedText(text, kMaxShownChars);
}

void ErrorHints::show(const QString& fullText)
{
    if (!m_layout)
        return;
    // A hint as wide as a long text would stretch the window to match: its
    // layout, its backing store and every repaint of the pulsing hint.
    const QString text = shownText(fullText);
    for (int i = 0; i < m_shown.size(); ++i) {
        Shown& s = m_shown[i];
        if (s.text != text || !s.label)
            continue;
        if (s.label->restartShowTime()) {
            ++s.count;
            m_shown.append(m_shown.takeAt(i));
            applyTexts();
            return;
        }
        m_shown.removeAt(i);
        break;
    }

    if (m_shown.size() >= m_maxShown) {
        // The hint refreshed longest ago now tells of the newest error.
        Shown reused = m_shown.takeFirst();
        if (reused.label && reused.label->restartShowTime()) {
            reused.text = text;
            reused.count = 1;
            m_shown.append(reused);
            applyTexts();
            return;
        }
    }

    HintLabel* label = m_layout->addHint(text, m_kind, m_showTime, m_opacity);
    if (!label)
        return;
    // The server's words, not markup to render.
    label->setTextFormat(Qt::PlainText);
    label->setHintText(text);
    const QObject* key = label;
    connect(label, &HintLabel::fadingOut, this, [this, key] { forget(key); });
    connect(label, &QObject::destroyed, this, [this, key] { forget(key); });
    Shown shown;
    shown.label = label;
    shown.key = key;
    shown.text = text;
    shown.count = 1;
    m_shown.append(shown);
}

void ErrorHints::forget(const QObject* key)
{
    for (int i = 0; i < m_shown.size(); ++i) {
        if (m_shown.at(i).key == key || m_shown.at(i).label.isNull()) {
            m_shown.removeAt(i);
            --i;
        }
    }
}

void ErrorHints::applyTexts()
{
    if (m_textsPending)
        return;
    m_textsPending = true;
    QTimer::singleShot(0, this, [this] {
        m_textsPending = false;
        for (const Shown& s : qAsConst(m_shown)) {
            const QString shownText = countedText(s.text, s.count);
            if (s.label && s.label->text() != shownText)
                s.label->setHintText(shownText);
        }
    });
}
