#pragma once

#include "domain/entities/conversation.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace tervanis {

class AppLocalizations;
namespace wrapup {
struct Disposition;
}

// What narrows the inbox: the channels the agent may work, the rail's channel, the status tab and the search.
struct InboxFilter
{
    QSet<QString> allowedChannels; // normalised; empty lets every channel through
    QString channel; // normalised rail filter; empty for all
    QString status; // "all", "mine" or "waiting"
    QString search; // as typed

    // The conversations that pass all four steps, in their order.
    QList<AgentConversation> apply(const QList<AgentConversation> &conversations) const;
    // The same, as positions in `conversations`.
    QList<qsizetype> passing(const QList<AgentConversation> &conversations) const;
};

// The look of a conversation status: its label and badge colours.
struct StatusLook
{
    QString label;
    QColor background;
    QColor text;
};
StatusLook statusLook(const AppLocalizations &l10n, const QString &status);

// The MIME type a conversation attachment is sent with, from its file name's extension (images and PDF; the rest
// is octet-stream).
QString attachmentMimeType(const QString &name);

// The digits of a typed phone number.
QString cleanPhone(const QString &text);
// Participants typed as free text: split at blanks, commas and semicolons, digits only, at least 8 digits, first
// occurrence kept.
QStringList participantPhones(const QString &text);

// A priority level 1..5 from the conversation's text; 3 when it is empty or not a number.
int priorityLevel(const QString &text);
QString priorityLabel(const AppLocalizations &l10n, int level);

// A close reason offered in the close dialog.
struct DispositionChoice
{
    QString code;
    QString label;
    char16_t icon = 0;
};
char16_t dispositionIcon(const QString &code, const QString &category);
QList<DispositionChoice> fallbackDispositions(const AppLocalizations &l10n);
QList<DispositionChoice> loadedDispositions(const QList<wrapup::Disposition> &dispositions);

// The message that invites the customer to the survey at link.
QString surveyInvitation(const AppLocalizations &l10n, const QString &link);

// The plain-text transcript of a conversation; messages oldest first. When the platform gave only its newest
// `limit` messages, the header says so.
QString transcriptText(const AppLocalizations &l10n, const AgentConversation &conversation,
    const QList<ConvMessage> &oldestFirst, const QDateTime &exportedAt, bool truncated);
QString transcriptFileName(const QString &displayName);

} // namespace tervanis
