#pragma once

#include "domain/entities/email.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace tervanis {

class AppLocalizations;

// One address, the whole text: no "@" or blank in the parts, a dot after the "@". The meeting forms apply the
// same rule.
const QRegularExpression &emailRe();

// The valid, distinct addresses of a typed recipient text, in order of first appearance; anything else is
// dropped without a word. Blanks, commas and semicolons separate; duplicates compare case and all.
QStringList parseEmails(const QString &text);

// "0 KB", "<n> KB" rounded, or "<n.n> MB" from one mebibyte up.
QString fmtSize(qint64 bytes);

// The content type of an attachment by the extension of its file name.
QString mimeFor(const QString &fileName);

// HTML to plain text for quoting: line breaks and paragraph ends kept, tags gone, four entities decoded.
QString stripHtml(const QString &html);

// What the compose dialog opens with.
struct ComposeSeed
{
    QString to;
    QString cc;
    QString subject;
    QString body;
};

QString reSubject(const QString &subject);
QString quoted(const AppLocalizations &l10n, const EmailMessage &message);
ComposeSeed replySeed(const AppLocalizations &l10n, const EmailMessage &message);
ComposeSeed replyAllSeed(const AppLocalizations &l10n, const EmailMessage &message);
ComposeSeed forwardSeed(const AppLocalizations &l10n, const EmailMessage &message);

} // namespace tervanis
