#ifndef KELMORA_TEXTPROMPT_H
#define KELMORA_TEXTPROMPT_H

#include <QString>

class QWidget;

// The program's small input boxes (a name, a number), each at least as wide
// as its title needs: the window system shortens a title that does not fit
// in the middle ("Переи… уппы"), which leaves the user guessing what is asked.
namespace TextPrompt {

// The width a window needs for `title` to show whole in its title bar: the
// text in the title-bar font, with room for the window's icon and buttons.
int widthForTitle(const QString& title, const QWidget* window = nullptr);

// Widens `window` to widthForTitle of its title when it is narrower, and
// its first label with it (an input box's question).
void fitTitle(QWidget* window);

// QInputDialog::getText with one line, wide enough for its title.
QString getText(QWidget* parent, const QString& title, const QString& label,
    const QString& text = QString(), bool* ok = nullptr);

// QInputDialog::getDouble, wide enough for its title.
double getDouble(QWidget* parent, const QString& title, const QString& label, double value,
    double minimum, double maximum, int decimals, bool* ok = nullptr);

} // namespace TextPrompt

#endif
