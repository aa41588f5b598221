#ifndef TRASVIO_EXCHANGELOG_H
#define TRASVIO_EXCHANGELOG_H

#include "modem.pb.h"

#include <QHash>
#include <QTextBlock>

class MyTextBrowser;
class QAbstractItemModel;

// Writes the SMS/GPRS exchange into the log view, one line per exchange,
// keyed by the exchange id: a later copy of the same exchange rewrites its
// line. Phone numbers and texts come from devices and are shown as text.
class ExchangeLog
{
public:
    explicit ExchangeLog(MyTextBrowser* view);

    // `objects` names the objects (tag role 257, display role the name);
    // may be null.
    void setObjectsModel(QAbstractItemModel* objects) { m_objects = objects; }
    void setAutoScroll(bool on) { m_autoScroll = on; }
    bool autoScroll() const { return m_autoScroll; }

    // replace: a known line keeps its place; otherwise it moves to the end.
    void append(const PBSMS& sms, bool replace);
    void clear();

    // The parts of a line, exposed for the panel's own lines.
    static QString timePart(uint time);
    QString objectPart(const PBSMS& sms) const;
    static QString messagePart(const PBSMS& sms);

private:
    QTextBlock findLine(int id);
    void removeLine(const QTextBlock& line);

    MyTextBrowser* m_view;
    QAbstractItemModel* m_objects = nullptr;
    bool m_autoScroll = true;
    // Where each exchange's line is, so an update does not scan the log.
    QHash<int, QTextBlock> m_lines;
};

#endif
