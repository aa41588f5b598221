/*
 * Builds a PBGetTable request by appending argument cells in call order; each add method sets one
 * case of a new cell and returns the call, so adds chain.
 */
#include "tablecall.h"

TableCall::TableCall(const QString& name)
{
    reset(name);
}

void TableCall::reset(const QString& name)
{
    // Clear drops earlier cells as well, so a reused call carries only the new name.
    m_call.Clear();
    m_call.set_name(name.toStdString());
}

TableCall& TableCall::addInt(qint32 value)
{
    m_call.add_values()->set_vint(value);
    return *this;
}

TableCall& TableCall::addDouble(double value)
{
    m_call.add_values()->set_vdouble(value);
    return *this;
}

TableCall& TableCall::addString(const QString& value)
{
    m_call.add_values()->set_vstring(value.toStdString());
    return *this;
}

TableCall& TableCall::addUnixTime(quint32 value)
{
    m_call.add_values()->set_vunixtime(value);
    return *this;
}

TableCall& TableCall::addDefined(DefinedTypes value)
{
    m_call.add_values()->set_vdefined(value);
    return *this;
}
