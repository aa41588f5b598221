/*
 * Routes every box through one function. The public helpers build a Request and hand it to ask.
 * ask gives it to the installed answerer when one is set, and otherwise opens the matching static
 * QMessageBox and returns its button. The answerer is one function-local static, shared by all
 * callers until it is replaced.
 */
#include "modalbox.h"

namespace {
ModalBox::Answerer& installedAnswerer()
{
    static ModalBox::Answerer answerer;
    return answerer;
}

QMessageBox::StandardButton ask(const ModalBox::Request& request)
{
    // A set answerer replaces the box entirely: nothing is shown, and its return value is the
    // answer.
    if (installedAnswerer())
        return installedAnswerer()(request);
    switch (request.icon) {
    case QMessageBox::Critical:
        return QMessageBox::critical(
            request.parent, request.title, request.text, request.buttons, request.defaultButton);
    case QMessageBox::Warning:
        return QMessageBox::warning(
            request.parent, request.title, request.text, request.buttons, request.defaultButton);
    case QMessageBox::Question:
        return QMessageBox::question(
            request.parent, request.title, request.text, request.buttons, request.defaultButton);
    // NoIcon and Information both open an information box.
    default:
        return QMessageBox::information(
            request.parent, request.title, request.text, request.buttons, request.defaultButton);
    }
}

ModalBox::Request request(
    QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text)
{
    // buttons and defaultButton keep the Request defaults, Ok and NoButton; only question
    // overrides them.
    ModalBox::Request r;
    r.icon = icon;
    r.parent = parent;
    r.title = title;
    r.text = text;
    return r;
}
} // namespace

void ModalBox::setAnswerer(Answerer answerer)
{
    installedAnswerer() = std::move(answerer);
}

QMessageBox::StandardButton ModalBox::critical(
    QWidget* parent, const QString& title, const QString& text)
{
    return ask(request(QMessageBox::Critical, parent, title, text));
}

QMessageBox::StandardButton ModalBox::warning(
    QWidget* parent, const QString& title, const QString& text)
{
    return ask(request(QMessageBox::Warning, parent, title, text));
}

QMessageBox::StandardButton ModalBox::information(
    QWidget* parent, const QString& title, const QString& text)
{
    return ask(request(QMessageBox::Information, parent, title, text));
}

QMessageBox::StandardButton ModalBox::question(QWidget* parent, const QString& title,
    const QString& text, QMessageBox::StandardButtons buttons,
    QMessageBox::StandardButton defaultButton)
{
    ModalBox::Request r = request(QMessageBox::Question, parent, title, text);
    r.buttons = buttons;
    r.defaultButton = defaultButton;
    return ask(r);
}
