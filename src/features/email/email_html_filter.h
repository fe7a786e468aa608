#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace tervanis {

using EmailHtmlAttributes = QList<QPair<QString, QString>>; // lower-case name, decoded value

// Lets a caller adjust each element that the filter keeps: its lower-case tag and its remaining attributes,
// already checked. Returning false drops the element and everything inside it.
using EmailElementHook = std::function<bool(const QString &tag, EmailHtmlAttributes &attributes)>;

struct EmailHtmlFilterOptions
{
    // Style blocks are kept only for the browser copy; the reader applies their rules to the elements instead.
    bool keepStyleBlocks = false;
    EmailElementHook hook;
};

// A received mail's HTML parsed as a browser would and written back with only passive content: elements and
// attributes from an allow-list, addresses checked after entity decoding (web, mail and phone links; web and
// inline raster images), style free of scripts and foreign loads. Scripts, frames, forms and their controls,
// embedded objects, SVG and MathML, document-level elements (meta, base, link, title) and comments are gone;
// unknown elements keep their content without their tags.
QString filterEmailHtml(const QString &html, const EmailHtmlFilterOptions &options = {});

// Whether an address may be followed from a mail: http, https, mailto, tel, or one without a scheme.
bool isSafeEmailLink(const QString &address);
// Whether an image address may be loaded: http, https, or inline PNG, JPEG, GIF, WebP or BMP data.
bool isSafeEmailImage(const QString &address);

} // namespace tervanis
