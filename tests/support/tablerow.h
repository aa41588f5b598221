/*
 * Builds one row of a PBTable answer: the constructor appends an empty row to the table, and each
 * add call appends one cell and returns the same builder, so cells land in call order, which has
 * to be the column order.
 */
#ifndef TRASVIO_TEST_TABLEROW_H
#define TRASVIO_TEST_TABLEROW_H

#include "table.pb.h"

#include <QString>

// Appends one row to a procedure's answer, cell by cell in column order:
//
//   TableRow(table).addInt(101).addInt(12).addUnixTime(t).addString(text);
class TableRow
{
public:
    explicit TableRow(PBTable& table)
        : m_row(table.add_rows())
    {
    }

    TableRow& addInt(qint32 value)
    {
        m_row->add_values()->set_vint(value);
        return *this;
    }
    TableRow& addDouble(double value)
    {
        m_row->add_values()->set_vdouble(value);
        return *this;
    }
    TableRow& addUnixTime(quint32 value)
    {
        m_row->add_values()->set_vunixtime(value);
        return *this;
    }
    TableRow& addString(const QString& value)
    {
        m_row->add_values()->set_vstring(value.toStdString());
        return *this;
    }

private:
    // Belongs to the table, so the table must outlive this builder.
    PBTableRow* m_row;
};

#endif
