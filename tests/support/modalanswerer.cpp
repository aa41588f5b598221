/*
 * A 20 ms timer polls for the active modal widget and answers it. Ignored classes are skipped, and
 * the optional hook may act first or veto the widget. Message boxes then get a button click; other
 * dialogs are rejected and other widgets are closed. Titles and texts are kept in parallel lists,
 * with an empty text for widgets that are not message boxes.
 */
#include "modalanswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

ModalAnswerer::ModalAnswerer(QObject* parent)
    : QObject(parent)
{
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    m_timer.start();
}

void ModalAnswerer::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    // inherits() also matches subclasses of a listed class.
    for (const QString& name : qAsConst(m_ignored)) {
        if (modal->inherits(name.toLatin1().constData()))
            return;
    }
    if (m_beforeAnswer && !m_beforeAnswer(modal))
        return;
    m_titles << modal->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        m_texts << box->text();
        if (!m_buttonText.isEmpty()) {
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == m_buttonText) {
                    b->click();
                    return;
                }
            }
        }
        // With no matching button text, the escape button comes before the default one. With
        // neither, the box is finished with result 0.
        if (box->escapeButton())
            box->escapeButton()->click();
        else if (box->defaultButton())
            box->defaultButton()->click();
        else
            box->done(0);
        return;
    }
    m_texts << QString();
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

void ModalAnswerer::answerInputs(std::function<QString()> text, QString* title, int* width)
{
    // Input dialogs are answered here, and false keeps poll() from recording or answering them
    // again. Other widgets return true and go through the usual path. `title` and `width` must
    // stay valid as long as this hook is set.
    setBeforeAnswer([text = std::move(text), title, width](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        if (!dialog)
            return true;
        if (title)
            *title = dialog->windowTitle();
        if (width)
            *width = dialog->frameGeometry().width();
        const QString answer = text();
        if (answer.isNull()) {
            dialog->reject();
        } else {
            dialog->setTextValue(answer);
            dialog->accept();
        }
        return false;
    });
}
