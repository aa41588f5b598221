#include "boundedtext.h"

namespace {

// A character takes at most four bytes of UTF-8, and the head looked at holds
// four times the characters kept (runs of white space shrink to one).
int lookedChars(int maxChars)
{
    return maxChars * 4;
}

size_t lookedBytes(int maxChars)
{
    return size_t(lookedChars(maxChars)) * 4;
}

QString bounded(const QString& head, bool whole, int maxChars, bool* cut)
{
    const QString line = head.simplified();
    *cut = !whole || line.size() > maxChars;
    if (!*cut)
        return line;
    return line.left(maxChars - 1).trimmed() + QChar(0x2026);
}

QString boundedUtf8(const std::string& utf8, int maxChars, bool* cut)
{
    if (utf8.size() <= lookedBytes(maxChars))
        return bounded(QString::fromStdString(utf8), true, maxChars, cut);
    // A character cut in two at the end of the head falls beyond what is kept.
    const QString head
        = QString::fromUtf8(utf8.data(), int(lookedBytes(maxChars))).left(lookedChars(maxChars));
    return bounded(head, false, maxChars, cut);
}

} // namespace

QString boundedText(const QString& text, int maxChars)
{
    bool cut = false;
    const int looked = lookedChars(maxChars);
    return bounded(text.left(looked), text.size() <= looked, maxChars, &cut);
}

QString boundedText(const std::string& utf8, int maxChars)
{
    bool cut = false;
    return boundedUtf8(utf8, maxChars, &cut);
}

QString loggedServerText(const std::string& utf8)
{
    bool cut = false;
    const QString text = boundedUtf8(utf8, kMaxLoggedServerChars, &cut);
    if (!cut)
        return text;
    return text + QStringLiteral(" (%1 bytes)").arg(qulonglong(utf8.size()));
}
