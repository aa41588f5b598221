/*
 * Holds a table, either read from an answer packet or copied, and reads its cells by position.
 * cell() checks row and column and falls back to the shared default cell, which each typed getter
 * then reads, so an out-of-range read gives zero or empty text.
 */
#include "tableanswer.h"

#include "packet.pb.h"

TableAnswer::TableAnswer(const PBPacket& packet)
    : m_status(readAnswer(packet, &m_table))
{
}

TableAnswer::TableAnswer(const PBTable& table)
    : m_table(table)
    , m_status(AnswerStatus::Ok)
{
}

int TableAnswer::rowCount() const
{
    return m_table.rows_size();
}

int TableAnswer::cellCount(int row) const
{
    // Giving 0 for a bad row lets cell() check both bounds through this call.
    if (row < 0 || row >= m_table.rows_size())
        return 0;
    return m_table.rows(row).values_size();
}

const PBTableCell& TableAnswer::cell(int row, int column) const
{
    // The default instance is shared and lives for the whole program, so the returned reference
    // stays valid.
    if (column < 0 || column >= cellCount(row))
        return PBTableCell::default_instance();
    return m_table.rows(row).values(column);
}

// The generated getters already answer the zero value when another member of
// the oneof is set.
bool TableAnswer::boolAt(int row, int column) const
{
    return cell(row, column).vbool();
}

qint32 TableAnswer::intAt(int row, int column) const
{
    return cell(row, column).vint();
}

double TableAnswer::doubleAt(int row, int column) const
{
    return cell(row, column).vdouble();
}

QString TableAnswer::stringAt(int row, int column) const
{
    // The protobuf string is read as UTF-8.
    return QString::fromStdString(cell(row, column).vstring());
}

quint32 TableAnswer::unixTimeAt(int row, int column) const
{
    return cell(row, column).vunixtime();
}

qint64 TableAnswer::int64At(int row, int column) const
{
    return cell(row, column).vint64();
}

qint32 TableAnswer::intervalAt(int row, int column) const
{
    return cell(row, column).vinterval();
}
