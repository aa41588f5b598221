/*
 * Renders each SMS or GPRS exchange as one HTML line in the log view and keeps a hash from
 * exchange id to that line's text block. append looks the id up through findLine, which checks
 * that the cached block still carries the same id. It then either rewrites the line in place, or
 * takes it out with removeLine and writes it again at the end. Each line's text joins timePart,
 * objectPart and messagePart, and its block gets a MyTextBlockUserData holding the id so later
 * lookups can verify it.
 */
#include "exchangelog.h"

#include "mytextbrowser.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

namespace {
// Equals Qt::UserRole + 1; the objects model must hold each object's iddev under this role for
// objectPart to find it.
constexpr int TagRole = 257;

int blockId(const QTextBlock& block)
{
    const auto* data = dynamic_cast<const MyTextBlockUserData*>(block.userData());
    // Blocks without an id, such as the empty first block of a new document, read as 0.
    return data ? data->id().toInt() : 0;
}

bool hasId(const QTextBlock& block)
{
    return dynamic_cast<const MyTextBlockUserData*>(block.userData()) != nullptr;
}
} // namespace

ExchangeLog::ExchangeLog(MyTextBrowser* view)
    : m_view(view)
{
}

// Today gives hours, minutes and seconds; another day of the current year gives day, month, hours
// and minutes; another year gives only day, month and a two-digit year.
QString ExchangeLog::timePart(uint time)
{
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(time).toLocalTime();
    const QDate today = QDate::currentDate();
    QString text;
    if (moment.date() == today)
        text = moment.toString(QStringLiteral("hh:mm:ss"));
    else if (moment.date().year() == today.year())
        text = moment.toString(QStringLiteral("dd.MM hh:mm"));
    else
        text = moment.toString(QStringLiteral("dd.MM.yy"));
    return QStringLiteral("<font color='black'>%1</font>").arg(text);
}

QString ExchangeLog::objectPart(const PBSMS& sms) const
{
    // With no model at all the part is empty, so the line shows neither a name nor a phone.
    if (!m_objects)
        return QString();
    // Without Qt::MatchRecursive, match only looks among the rows beside index(0, 0), that is the
    // top level, and stops at the first hit.
    const QModelIndexList hits = m_objects->match(m_objects->index(0, 0), TagRole,
        QVariant(sms.iddev()), 1, Qt::MatchExactly);
    if (hits.isEmpty())
        return QString::fromStdString(sms.phone()).toHtmlEscaped();
    return QStringLiteral("<a href='%1'><font color='#0c457d'>%2</font></a> ")
        .arg(sms.iddev())
        .arg(hits.first().data(Qt::DisplayRole).toString().toHtmlEscaped());
}

QString ExchangeLog::messagePart(const PBSMS& sms)
{
    QString color = QStringLiteral("black");
    if (sms.isincoming()) {
        color = QStringLiteral("darkgreen");
    } else {
        // Only outgoing messages are coloured by delivery status; a status outside -1..2 stays
        // black.
        switch (sms.deliverystatus()) {
        case -1:
            color = QStringLiteral("red");
            break;
        case 0:
        case 1:
            color = QStringLiteral("lightgray");
            break;
        case 2:
            color = QStringLiteral("gray");
            break;
        default:
            break;
        }
    }
    return QStringLiteral("<font color='%1'>%2</font>")
        .arg(color, QString::fromStdString(sms.message()).toHtmlEscaped());
}

QTextBlock ExchangeLog::findLine(int id)
{
    auto found = m_lines.constFind(id);
    // A cached block can go stale when lines merge or the view is cleared, so it counts only if it
    // is still valid and still carries this id; otherwise the entry is dropped and an invalid
    // block is returned.
    if (found != m_lines.constEnd() && found->isValid() && hasId(*found) && blockId(*found) == id)
        return *found;
    m_lines.remove(id);
    return QTextBlock();
}

// Takes a line out of the document together with one separator, so no empty
// line stays behind.
void ExchangeLog::removeLine(const QTextBlock& line)
{
    QTextCursor cursor(m_view->document());
    if (line.previous().isValid()) {
        // Removing the separator in front of a line removes that line's block.
        cursor.setPosition(line.position() - 1);
        // The selection runs from the end of the previous block to the end of this one, so the
        // line's text and one paragraph separator go together.
        cursor.setPosition(line.position() + line.length() - 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        return;
    }
    const QTextBlock next = line.next();
    if (!next.isValid()) {
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        // A single line: its text goes, and the now empty block loses its id so append will reuse
        // it for the next line.
        m_view->document()->firstBlock().setUserData(nullptr);
        return;
    }
    // The first line: the second one's text moves up into the first block,
    // and so must its id.
    const bool nextHasId = hasId(next);
    const int nextId = blockId(next);
    cursor.setPosition(next.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    QTextBlock first = m_view->document()->firstBlock();
    first.setUserData(nextHasId ? new MyTextBlockUserData(nextId) : nullptr);
    if (nextHasId)
        m_lines.insert(nextId, first);
}

void ExchangeLog::append(const PBSMS& sms, bool replace)
{
    QTextDocument* document = m_view->document();
    QTextCursor cursor(document);
    const QTextBlock old = findLine(sms.id());
    if (old.isValid() && replace) {
        cursor.setPosition(old.position());
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    } else {
        if (old.isValid())
            removeLine(old);
        cursor.movePosition(QTextCursor::End);
        // The empty block of a fresh or cleared document takes the first line; any other last
        // block gets a new block after it.
        if (!cursor.block().text().isEmpty() || hasId(cursor.block()))
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    }
    QTextBlock line = cursor.block();
    line.setUserData(new MyTextBlockUserData(sms.id()));
    m_lines.insert(sms.id(), line);
    // Resetting the format keeps the new line from starting with whatever formatting was left at
    // the cursor.
    cursor.setCharFormat(QTextCharFormat());
    cursor.insertHtml(
        QStringLiteral("%1 %2 %3").arg(timePart(sms.time()), objectPart(sms), messagePart(sms)));
    // With auto-scroll on, each new or rewritten line scrolls the view to the bottom.
    if (m_autoScroll)
        m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
}

void ExchangeLog::clear()
{
    m_view->clear();
    m_lines.clear();
}
