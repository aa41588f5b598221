#ifndef TRASVIO_TEST_LOGCAPTURE_H
#define TRASVIO_TEST_LOGCAPTURE_H

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Records every message logged while it exists (from any thread), in order,
// and puts the previous message handler back when it goes away.
class LogCapture
{
public:
    struct Entry
    {
        QtMsgType type;
        QString text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QList<Entry> entries() const;
    QStringList texts() const;
    // Whether some message contains `part`.
    bool contains(const QString& part) const;
    // Index of the first message containing `part`, or -1.
    int indexOf(const QString& part) const;
    void clear();

private:
    QtMessageHandler m_previous;
};

#endif
