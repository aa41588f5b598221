#include "textprompt.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QStyle>

#include <functional>

namespace {
// Runs `dialog` (made with new) modally, fitted to its title, hands it to
// `read` when it was accepted and deletes it. Its parent may close and take
// it along while it runs: then it counts as cancelled.
bool runFitted(QInputDialog* dialog, const std::function<void(QInputDialog*)>& read)
{
    QPointer<QInputDialog> guard(dialog);
    TextPrompt::fitTitle(dialog);
    const int result = dialog->exec();
    if (!guard)
        return false;
    const bool accepted = result == QDialog::Accepted;
    if (accepted)
        read(dialog);
    delete dialog;
    return accepted;
}
} // namespace

int TextPrompt::widthForTitle(const QString& title, const QWidget* window)
{
    // Qt draws its own title bars in this font (window managers mostly in
    // bold), and its message boxes size themselves by it. Beside the text a
    // bar holds the window's icon and up to three buttons, each about as
    // wide as the bar is tall, and a margin at either end.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    const QStyle* style = window ? window->style() : QApplication::style();
    const int bar = qMax(
        style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window), metrics.height() + 8);
    return metrics.horizontalAdvance(title) + 5 * bar;
}

void TextPrompt::fitTitle(QWidget* window)
{
    if (!window)
        return;
    const int width = widthForTitle(window->windowTitle(), window);
    if (window->minimumWidth() < width)
        window->setMinimumWidth(width);
    // An input box's layout (made when it is shown) sets the box's minimum
    // size itself: its question, a row of its own, is made wide enough too.
    auto* label = window->findChild<QLabel*>();
    if (!label)
        return;
    const QStyle* style = window->style();
    const QMargins margins = window->layout()
        ? window->layout()->contentsMargins()
        : QMargins(style->pixelMetric(QStyle::PM_LayoutLeftMargin), 0,
            style->pixelMetric(QStyle::PM_LayoutRightMargin), 0);
    const int labelWidth = width - margins.left() - margins.right();
    if (label->minimumWidth() < labelWidth)
        label->setMinimumWidth(labelWidth);
}

QString TextPrompt::getText(
    QWidget* parent, const QString& title, const QString& label, const QString& text, bool* ok)
{
    auto* dialog = new QInputDialog(parent);
    dialog->setWindowTitle(title);
    dialog->setLabelText(label);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setTextEchoMode(QLineEdit::Normal);
    dialog->setTextValue(text);
    QString answer;
    const bool accepted
        = runFitted(dialog, [&answer](QInputDialog* d) { answer = d->textValue(); });
    if (ok)
        *ok = accepted;
    return answer;
}

double TextPrompt::getDouble(QWidget* parent, const QString& title, const QString& label,
    double value, double minimum, double maximum, int decimals, bool* ok)
{
    auto* dialog = new QInputDialog(parent);
    dialog->setWindowTitle(title);
    dialog->setLabelText(label);
    dialog->setInputMode(QInputDialog::DoubleInput);
    dialog->setDoubleDecimals(decimals);
    dialog->setDoubleRange(minimum, maximum);
    dialog->setDoubleValue(value);
    double answer = value;
    const bool accepted
        = runFitted(dialog, [&answer](QInputDialog* d) { answer = d->doubleValue(); });
    if (ok)
        *ok = accepted;
    return answer;
}
