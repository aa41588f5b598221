#ifndef KELMORA_JSESCAPE_H
#define KELMORA_JSESCAPE_H

#include <QString>
#include <QVariant>

#include <initializer_list>

// Escapes `text` for a single-quoted JavaScript string literal, so that the
// literal's value is exactly `text`: backslashes, apostrophes, line breaks,
// carriage returns, tabs and the two line separators U+2028 and U+2029
// (which end a JavaScript line in older engines) are escaped. Every text the
// program puts between single quotes in a page script goes through here,
// JSON documents included: without it a name with an apostrophe or a
// backslash would end the literal early or change the JSON it carries.
QString jsEscape(const QString& text);

// Builds one page script from `pattern`, putting the arguments in place of
// its markers %1 to %9 in a single pass over the pattern: the text of an
// argument is never read as a marker, so an object named "Гараж %1" or
// "%L2" reaches the page as it is (chained QString::arg would substitute
// the markers found inside the first argument's text). An argument whose
// marker stands between single quotes ('%1') is escaped for that literal
// with jsEscape; any other argument (a number, true or false, a script
// text) goes in as it stands. Numbers and bools are written as QVariant
// writes them.
//
//   jsScript(QStringLiteral("addDeviceLabels('%1',%2);"), {json, 1})
QString jsScript(const QString& pattern, std::initializer_list<QVariant> args);

#endif
