#ifndef KELMORA_TABLECALL_H
#define KELMORA_TABLECALL_H

#include "table.pb.h"

#include <QString>

// A call of a named server procedure: the procedure name and its argument
// cells in the order the procedure declares them, sent as PTGetTable.
//
//   TableCall call(QStringLiteral("client.pr_cancel_alarm"));
//   call.addInt(idDev).addDefined(DFIdUser);
//   client->sendRequest(PTGetTable, call.message(), nullptr, nullptr);
class TableCall
{
public:
    explicit TableCall(const QString& name);

    TableCall& addInt(qint32 value);
    TableCall& addDouble(double value);
    TableCall& addString(const QString& value);
    TableCall& addUnixTime(quint32 value);
    TableCall& addDefined(DefinedTypes value);

    // Starts over with another procedure and no cells.
    void reset(const QString& name);

    const PBGetTable& message() const { return m_call; }

private:
    PBGetTable m_call;
};

#endif
