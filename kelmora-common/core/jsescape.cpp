/*
 * Escapes text for single-quoted JavaScript literals and fills page-script templates. jsScript
 * reads the pattern once, copies each argument's text straight into the output and never scans it
 * again. Only an argument whose marker sits between apostrophes goes through jsEscape.
 */
#include "jsescape.h"

QString jsEscape(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\'':
            out += QLatin1String("\\'");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case 0x2028:
            out += QLatin1String("\\u2028");
            break;
        case 0x2029:
            out += QLatin1String("\\u2029");
            break;
        default:
            // Other control characters cannot stand raw in a literal either.
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

QString jsScript(const QString& pattern, std::initializer_list<QVariant> args)
{
    const QVariant* values = args.begin();
    const int count = static_cast<int>(args.size());
    QString out;
    out.reserve(pattern.size() + 64);
    const int size = pattern.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = pattern.at(i);
        // A marker is '%' followed by a digit, and the digit minus one is the argument index.
        // "%0", a '%' before a non-digit, a trailing '%' and a digit beyond the argument count all
        // come out as plain text.
        const int index
            = c == QLatin1Char('%') && i + 1 < size ? pattern.at(i + 1).digitValue() - 1 : -1;
        if (index < 0 || index >= count) {
            out += c;
            continue;
        }
        // An argument is quoted only when an apostrophe stands right before the '%' and right
        // after the digit. In "'%1'" the argument is escaped; in "%1" or "'%1" it goes in raw.
        const bool quoted = i > 0 && pattern.at(i - 1) == QLatin1Char('\'') && i + 2 < size
            && pattern.at(i + 2) == QLatin1Char('\'');
        const QString value = values[index].toString();
        out += quoted ? jsEscape(value) : value;
        // Steps over the marker's digit, which the argument has replaced.
        ++i;
    }
    return out;
}
