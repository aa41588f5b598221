#ifndef TRASVIO_DEVICESFILTER_H
#define TRASVIO_DEVICESFILTER_H

#include <QJsonObject>
#include <QJsonValue>
#include <QRegExp>
#include <QString>

// The status filter of the objects list (the entries of the filter menu).
enum DevicesFilter {
    FilterNone = 0,
    FilterOnline = 1,
    FilterOffline = 2,
    FilterNoCoordinates = 3,
    FilterGuard = 4,
    FilterEngineLock = 5,
    FilterBlocked = 6,
    FilterIgnition = 7,
    FilterFavorite = 8,
    FilterRepair = 9,
    FilterDowntime = 10,
    FilterMoving = 11,
    FilterParked = 12,
};

namespace DeviceKeys {
// A JSON value read as an integer: numbers rounded, texts parsed as decimal
// (0 when not a number), 0 when missing.
int toInt(const QJsonValue& value);
// True for a non-zero number or a text other than "", "0" and "false".
bool isTrue(const QJsonValue& value);
} // namespace DeviceKeys

class QmlTreeModelItem;

// Whether an object's item passes the status filter.
bool passesFilter(DevicesFilter filter, const QmlTreeModelItem& item);

// The quick search: "#t:<pattern>" on the type name, "#p:<pattern>" on the
// first SIM number, anything else on the name and then the tag, as a regular
// expression found anywhere, case-insensitively (the pattern and the subject
// upper-cased; the SIM number is taken as it is).
class QuickSearch
{
public:
    explicit QuickSearch(const QString& text);
    bool isEmpty() const { return m_empty; }
    // An invalid pattern matches nothing; error() then says why.
    bool isValid() const { return m_regExp.isValid(); }
    QString error() const { return isValid() ? QString() : m_regExp.errorString(); }
    bool matches(const QmlTreeModelItem& item) const;

private:
    enum class Subject { NameOrTag, TypeName, Sim };
    Subject m_subject = Subject::NameOrTag;
    QRegExp m_regExp;
    bool m_empty = true;
};

#endif
