#ifndef TRASVIO_MYTEXTBROWSER_H
#define TRASVIO_MYTEXTBROWSER_H

#include <QTextBlockUserData>
#include <QTextBrowser>
#include <QVariant>

// The exchange log's view: a link never navigates, it names an object.
class MyTextBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    explicit MyTextBrowser(QWidget* parent = nullptr);

signals:
    // The object id that a clicked link carries.
    void linkClicked(QVariant idDev);
};

// The id of the exchange shown in one log line.
class MyTextBlockUserData : public QTextBlockUserData
{
public:
    explicit MyTextBlockUserData(const QVariant& id)
        : m_id(id)
    {
    }
    QVariant id() const { return m_id; }

private:
    QVariant m_id;
};

#endif
