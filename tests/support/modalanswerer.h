#ifndef TRASVIO_TEST_MODALANSWERER_H
#define TRASVIO_TEST_MODALANSWERER_H

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class QWidget;

#include <functional>

// Answers modal dialogs that a test triggers: every few milliseconds it looks
// for an active modal widget, records its title and text and closes it with
// the chosen button (a QMessageBox button role or reject()).
class ModalAnswerer : public QObject
{
    Q_OBJECT
public:
    explicit ModalAnswerer(QObject* parent = nullptr);

    // Button text to press on message boxes; empty presses the default/escape button.
    void setButtonText(const QString& text) { m_buttonText = text; }
    // Called with each modal widget before it is answered: the test may act
    // while the box is open (change the current row, clear the list ...);
    // returning false leaves that widget open and unrecorded.
    void setBeforeAnswer(std::function<bool(QWidget*)> hook) { m_beforeAnswer = std::move(hook); }
    // Answers every text input box with what `text` returns at that moment
    // (a null text cancels the box) and keeps its title in `title` when
    // given, and its width as shown in `width` when given; other modal widgets
    // are answered as usual. Replaces the hook.
    void answerInputs(
        std::function<QString()> text, QString* title = nullptr, int* width = nullptr);

    // Modal widgets of these classes (e.g. "QProgressDialog") are left open.
    void setIgnoredClasses(const QStringList& classNames) { m_ignored = classNames; }

    QStringList titles() const { return m_titles; }
    QStringList texts() const { return m_texts; }
    int count() const { return m_titles.size(); }

private:
    void poll();

    QTimer m_timer;
    QString m_buttonText;
    std::function<bool(QWidget*)> m_beforeAnswer;
    QStringList m_ignored;
    QStringList m_titles;
    QStringList m_texts;
};

#endif
