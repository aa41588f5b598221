/*
 * Installs a lambda as ModalBox's answerer for this object's lifetime. Each request is appended to
 * m_boxes, so boxes(), titles() and texts() report them in the order they arrived.
 */
#include "boxanswers.h"

BoxAnswers::BoxAnswers(QMessageBox::StandardButton answer)
    : m_answer(answer)
{
    ModalBox::setAnswerer([this](const ModalBox::Request& request) {
        m_boxes.append(request);
        // The configured answer is used when the box offers it. Otherwise the request's default
        // button is used, otherwise the lowest set button bit, otherwise NoButton.
        if (request.buttons & m_answer)
            return m_answer;
        if (request.defaultButton != QMessageBox::NoButton)
            return request.defaultButton;
        for (int bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
            if (request.buttons & bit)
                return static_cast<QMessageBox::StandardButton>(bit);
        }
        return QMessageBox::NoButton;
    });
}

BoxAnswers::~BoxAnswers()
{
    // The lambda captures this, so it is removed before the object goes.
    ModalBox::setAnswerer(nullptr);
}

QStringList BoxAnswers::titles() const
{
    QStringList out;
    for (const ModalBox::Request& box : m_boxes)
        out << box.title;
    return out;
}

QStringList BoxAnswers::texts() const
{
    QStringList out;
    for (const ModalBox::Request& box : m_boxes)
        out << box.text;
    return out;
}
