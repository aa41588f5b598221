#ifndef KELMORA_BOUNDEDTEXT_H
#define KELMORA_BOUNDEDTEXT_H

#include <QString>

#include <string>

// A text from the server (an error answer's above all) may be of any length,
// megabytes even. Wherever one is shown or logged only its head is read: its
// white space run together onto one line, at most `maxChars` characters, an
// ellipsis where it was cut. A text of megabytes then costs no more than a
// short one, in a hint, a box or a log line alike.
QString boundedText(const QString& text, int maxChars);
// The same from the server's UTF-8 bytes, of which only the head is decoded.
QString boundedText(const std::string& utf8, int maxChars);

// A server's text as a log line quotes it: bounded as above, and where it was
// cut, its whole size follows, so the log still tells what came.
constexpr int kMaxLoggedServerChars = 500;
QString loggedServerText(const std::string& utf8);

#endif
