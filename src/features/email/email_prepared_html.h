#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>

// What the reader and the browser copy make of a received mail. These run in the mail preparation helper
// (tervanis_mailprep), a process of its own under system limits: the window never parses a mail itself.

namespace tervanis {

// Images in a mail are shown at most this wide and this tall, and together at most this many pixels: the window
// decodes them again and the text view draws them.
inline constexpr int kEmailImageMaxWidth = 520;
inline constexpr int kEmailImageMaxHeight = 2000;
inline constexpr qint64 kEmailImagesMaxPixels = 8'000'000;
// Images a prepared mail refers to, inline or from the web.
inline constexpr int kEmailMaxImages = 200;
// An image larger than this (a photograph from a phone's camera is smaller) is not decoded at all.
inline constexpr qint64 kEmailImageMaxDecodedPixels = 16'000'000;
// The scheme of the addresses the prepared HTML gives its images ("tvimg:<n>").
inline const QString kEmailImageScheme = QStringLiteral("tvimg");

// The HTML of a received mail made safe to lay out here: sizes fitted, the style blocks' rules written into
// the elements they name, scripts, frames, forms and style blocks gone, event attributes and script links
// dropped. Image sources are replaced by "tvimg:<n>" references; sources lists the originals by n, and
// images that could never be shown (attached parts, relative paths) are removed. Bounded for the text view:
// deep nesting is flattened and a very long mail cut (shortened is then set).
struct PreparedEmailHtml
{
    QString html;
    QStringList sources;
    // The inline images, decoded and fitted, by their n.
    QHash<int, QImage> images;
    bool shortened = false;
};
// Nothing when the mail cannot be parsed here (the parser's library is missing) or cancelled is set.
std::optional<PreparedEmailHtml> prepareEmailHtml(const QString &raw, const std::atomic_bool *cancelled = nullptr);

// The same, as a page for the system browser: a document of its own that forbids scripts and every load but
// images. Bounded as the reader is: a very long mail is cut, with shortenedNote below it.
QString emailBrowserPage(
    const QString &subject, const QString &htmlBody, const QString &textBody, const QString &shortenedNote = {});
// The browser page of a mail whose HTML is not to be parsed: its text only (boundedEmailText).
QString emailTextPage(
    const QString &subject, const QString &textBody, const QString &htmlBody, const QString &shortenedNote = {});

// The plain text of a mail, bounded for the text view as the prepared HTML is: textBody, or when it is empty
// the text of htmlBody (line breaks and paragraph ends kept, tags and the content of style and script
// elements gone, four entities decoded). Long runs of blank lines are closed up, runs without a break get
// break opportunities, and the text is cut at a length and a number of lines the view lays out in a
// fraction of a second (shortened is then set). One pass over the part of the input it uses.
struct BoundedEmailText
{
    QString text;
    bool shortened = false;
};
BoundedEmailText boundedEmailText(const QString &textBody, const QString &htmlBody);

// A raster image of a mail (PNG, JPEG, GIF, WebP, BMP) read as format, or by its content when format is
// empty; anything else (an SVG among them) is not drawn. Null when it cannot be read, or when it has more than
// kEmailImageMaxDecodedPixels (then tooLarge, when given, is set; the image is not decoded).
QImage decodeEmailRaster(const QByteArray &bytes, const QByteArray &format, bool *tooLarge = nullptr);
// The image as the reader shows it: within kEmailImageMaxWidth by kEmailImageMaxHeight, its proportions kept.
QImage fittedEmailImage(const QImage &image);

} // namespace tervanis
