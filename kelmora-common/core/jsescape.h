#ifndef KELMORA_JSESCAPE_H
#define KELMORA_JSESCAPE_H

#include <QString>

// Escapes `text` for a single-quoted JavaScript string literal, so that the
// literal's value is exactly `text`: backslashes, apostrophes, line breaks,
// carriage returns, tabs and the two line separators U+2028 and U+2029
// (which end a JavaScript line in older engines) are escaped. Every text the
// program puts between single quotes in a page script goes through here,
// JSON documents included: without it a name with an apostrophe or a
// backslash would end the literal early or change the JSON it carries.
QString jsEscape(const QString& text);

#endif
