/*
 * Turns mail text into forms for display and sending: typed recipients into addresses, sizes and
 * file names into labels and content types, and a received message into the starting text of a
 * reply or forward. The seeds build on each other: a reply to all starts from the plain reply and
 * adds the copies, and the bodies of replies and forwards draw on the same plain text of the
 * message. No state is kept beyond patterns and a table built on first use.
 */
#include "features/email/email_text.h"

#include "core/i18n/app_localizations.h"

#include <QSet>

namespace tervanis {

const QRegularExpression &emailRe()
{
    static const QRegularExpression re(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return re;
}

QStringList parseEmails(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    QStringList out;
    QSet<QString> seen;
    for (const QString &piece : text.split(separators)) {
        const QString address = piece.trimmed();
        if (address.isEmpty() || !emailRe().match(address).hasMatch() || seen.contains(address)) {
            continue;
        }
        seen.insert(address);
        out.append(address);
    }
    return out;
}

// Whole kilobytes give way to megabytes with one decimal at 1048576 bytes: 1572864 reads "1.5 MB",
// while 1048575 still reads "1024 KB". Sizes of 1 to 511 bytes round down to "0 KB" and 512 rounds
// up to "1 KB".
QString fmtSize(qint64 bytes)
{
    if (bytes <= 0) {
        return QStringLiteral("0 KB");
    }
    const double mebibytes = double(bytes) / 1048576.0;
    if (mebibytes >= 1) {
        return QString::number(mebibytes, 'f', 1) + QStringLiteral(" MB");
    }
    return QString::number(qRound64(double(bytes) / 1024.0)) + QStringLiteral(" KB");
}

QString mimeFor(const QString &fileName)
{
    // Keys are lower case and carry no dot, because the lookup below lower-cases the extension; a
    // key written otherwise would never be found.
    static const QHash<QString, QString> types {
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("doc"), QStringLiteral("application/msword")},
        {QStringLiteral("docx"),
            QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("xls"), QStringLiteral("application/vnd.ms-excel")},
        {QStringLiteral("xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("ppt"), QStringLiteral("application/vnd.ms-powerpoint")},
        {QStringLiteral("pptx"),
            QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("svg"), QStringLiteral("image/svg+xml")},
        {QStringLiteral("zip"), QStringLiteral("application/zip")},
        {QStringLiteral("rar"), QStringLiteral("application/vnd.rar")},
        {QStringLiteral("7z"), QStringLiteral("application/x-7z-compressed")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("csv"), QStringLiteral("text/csv")},
        {QStringLiteral("html"), QStringLiteral("text/html")},
        {QStringLiteral("htm"), QStringLiteral("text/html")},
        {QStringLiteral("json"), QStringLiteral("application/json")},
        {QStringLiteral("xml"), QStringLiteral("application/xml")},
        {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("wav"), QStringLiteral("audio/wav")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
    };
    // A name without a dot is its own extension.
    const QString extension = fileName.mid(fileName.lastIndexOf(QLatin1Char('.')) + 1).toLower();
    // Only the part after the last dot counts: "Report.PDF" is found as "pdf", while
    // "archive.tar.gz" looks up "gz", which the table lacks, and falls back to the general binary
    // type.
    return types.value(extension, QStringLiteral("application/octet-stream"));
}

// The order matters. Breaks and paragraph ends become newlines before the tag pattern would remove
// them, and entities are decoded after it, so that "&lt;b&gt;" survives as the visible text "<b>"
// and is not taken for a tag.
QString stripHtml(const QString &html)
{
    static const QRegularExpression lineBreak(
        QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression paragraphEnd(QStringLiteral("</p>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    QString text = html;
    text.replace(lineBreak, QStringLiteral("\n"));
    text.replace(paragraphEnd, QStringLiteral("\n\n"));
    text.remove(tag);
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    return text.trimmed();
}

namespace {

// The plain part wins whenever it has any character at all; the HTML is converted only when that
// part is empty.
QString quotedText(const EmailMessage &message)
{
    return message.bodyText.isEmpty() ? stripHtml(message.bodyHtml) : message.bodyText;
}

// Only the subject is lower-cased, so the prefix must be passed in lower case. "RE: Offer" thus
// counts as a reply already and keeps its spelling.
bool startsWithLower(const QString &subject, QLatin1StringView prefix)
{
    return subject.toLower().startsWith(prefix);
}

} // namespace

QString reSubject(const QString &subject)
{
    return startsWithLower(subject, QLatin1StringView("re:")) ? subject : QStringLiteral("Re: ") + subject;
}

QString quoted(const AppLocalizations &l10n, const EmailMessage &message)
{
    return l10n.emailQuoteHeader(message.whenShort(), message.senderLabel()) + quotedText(message);
}

// The initialisers are positional: to, cc, subject, body, in the order ComposeSeed declares them.
ComposeSeed replySeed(const AppLocalizations &l10n, const EmailMessage &message)
{
    return ComposeSeed {message.fromEmail, QString(), reSubject(message.subject), quoted(l10n, message)};
}

ComposeSeed replyAllSeed(const AppLocalizations &l10n, const EmailMessage &message)
{
    ComposeSeed seed = replySeed(l10n, message);
    QStringList cc;
    for (const QString &recipient : message.toEmails) {
        const QString address = recipient.trimmed();
        // The sender is already the seed's main recipient, so a copy is left out; the comparison
        // is exact, case included.
        if (!address.isEmpty() && address != message.fromEmail) {
            cc.append(address);
        }
    }
    // The comma and blank are separators parseEmails splits on.
    seed.cc = cc.join(QStringLiteral(", "));
    return seed;
}

// Both recipient fields start empty, since a forward has no addressee yet. Unlike the reply's
// header, this one also gives the sender's address.
ComposeSeed forwardSeed(const AppLocalizations &l10n, const EmailMessage &message)
{
    const QString subject = startsWithLower(message.subject, QLatin1StringView("fwd:"))
        ? message.subject
        : QStringLiteral("Fwd: ") + message.subject;
    return ComposeSeed {QString(), QString(), subject,
        l10n.emailForwardHeader(message.senderLabel(), message.fromEmail) + quotedText(message)};
}

} // namespace tervanis
