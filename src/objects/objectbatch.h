#ifndef TRASVIO_OBJECTBATCH_H
#define TRASVIO_OBJECTBATCH_H

#include <google/protobuf/message_lite.h>

#include <QHash>
#include <QtGlobal>

#include <functional>
#include <string>
#include <vector>

// What a live push may carry before the cache takes it. The pushes come
// straight from the network; a damaged one must not reach the cache rows.
namespace pushcheck {

// Marks above this are not exactly representable where the objects list
// publishes them (JSON numbers): no server counter gets there.
constexpr qint64 kMaxMark = qint64(1) << 53;
// A device clock may run ahead, and an event stamped in the future still
// counts; a year ahead is no clock but a damaged value.
constexpr qint64 kFutureSecs = 366LL * 24 * 3600;

// Tags of zero and below name groups and the root in the objects list.
inline bool isObjectId(qint64 id)
{
    return id > 0;
}
inline bool isMark(qint64 mark)
{
    return mark >= 0 && mark <= kMaxMark;
}
bool isNumber(double value);
// Text as a server stores it: UTF-8, without control characters other than
// tabs and line breaks, at most `maxBytes` long. The bytes of a nested
// message read as a text field (another message of the same wire layout)
// fail this: its field tags are control characters.
bool isText(const std::string& value, size_t maxBytes);

// Calls `each` with `entry` holding each entry (field 1) of a serialised
// list message, in order, one at a time; false when the payload does not
// parse whole (`each` may have seen the entries before the fault).
bool forEachEntry(const char* data, int size, google::protobuf::MessageLite* entry,
    const std::function<void()>& each);

} // namespace pushcheck

// Numbers the rows of one kind of live state for the objects list, which
// re-reads only the rows above the highest mark it has read so far. Marks
// come from the server's counter and are kept as they come, since the list
// asks the server for what is newer than them at its next start. But one
// damaged mark far above the others would put the list's mark past every
// row written after it, and the list would see no update until its next
// rebuild. So a mark kMaxStep or more above the highest one known is not
// taken: the row is numbered on from that highest mark instead, which
// stays above what the list has read and below what the server counts (the
// list then asks the server for a little more than it needs, never less).
class MarkGuard
{
public:
    // Far more updates than a server makes between two pushes; a damaged
    // high bit jumps further.
    static constexpr qint64 kMaxStep = qint64(1) << 32;
    // A push with this many marks judges its outliers by its own median too
    // (a push of two or more, when the cache knows no mark yet): after a
    // long time away every mark is far above the cache's, and a push that
    // moved on as a whole is the server's, not a damaged one.
    static constexpr int kQuorum = 8;

    // A mark the cache holds (or held).
    void noteStored(qint64 mark) { m_highest = qMax(m_highest, mark); }
    qint64 highest() const { return m_highest; }
    // Sets the bound for the marks of one job.
    void begin(std::vector<qint64> marks);
    // The mark to store for a row whose push says `pushed`.
    qint64 stored(qint64 pushed);
    int renumbered() const { return m_renumbered; }

private:
    qint64 m_highest = 0;
    qint64 m_limit = pushcheck::kMaxMark;
    int m_renumbered = 0;
};

// The entries of one cache write, at most one per object, judged before
// they are kept. `Entry` is a message with an `iddev()`; a later entry of
// an object is merged into the earlier one (by default it replaces it, as
// writing them one after another would). Whether an entry's object may be
// taken at all (the cache knows it, or may make its row) is the caller's
// `accept`.
template <typename Entry> class ObjectBatch
{
public:
    struct Item
    {
        Entry entry;
        // The mark of the last entry merged in.
        qint64 mark = 0;
    };
    using Accept = std::function<bool(int idDev)>;

    virtual ~ObjectBatch() = default;

    virtual bool isPlausible(const Entry& entry) const = 0;

    // Merges an entry that is plausible and accepted; false when dropped.
    bool add(Entry& entry, const Accept& accept)
    {
        if (!isPlausible(entry)) {
            ++m_implausible;
            return false;
        }
        const int id = entry.iddev();
        const auto at = m_index.constFind(id);
        if (at == m_index.constEnd()) {
            if (accept && !accept(id)) {
                ++m_unaccepted;
                return false;
            }
            m_index.insert(id, int(m_items.size()));
            Item item;
            item.mark = markOf(entry);
            item.entry.Swap(&entry);
            m_items.push_back(std::move(item));
            return true;
        }
        Item& item = m_items[size_t(at.value())];
        item.mark = markOf(entry);
        merge(&item.entry, &entry);
        return true;
    }

    // Merges the entries of a serialised list message when the whole
    // payload parses with every required field (nothing of it otherwise);
    // it is read one entry at a time, never held parsed whole.
    bool addPayload(const char* data, int size, const Accept& accept)
    {
        // Checked whole first, so that a payload damaged near its end adds
        // nothing, as a payload that fails the whole-message parse would.
        Entry entry;
        if (!pushcheck::forEachEntry(data, size, &entry, nullptr)) {
            ++m_malformed;
            return false;
        }
        pushcheck::forEachEntry(data, size, &entry, [&] { add(entry, accept); });
        return true;
    }

    const std::vector<Item>& items() const { return m_items; }
    std::vector<qint64> marks() const
    {
        std::vector<qint64> marks;
        marks.reserve(m_items.size());
        for (const Item& item : m_items)
            marks.push_back(item.mark);
        return marks;
    }
    int size() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    int implausible() const { return m_implausible; }
    int unaccepted() const { return m_unaccepted; }
    int malformed() const { return m_malformed; }

protected:
    virtual qint64 markOf(const Entry& entry) const = 0;
    virtual void merge(Entry* kept, Entry* later) { kept->Swap(later); }

private:
    QHash<int, int> m_index; // object id -> position in m_items
    std::vector<Item> m_items;
    int m_implausible = 0;
    int m_unaccepted = 0;
    int m_malformed = 0;
};

#endif
