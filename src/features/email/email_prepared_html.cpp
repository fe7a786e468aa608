#include "features/email/email_prepared_html.h"

#include "features/email/email_html_filter.h"
#include "features/email/email_html_prep.h"

#include <QBuffer>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace tervanis {

namespace {

// The text view lays out nested blocks in time that grows with the square of their depth, and a long page
// in about a second per 250,000 characters of dense markup: a mail beyond these is flattened or cut. Ordinary
// mails nest tables a dozen levels deep and stay well below the length.
constexpr int kMaxMailBodyNesting = 64;
constexpr qsizetype kMaxMailBodyChars = 250'000;
// Tables are laid out once more for each table around them: their work, in characters laid out once, is held
// to what the view lays out in a few tenths of a second.
constexpr qint64 kMaxMailLayoutWork = 800'000;

// The plain text: what the view lays out in well under a tenth of a second, for a mail read as text. Lines
// cost the view more than characters do, and a run without a break opportunity costs it more with each
// character (it looks for a break over the whole run).
constexpr qsizetype kMaxMailTextChars = 100'000;
constexpr int kMaxMailTextLines = 3'000;
constexpr int kMaxMailTextRun = 80;
// Blank lines kept in a row.
constexpr int kMaxMailTextBlankLines = 2;
// What is read of a long mail to find that text: its text is cut there, so a mail of markup alone costs one
// pass over this much. Of the text found, no more is kept than closing up blank lines and decoding entities
// can bring down to the length shown.
constexpr qsizetype kMaxMailTextScan = 4 * 1024 * 1024;
constexpr qsizetype kMaxMailTextFound = 8 * kMaxMailTextChars;

QString declarationsText(const EmailCssDecls &decls)
{
    QStringList parts;
    for (const auto &decl : decls) {
        parts << decl.first + QStringLiteral(": ") + decl.second;
    }
    return parts.join(QStringLiteral("; "));
}

QString attributeValue(const EmailHtmlAttributes &attributes, const QString &name)
{
    for (const auto &attribute : attributes) {
        if (attribute.first == name) {
            return attribute.second;
        }
    }
    return {};
}

// A data source decoded as the raster format it names; nothing for another format, broken Base64, data that is
// not that format or an image too large to decode (tooLarge is then set).
std::optional<QImage> decodeInlineImage(const QString &source, bool &tooLarge)
{
    const QString format = emailRasterDataFormat(source);
    const qsizetype marker = source.indexOf(QLatin1String("base64,"));
    if (format.isEmpty() || marker < 0) {
        return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(
        source.mid(marker + 7).trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    QImage image = decodeEmailRaster(*decoded, format.toLatin1(), &tooLarge);
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

QString browserPageAround(const QString &subject, const QString &body)
{
    // No scripts, frames, fonts or fetches but images; forms cannot submit and the page's base cannot move.
    return QStringLiteral("<!doctype html>\n<html><head><meta charset=\"utf-8\">"
                          "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                          "img-src http: https: data:; style-src 'unsafe-inline'; form-action 'none'; "
                          "base-uri 'none'\">"
                          "<title>%1</title></head><body>%2</body></html>\n")
        .arg(QString(subject).replace(QLatin1Char('<'), QStringLiteral("&lt;")), body);
}

QString shortenedParagraph(const QString &note)
{
    return QStringLiteral("<p style=\"color:#777\"><i>") + note.toHtmlEscaped() + QStringLiteral("</i></p>");
}

// "<br>", "<br/>", "<br />" (any case), as the text between the angle brackets.
bool isLineBreakTag(QStringView inner)
{
    if (inner.size() < 2 || (inner.at(0) != u'b' && inner.at(0) != u'B')
        || inner.first(2).compare(u"br", Qt::CaseInsensitive) != 0) {
        return false;
    }
    qsizetype at = 2;
    while (at < inner.size() && inner.at(at).isSpace()) {
        ++at;
    }
    if (at < inner.size() && inner.at(at) == u'/') {
        ++at;
    }
    return at == inner.size();
}

// The name of a style or script start tag (whose content is never shown), as the text between the angle
// brackets; empty for any other tag.
QStringView hiddenContentElement(QStringView inner)
{
    if (inner.isEmpty() || (inner.at(0) != u's' && inner.at(0) != u'S')) {
        return {};
    }
    for (const QStringView name : {QStringView(u"style"), QStringView(u"script")}) {
        if (inner.size() >= name.size() && inner.first(name.size()).compare(name, Qt::CaseInsensitive) == 0
            && (inner.size() == name.size() || inner.at(name.size()).isSpace() || inner.at(name.size()) == u'/')) {
            return name;
        }
    }
    return {};
}

// The text of HTML, appended to out until it holds limit characters: tags removed (a "<", at least one other
// character and the next ">"), a line break for each br and a blank line after each paragraph, the content of
// style and script elements left out. One pass: each character is looked at once. False when cut.
bool appendTextOfHtml(QStringView html, QString &out, qsizetype limit)
{
    const qsizetype size = html.size();
    qsizetype at = 0;
    bool tagsAhead = true;
    while (at < size) {
        // A line break or paragraph end may have filled it.
        if (out.size() >= limit) {
            return false;
        }
        const qsizetype open = tagsAhead ? html.indexOf(u'<', at) : -1;
        const qsizetype textEnd = open < 0 ? size : open;
        const qsizetype room = limit - out.size();
        if (textEnd - at > room) {
            out += html.sliced(at, room);
            return false;
        }
        out += html.sliced(at, textEnd - at);
        if (open < 0) {
            return true;
        }
        const qsizetype close = html.indexOf(u'>', open + 1);
        if (close < 0) {
            // No tag anywhere after: the rest is text.
            tagsAhead = false;
            out += u'<';
            at = open + 1;
            continue;
        }
        if (close == open + 1) {
            out += u'<';
            at = open + 1;
            continue;
        }
        const QStringView inner = html.sliced(open + 1, close - open - 1);
        at = close + 1;
        if (isLineBreakTag(inner)) {
            out += u'\n';
        } else if (inner.compare(u"/p", Qt::CaseInsensitive) == 0) {
            out += QStringLiteral("\n\n");
        } else if (const QStringView hidden = hiddenContentElement(inner); !hidden.isEmpty()) {
            const qsizetype end = html.indexOf(QStringLiteral("</") + hidden.toString(), at, Qt::CaseInsensitive);
            at = end < 0 ? size : end;
        }
    }
    return true;
}

} // namespace

QImage decodeEmailRaster(const QByteArray &bytes, const QByteArray &format, bool *tooLarge)
{
    static const QList<QByteArray> raster {"png", "jpeg", "jpg", "gif", "webp", "bmp"};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    if (!format.isEmpty()) {
        reader.setAutoDetectImageFormat(false);
    } else if (!raster.contains(reader.format().toLower())) {
        return {};
    }
    // The size its header states, read before any pixel: a few bytes of one colour can say billions of them.
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kEmailImageMaxDecodedPixels) {
        if (tooLarge) {
            *tooLarge = true;
        }
        return {};
    }
    const QImage image = reader.read();
    return qint64(image.width()) * image.height() > kEmailImageMaxDecodedPixels ? QImage() : image;
}

QImage fittedEmailImage(const QImage &image)
{
    if (image.width() <= kEmailImageMaxWidth && image.height() <= kEmailImageMaxHeight) {
        return image;
    }
    const double scale = std::min(
        double(kEmailImageMaxWidth) / double(image.width()), double(kEmailImageMaxHeight) / double(image.height()));
    const QSize fitted(std::clamp(int(std::lround(image.width() * scale)), 1, kEmailImageMaxWidth),
        std::clamp(int(std::lround(image.height() * scale)), 1, kEmailImageMaxHeight));
    return image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::optional<PreparedEmailHtml> prepareEmailHtml(const QString &raw, const std::atomic_bool *cancelled)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // The style blocks' rules keep only declarations that draw (checked as the tokens were read).
    const QList<EmailCssRule> rules = parseEmailCss(raw);
    const EmailCssMatcher matcher(rules);
    PreparedEmailHtml prepared;
    qint64 imagePixels = 0;
    EmailHtmlFilterOptions options;
    options.maxDepth = kMaxMailBodyNesting;
    options.maxOutput = kMaxMailBodyChars;
    options.maxLayoutWork = kMaxMailLayoutWork;
    options.cancelled = cancelled;
    options.hook = [&](const QString &tag, EmailHtmlAttributes &attributes) {
        const QStringList classList
            = attributeValue(attributes, QStringLiteral("class")).split(blanks, Qt::SkipEmptyParts);
        const QSet<QString> classes(classList.cbegin(), classList.cend());
        if (const auto decls = matcher.stylesFor(tag, classes)) {
            // The element's own declarations come last, so they win over the style block's.
            const QString own = attributeValue(attributes, QStringLiteral("style"));
            const QString merged = declarationsText(*decls) + (own.trimmed().isEmpty() ? QString() : "; " + own);
            attributes.removeIf([](const auto &a) { return a.first == u"style"; });
            attributes.append({QStringLiteral("style"), merged});
        }
        if (tag != u"img") {
            return true;
        }
        if (prepared.sources.size() >= kEmailMaxImages) {
            prepared.shortened = true;
            return false;
        }
        // Images: web addresses load later, inline data is decoded now; anything else takes no room.
        const QString source = attributeValue(attributes, QStringLiteral("src"));
        const bool remote = source.startsWith(QLatin1String("http"));
        bool tooLarge = false;
        const std::optional<QImage> inlineImage = !remote && source.startsWith(QLatin1String("data:image"))
            ? decodeInlineImage(source, tooLarge)
            : std::nullopt;
        const QImage fitted = inlineImage ? fittedEmailImage(*inlineImage) : QImage();
        const qint64 pixels = qint64(fitted.width()) * fitted.height();
        if (tooLarge || pixels > kEmailImagesMaxPixels - imagePixels) {
            // More than the window may decode and draw for one mail.
            prepared.shortened = true;
            return false;
        }
        if (!remote && !inlineImage) {
            return false;
        }
        const int index = int(prepared.sources.size());
        if (inlineImage) {
            prepared.images.insert(index, fitted);
            imagePixels += pixels;
        }
        attributes.removeIf(
            [](const auto &a) { return a.first == u"src" || a.first == u"width" || a.first == u"height"; });
        attributes.append({QStringLiteral("src"), kEmailImageScheme + QLatin1Char(':') + QString::number(index)});
        prepared.sources.append(source);
        return true;
    };
    const std::optional<EmailHtmlFiltered> filtered = filterEmailDocument(sanitizeEmailHtml(raw), options);
    if (!filtered) {
        return std::nullopt;
    }
    prepared.html = filtered->html;
    prepared.shortened = prepared.shortened || filtered->shortened;
    return prepared;
}

QString emailBrowserPage(
    const QString &subject, const QString &htmlBody, const QString &textBody, const QString &shortenedNote)
{
    EmailHtmlFilterOptions options;
    options.keepStyleBlocks = true;
    options.maxOutput = kMaxMailBodyChars;
    const std::optional<EmailHtmlFiltered> filtered
        = htmlBody.trimmed().isEmpty() ? std::nullopt : filterEmailDocument(htmlBody, options);
    if (!filtered) {
        // No HTML body, or none that can be checked here: its text, as text.
        return emailTextPage(subject, textBody, htmlBody, shortenedNote);
    }
    QString body = filtered->html;
    if (filtered->shortened && !shortenedNote.isEmpty()) {
        body += shortenedParagraph(shortenedNote);
    }
    return browserPageAround(subject, body);
}

QString emailTextPage(
    const QString &subject, const QString &textBody, const QString &htmlBody, const QString &shortenedNote)
{
    const BoundedEmailText text = boundedEmailText(textBody, htmlBody);
    QString body = QStringLiteral("<pre style=\"white-space:pre-wrap;font-family:sans-serif\">")
        + QString(text.text).replace(QLatin1Char('<'), QStringLiteral("&lt;")) + QStringLiteral("</pre>");
    if (text.shortened && !shortenedNote.isEmpty()) {
        body += shortenedParagraph(shortenedNote);
    }
    return browserPageAround(subject, body);
}

BoundedEmailText boundedEmailText(const QString &textBody, const QString &htmlBody)
{
    BoundedEmailText bounded;
    // The source, read no further than needed: blank lines closed up below may leave room for more.
    QString source;
    if (!textBody.isEmpty()) {
        source = textBody.first(std::min(textBody.size(), kMaxMailTextFound));
        bounded.shortened = textBody.size() > source.size();
    } else {
        const QStringView html = QStringView(htmlBody).first(std::min(htmlBody.size(), kMaxMailTextScan));
        bounded.shortened = !appendTextOfHtml(html, source, kMaxMailTextFound) || htmlBody.size() > html.size();
        source.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
        source.replace(QLatin1String("&amp;"), QLatin1String("&"));
        source.replace(QLatin1String("&lt;"), QLatin1String("<"));
        source.replace(QLatin1String("&gt;"), QLatin1String(">"));
    }
    const QStringView text = QStringView(source).trimmed();
    QString &out = bounded.text;
    out.reserve(std::min(text.size(), kMaxMailTextChars) + kMaxMailTextChars / kMaxMailTextRun);
    int lines = 1;
    int breaksInRow = 0;
    int run = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        QChar c = text.at(at);
        if (c == u'\r') {
            // A line ends with CR LF, CR or LF.
            if (at + 1 < text.size() && text.at(at + 1) == u'\n') {
                continue;
            }
            c = u'\n';
        }
        if (c == u'\n') {
            run = 0;
            if (++breaksInRow > kMaxMailTextBlankLines + 1) {
                continue;
            }
            if (++lines > kMaxMailTextLines) {
                bounded.shortened = true;
                break;
            }
        } else if (c.isSpace()) {
            run = 0;
        } else {
            breaksInRow = 0;
            // Never between the halves of a surrogate pair.
            if (++run > kMaxMailTextRun && !c.isLowSurrogate()) {
                // A zero-width space: a place to break the line that shows nothing.
                out += QChar(0x200B);
                run = 1;
            }
        }
        out += c;
        if (out.size() >= kMaxMailTextChars) {
            bounded.shortened = bounded.shortened || at + 1 < text.size();
            break;
        }
    }
    return bounded;
}

} // namespace tervanis
