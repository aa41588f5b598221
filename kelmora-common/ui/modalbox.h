#ifndef KELMORA_MODALBOX_H
#define KELMORA_MODALBOX_H

#include <QMessageBox>

#include <functional>

// The program's standard message boxes. Everything the user is asked or told
// in a box goes through here, so a test can answer the boxes in one place
// (setAnswerer) instead of hunting for the active modal widget.
namespace ModalBox {

struct Request
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Answers every box instead of showing it while set; an empty function
// restores the real boxes. For tests.
using Answerer = std::function<QMessageBox::StandardButton(const Request&)>;
void setAnswerer(Answerer answerer);

QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text);
QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text);
QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text);
QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

} // namespace ModalBox

#endif
