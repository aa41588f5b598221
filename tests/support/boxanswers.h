#ifndef TRASVIO_TEST_BOXANSWERS_H
#define TRASVIO_TEST_BOXANSWERS_H

#include "modalbox.h"

#include <QList>

// Answers the program's message boxes (ModalBox) while it exists, without
// showing them: records each box and presses `answer` (for boxes that offer
// it; otherwise their default or first button).
class BoxAnswers
{
public:
    explicit BoxAnswers(QMessageBox::StandardButton answer = QMessageBox::Ok);
    ~BoxAnswers();
    BoxAnswers(const BoxAnswers&) = delete;
    BoxAnswers& operator=(const BoxAnswers&) = delete;

    void setAnswer(QMessageBox::StandardButton answer) { m_answer = answer; }

    QList<ModalBox::Request> boxes() const { return m_boxes; }
    int count() const { return m_boxes.size(); }
    QStringList titles() const;
    QStringList texts() const;

private:
    QMessageBox::StandardButton m_answer;
    QList<ModalBox::Request> m_boxes;
};

#endif
