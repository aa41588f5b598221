#include "hintlayout.h"

#include "hintlabel.h"

HintLayout::HintLayout(QWidget* host)
    : QVBoxLayout()
    , m_host(host)
{
    addSpacerItem(
        new QSpacerItem(10, 10, QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding));
}

HintLabel* HintLayout::addHint(const QString& text, int kind, int showTime, int opacity)
{
    if (!m_host)
        return nullptr;
    auto* label = new HintLabel(m_host, text, kind, showTime, opacity);
    label->show();
    return label;
}

void HintLayout::removeWidget(QWidget* widget)
{
    if (!widget)
        return;
    QVBoxLayout::removeWidget(widget);
    widget->setParent(nullptr);
}

void HintLayout::removeHint(HintLabel* label)
{
    // Callers keep plain pointers; a hint that has already faded out on its
    // own must not be touched.
    if (HintLabel::isAlive(label))
        label->startClosing();
}
