#ifndef KELMORA_ERRORHINTS_H
#define KELMORA_ERRORHINTS_H

#include "hintkind.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

class HintLabel;
class HintLayout;

// Shows error texts (the server's error answers) as hints without letting a
// flood of them bury the window: a text already on screen is not shown
// again but counted on its hint, whose show time starts afresh; at most
// `maxShown` such hints are up at once, and a new text beyond them takes
// over the hint refreshed longest ago. Nothing is kept for a hint once it
// has begun to go away. A text of any length makes a hint of bounded size:
// it is shown on one line and cut short (boundedText).
class ErrorHints : public QObject
{
    Q_OBJECT
public:
    ErrorHints(HintLayout* layout, HintKind::Kind kind, int showTime, int opacity, int maxShown = 3,
        QObject* parent = nullptr);

    // The text of a hint that stands for `count` equal errors.
    static QString countedText(const QString& text, int count);
    // `text` as a hint shows it: white space run together, at most
    // kMaxShownChars characters, an ellipsis where it was cut.
    static QString shownText(const QString& text);
    static constexpr int kMaxShownChars = 150;

    int shownCount() const { return m_shown.size(); }

public slots:
    void show(const QString& text);

private:
    struct Shown
    {
        QPointer<HintLabel> label;
        // The label as a plain object, compared while it is being destroyed
        // (when it is no longer a HintLabel).
        const QObject* key = nullptr;
        QString text;
        int count = 0;
    };
    void forget(const QObject* key);
    void applyTexts();

    QPointer<HintLayout> m_layout;
    HintKind::Kind m_kind;
    int m_showTime;
    int m_opacity;
    int m_maxShown;
    // Oldest refresh first.
    QVector<Shown> m_shown;
    // Repeat counts reach the labels once per turn of the event loop, not
    // once per error.
    bool m_textsPending = false;
};

#endif
