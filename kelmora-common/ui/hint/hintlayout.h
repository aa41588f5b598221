#ifndef KELMORA_HINTLAYOUT_H
#define KELMORA_HINTLAYOUT_H

#include <QVBoxLayout>

class HintLabel;

// The column of transient hints over a host widget (the main window's map
// view): a spacer on top pushes the hints to the bottom, each centred.
class HintLayout : public QVBoxLayout
{
    Q_OBJECT
public:
    explicit HintLayout(QWidget* host);

    // Shows a fading hint and returns it; null without a host. `showTime` in
    // ms (0: until removeHint), `opacity` the final background alpha 0..255.
    HintLabel* addHint(const QString& text, int kind, int showTime, int opacity);

    // Takes an ordinary widget (such as a tool panel) out of the column; the
    // widget loses its parent, so the caller may keep it for later use.
    void removeWidget(QWidget* widget);

public slots:
    void removeHint(HintLabel* label);

private:
    QWidget* m_host;
};

#endif
