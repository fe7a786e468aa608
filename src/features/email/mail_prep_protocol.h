#pragma once

#include "features/email/email_prepared_html.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// How the window and the mail preparation helper (tervanis_mailprep) talk: the helper is started with the kind
// of work as its one argument, reads one request on its standard input and writes one answer on its standard
// output, then ends; it ends with status 0 only when it wrote an answer.

namespace tervanis {

// The reader's preparation (prepareEmailHtml) and the browser copy (emailBrowserPage).
inline constexpr char kMailPrepReader[] = "reader";
inline constexpr char kMailPrepPage[] = "page";

// A request is the texts its kind of work takes, in order: the HTML body for the reader; the subject, the HTML
// body, the text body and the shortened note for the browser copy. On the wire: a header, then each text's
// length in bytes and its UTF-16 units as this machine stores them, so the window hands a mail of many megabytes
// over without converting it.
QStringList mailPrepReaderRequest(const QString &htmlBody);
QStringList mailPrepPageRequest(
    const QString &subject, const QString &htmlBody, const QString &textBody, const QString &shortenedNote);
// The bytes that come before the texts, and before each text.
QByteArray mailPrepRequestHeader(const QStringList &texts);
QByteArray mailPrepTextHeader(const QString &text);
// The whole request as bytes (the window writes it piece by piece instead).
QByteArray mailPrepRequestBytes(const QStringList &texts);

// The helper's side: the answer to a request of that kind; nothing when the request cannot be read or the mail
// cannot be prepared here.
std::optional<QByteArray> answerMailPrepRequest(const QString &kind, const QByteArray &request);
// The helper's whole run over its standard input and output; its exit status.
int runMailPrepHelper(int argc, char **argv);

// The window's side: the answer read back; nothing when it is not a whole answer of that kind.
std::optional<PreparedEmailHtml> readMailPrepReaderAnswer(const QByteArray &answer);
std::optional<QString> readMailPrepPageAnswer(const QByteArray &answer);

} // namespace tervanis
