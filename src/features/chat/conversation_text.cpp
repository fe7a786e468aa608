/*
 * Holds the widget-free rules of the chat screens: which conversations pass the inbox filter, how
 * statuses, priorities and close reasons are worded and drawn, how phone numbers and attachment
 * names are read, and how a transcript is written out. The functions keep no changing state, and
 * their results depend on their arguments plus, for status colours, the current theme. The inbox
 * calls InboxFilter::passing() for positions, and apply() builds on it to return the conversations
 * themselves. Unknown input mostly falls back to a neutral result instead of an error.
 */
#include "features/chat/conversation_text.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "domain/entities/wrapup_disposition.h"
#include "features/chat/channel_keys.h"

#include <QRegularExpression>

namespace tervanis {

namespace {

using namespace Qt::Literals::StringLiterals;

// Case-insensitive search without lower-cased copies: it runs over the whole inbox at every keystroke. The
// display name is the customer name or the identifier, so those two cover it.
bool matchesSearch(const AgentConversation &conversation, const QString &needle)
{
    // An empty needle matches everything, so no search means no restriction.
    return needle.isEmpty() || conversation.customerName.contains(needle, Qt::CaseInsensitive)
        || conversation.customerIdentifier.contains(needle, Qt::CaseInsensitive);
}

// "mine" is simply whatever is not waiting, so those two tabs split the inbox without overlap. Any
// other status, "all" included, lets everything through.
bool matchesStatus(const AgentConversation &conversation, const QString &status)
{
    if (status == u"mine") {
        return !conversation.isWaiting();
    }
    if (status == u"waiting") {
        return conversation.isWaiting();
    }
    return true;
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString exportStamp(const QDateTime &at)
{
    const QDate d = at.date();
    const QTime t = at.time();
    // The first arg() fills %1, the five-string call fills %2 to %6 in one pass, and the last
    // fills %7, so the order of the calls matters. Zero padding gives a fixed width, for example
    // 2024-03-05 09:07:02.045.
    return QStringLiteral("%1-%2-%3 %4:%5:%6.%7")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(twoDigits(d.month()), twoDigits(d.day()), twoDigits(t.hour()), twoDigits(t.minute()),
            twoDigits(t.second()))
        .arg(t.msec(), 3, 10, QLatin1Char('0'));
}

} // namespace

// Returns positions in the given list, in ascending order, and they are valid only together with
// that list. A conversation must pass the allowed channels, the chosen channel, the status and the
// search; an empty channel set or channel switches its test off. The conversation's code is
// normalised here but the filter's own codes are not, so the caller must supply them normalised.
QList<qsizetype> InboxFilter::passing(const QList<AgentConversation> &conversations) const
{
    const QString needle = search.trimmed().toLower();
    const auto passes = [&](const AgentConversation &conversation) {
        const QString code = normChannel(conversation.channel);
        if (!allowedChannels.isEmpty() && !allowedChannels.contains(code)) {
            return false;
        }
        if (!channel.isEmpty() && channel != code) {
            return false;
        }
        return matchesStatus(conversation, status) && matchesSearch(conversation, needle);
    };
    QList<qsizetype> out;
    // Reserving for the worst case avoids regrowth while appending, and squeeze() gives the
    // surplus back afterwards. With 3 matches out of 200, the caller doesn't hold room for 200
    // positions.
    out.reserve(conversations.size());
    for (qsizetype i = 0; i < conversations.size(); ++i) {
        if (passes(conversations.at(i))) {
            out.append(i);
        }
    }
    out.squeeze();
    return out;
}

QList<AgentConversation> InboxFilter::apply(const QList<AgentConversation> &conversations) const
{
    const QList<qsizetype> shown = passing(conversations);
    // Each position is added at most once, so equal sizes prove that every conversation passed.
    if (shown.size() == conversations.size()) {
        return conversations; // nothing left out: share the list instead of holding a copy
    }
    QList<AgentConversation> out;
    out.reserve(shown.size());
    for (const qsizetype index : shown) {
        out.append(conversations.at(index));
    }
    return out;
}

// "waiting" uses the same colours in both themes; the others follow the theme. An unknown status
// is shown as its raw text in the grey of "closed".
StatusLook statusLook(const AppLocalizations &l10n, const QString &status)
{
    const bool dark = AppColors::isDark();
    if (status == u"waiting") {
        return {l10n.convStatusWaiting(), QColor::fromRgba(0xFFFCEBD2), QColor::fromRgba(0xFF8A5A00)};
    }
    if (status == u"open" || status == u"active") {
        return {l10n.convStatusOpen(), QColor::fromRgba(dark ? 0xFF17233B : 0xFFE8F0FF),
            QColor::fromRgba(dark ? 0xFFB9D2FF : 0xFF00419D)};
    }
    const QColor greyBack = QColor::fromRgba(dark ? 0xFF12161C : 0xFFECEDF0);
    const QColor greyText = QColor::fromRgba(dark ? 0xFFA2ADBB : 0xFF5B6472);
    return {status == u"closed" ? l10n.convStatusClosed() : status, greyBack, greyText};
}

QString attachmentMimeType(const QString &name)
{
    const QString lower = name.toLower();
    const qsizetype dot = lower.lastIndexOf(QLatin1Char('.'));
    // Only the part after the last dot counts: "photo.JPG" gives "jpg", while "a.tar.gz" gives
    // "gz" and ends as the generic binary type, as does a name with no dot.
    const QString extension = dot < 0 ? QString() : lower.mid(dot + 1);
    if (extension == u"jpg" || extension == u"jpeg") {
        return u"image/jpeg"_s;
    }
    if (extension == u"png") {
        return u"image/png"_s;
    }
    if (extension == u"gif") {
        return u"image/gif"_s;
    }
    if (extension == u"webp") {
        return u"image/webp"_s;
    }
    if (extension == u"pdf") {
        return u"application/pdf"_s;
    }
    return u"application/octet-stream"_s;
}

QString cleanPhone(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        // Compares against ASCII digits because QChar::isDigit() would also accept digits of other
        // scripts. "+12 (34) 56-78" becomes "12345678".
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits.append(c);
        }
    }
    return digits;
}

// Splits on spaces, commas and semicolons, then reduces the pieces to digits. Duplicates are
// tested after cleaning: "+1234-5678, 12345678; 99" gives just "12345678", because the second
// piece repeats the first and the third has fewer than 8 digits. The order of first appearance is
// kept.
QStringList participantPhones(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    QStringList out;
    for (const QString &piece : text.split(separators, Qt::SkipEmptyParts)) {
        const QString digits = cleanPhone(piece);
        if (digits.size() >= 8 && !out.contains(digits)) {
            out.append(digits);
        }
    }
    return out;
}

// Text that isn't a whole number, empty text included, counts as level 3, the normal one. Numbers
// aren't limited to 1 to 5: "9" stays 9, and priorityLabel() then shows the bare number.
int priorityLevel(const QString &text)
{
    bool ok = false;
    const int level = text.trimmed().toInt(&ok);
    return ok ? level : 3;
}

QString priorityLabel(const AppLocalizations &l10n, int level)
{
    switch (level) {
    case 1:
        return l10n.convPriorityUrgent();
    case 2:
        return l10n.convPriorityHigh();
    case 3:
        return l10n.convPriorityNormal();
    case 4:
        return l10n.convPriorityLow();
    case 5:
        return l10n.convPriorityVeryLow();
    default:
        return QString::number(level);
    }
}

// The code decides before the category, and the first match wins, so the order of the tests
// matters: a code with both "escal" and "spam" gets the arrow. Codes match on fragments, which
// covers variants in two languages, while categories must match whole words. A code "other" in
// category "failed" reaches the error icon.
char16_t dispositionIcon(const QString &code, const QString &category)
{
    const QString c = code.toLower();
    if (c.contains(u"resol")) {
        return AppIcons::checkCircleOutline;
    }
    if (c.contains(u"escal")) {
        return AppIcons::arrowUpward;
    }
    if (c.contains(u"spam")) {
        return AppIcons::block;
    }
    if (c.contains(u"duplic")) {
        return AppIcons::contentCopy;
    }
    if (c.contains(u"callback") || c.contains(u"devol")) {
        return AppIcons::phoneForwarded;
    }
    if (c.contains(u"no_resp") || c.contains(u"sin_resp") || c.contains(u"abandon")) {
        return AppIcons::volumeOff;
    }
    const QString k = category.toLower();
    if (k == u"positive" || k == u"resolved" || k == u"success") {
        return AppIcons::checkCircleOutline;
    }
    if (k == u"negative" || k == u"failed" || k == u"unresolved") {
        return AppIcons::errorOutline;
    }
    return AppIcons::labelOutline;
}

// The codes stay fixed while the names follow the language. The icons equal what dispositionIcon()
// gives for the same codes, so change both together.
QList<DispositionChoice> fallbackDispositions(const AppLocalizations &l10n)
{
    return {{u"resolved"_s, l10n.convDispoResolved(), AppIcons::checkCircleOutline},
        {u"escalated"_s, l10n.convDispoEscalated(), AppIcons::arrowUpward},
        {u"no_response"_s, l10n.convDispoNoResponse(), AppIcons::volumeOff},
        {u"callback_requested"_s, l10n.convDispoCallback(), AppIcons::phoneForwarded},
        {u"spam"_s, l10n.convDispoSpam(), AppIcons::block},
        {u"duplicate"_s, l10n.convDispoDuplicate(), AppIcons::contentCopy}};
}

// Keeps the given order and the names as loaded. An empty input gives an empty list; the built-in
// reasons aren't added here.
QList<DispositionChoice> loadedDispositions(const QList<wrapup::Disposition> &dispositions)
{
    QList<DispositionChoice> out;
    for (const wrapup::Disposition &d : dispositions) {
        out.append({d.code, d.name, dispositionIcon(d.code, d.category)});
    }
    return out;
}

QString surveyInvitation(const AppLocalizations &l10n, const QString &link)
{
    return l10n.convSurveyIntro() + QLatin1Char('\n') + link + u"\n\n"_s + l10n.convSurveyThanks();
}

// Writes the messages in the order received, without sorting, so the caller must pass them oldest
// first.
QString transcriptText(const AppLocalizations &l10n, const AgentConversation &conversation,
    const QList<ConvMessage> &oldestFirst, const QDateTime &exportedAt, bool truncated)
{
    QString out;
    out += l10n.convTranscriptWith() + conversation.displayName() + u" ("_s
        + channelLabel(l10n, conversation.channel) + u")\n"_s;
    out += l10n.convTranscriptCustomer() + conversation.customerIdentifier + QLatin1Char('\n');
    out += l10n.convTranscriptExported() + exportStamp(exportedAt) + QLatin1Char('\n');
    if (truncated) {
        // The translated text needs a %1 marker, which takes the number of messages written.
        out += l10n.convTranscriptPartial().arg(oldestFirst.size()) + QLatin1Char('\n');
    }
    out += QString(40, QChar(0x2500)) + QLatin1Char('\n');
    for (const ConvMessage &message : oldestFirst) {
        QString sender = message.senderName;
        // A missing name is replaced by a general word for the side that wrote the message.
        if (sender.isEmpty()) {
            sender = message.mine() ? l10n.convSenderAgent() : l10n.convSenderCustomer();
        }
        const QString mark
            = message.isInternal ? u" ["_s + l10n.convInternalNoteMark() + QLatin1Char(']') : QString();
        // A line reads "[time] sender: text", with the note mark in brackets after the sender for
        // internal messages.
        out += QLatin1Char('[') + message.time + u"] "_s + sender + mark + u": "_s + message.display()
            + QLatin1Char('\n');
    }
    return out;
}

// A run of characters other than ASCII letters, digits, "_" and "-" becomes a single "_", so
// slashes and dots in the name can't shape the path or extension. "Café 24/7" gives
// "chat-Caf_24_7.txt", and an empty name gives "chat-chat.txt".
QString transcriptFileName(const QString &displayName)
{
    static const QRegularExpression others(QStringLiteral("[^A-Za-z0-9_-]+"));
    QString base = displayName;
    base.replace(others, QStringLiteral("_"));
    return u"chat-"_s + (displayName.isEmpty() ? u"chat"_s : base) + u".txt"_s;
}

} // namespace tervanis
