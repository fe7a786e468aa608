#pragma once

#include <QString>

class QTextDocument;

namespace tervanis {

// The body of an outgoing mail as HTML that mail clients keep: formatting as inline styles (no classes),
// paragraphs as p, list items in ol/ul, text escaped, quotes with a left rule. Links keep only web, mail and
// phone addresses; images only web and inline data addresses.
QString emailHtml(const QTextDocument &document);

// The plain-text alternative: the document's text, trimmed.
QString emailPlainText(const QTextDocument &document);

} // namespace tervanis
