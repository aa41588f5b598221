#ifndef TRASVIO_TEST_TITLEBAR_H
#define TRASVIO_TEST_TITLEBAR_H

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QStyle>
#include <QString>

// The width a window's title bar needs to show `title` whole: the text in
// the font of title bars, in bold as window managers mostly draw it, and
// beside it the window's icon and three buttons with a margin, each about as
// wide as the bar is tall.
inline int titleBarWidth(const QString& title)
{
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int bar
        = qMax(QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight), metrics.height() + 8);
    return metrics.horizontalAdvance(title) + 5 * bar;
}

#endif
