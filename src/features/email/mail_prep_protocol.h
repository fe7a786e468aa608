#pragma once

#include "features/email/email_prepared_html.h"

#include <QByteArray>
#include <QString>

#include <optional>

// How the window and the mail preparation helper (tervanis_mailprep) talk: the helper is started with the kind
// of work as its one argument, reads one request on its standard input and writes one answer on its standard
// output, then ends; it ends with status 0 only when it wrote an answer.

namespace tervanis {

// The reader's preparation (prepareEmailHtml) and the browser copy (emailBrowserPage).
inline constexpr char kMailPrepReader[] = "reader";
inline constexpr char kMailPrepPage[] = "page";

QByteArray mailPrepReaderRequest(const QString &htmlBody);
QByteArray mailPrepPageRequest(
    const QString &subject, const QString &htmlBody, const QString &textBody, const QString &shortenedNote);

// The helper's side: the answer to a request of that kind; nothing when the request cannot be read or the mail
// cannot be prepared here.
std::optional<QByteArray> answerMailPrepRequest(const QString &kind, const QByteArray &request);
// The helper's whole run over its standard input and output; its exit status.
int runMailPrepHelper(int argc, char **argv);

// The window's side: the answer read back; nothing when it is not a whole answer of that kind.
std::optional<PreparedEmailHtml> readMailPrepReaderAnswer(const QByteArray &answer);
std::optional<QString> readMailPrepPageAnswer(const QByteArray &answer);

} // namespace tervanis
