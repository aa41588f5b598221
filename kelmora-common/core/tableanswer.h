#ifndef KELMORA_TABLEANSWER_H
#define KELMORA_TABLEANSWER_H

#include "packetresult.h"
#include "table.pb.h"

#include <QString>

// The answer of a named server procedure, read by row and cell position. The
// column order is agreed with each procedure, so column descriptions are never
// consulted. Each getter reads the cell as the type the caller expects: a cell
// of another case, a missing cell and a missing row all read as zero or empty
// text, so a short or odd answer never takes the caller out of bounds.
class TableAnswer
{
public:
    // Reads the answer packet; see status() before trusting an empty table.
    explicit TableAnswer(const PBPacket& packet);
    explicit TableAnswer(const PBTable& table);

    AnswerStatus status() const { return m_status; }
    bool isOk() const { return m_status == AnswerStatus::Ok; }
    const PBTable& table() const { return m_table; }

    int rowCount() const;
    int cellCount(int row) const;

    bool boolAt(int row, int column) const;
    qint32 intAt(int row, int column) const;
    double doubleAt(int row, int column) const;
    QString stringAt(int row, int column) const;
    quint32 unixTimeAt(int row, int column) const;
    qint64 int64At(int row, int column) const;
    qint32 intervalAt(int row, int column) const;

private:
    const PBTableCell& cell(int row, int column) const;

    PBTable m_table;
    AnswerStatus m_status;
};

#endif
