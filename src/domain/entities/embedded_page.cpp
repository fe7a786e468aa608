/*
 * Reads a web page entry and maps its free-text icon keyword to a fixed set of glyphs. The keyword
 * is stored as received and translated only in iconData, so an unknown one is kept in the entry
 * and still gets a glyph.
 */
#include "embedded_page.h"

#include "domain/entities/json_read.h"

namespace tervanis {

EmbeddedPage EmbeddedPage::fromJson(const QJsonObject &object)
{
    EmbeddedPage page;
    page.id = json::text(object, QLatin1StringView("id"));
    page.name = json::text(object, QLatin1StringView("name"));
    page.url = json::text(object, QLatin1StringView("url"));
    page.description = json::text(object, QLatin1StringView("description"));
    // The defaults apply only to a missing or null key. A missing icon therefore shows the globe,
    // while an empty text stays empty and shows the generic web page glyph.
    page.icon = json::textOr(object, QLatin1StringView("icon"), QStringLiteral("globe"));
    page.openMode = json::textOr(object, QLatin1StringView("open_mode"), QStringLiteral("embed"));
    page.sortOrder = json::looseInt(object.value(QLatin1StringView("sort_order")));
    return page;
}

EmbeddedPageIcon EmbeddedPage::iconData() const
{
    // Only case is evened out; a keyword with surrounding blanks matches none of the names and
    // gets the generic glyph.
    const QString keyword = icon.toLower();
    if (keyword == QLatin1String("dashboard")) {
        return EmbeddedPageIcon::dashboard;
    }
    if (keyword == QLatin1String("chart") || keyword == QLatin1String("analytics")) {
        return EmbeddedPageIcon::chart;
    }
    if (keyword == QLatin1String("link")) {
        return EmbeddedPageIcon::link;
    }
    if (keyword == QLatin1String("form")) {
        return EmbeddedPageIcon::form;
    }
    if (keyword == QLatin1String("doc") || keyword == QLatin1String("document")) {
        return EmbeddedPageIcon::document;
    }
    if (keyword == QLatin1String("calendar")) {
        return EmbeddedPageIcon::calendar;
    }
    if (keyword == QLatin1String("globe") || keyword == QLatin1String("web")) {
        return EmbeddedPageIcon::globe;
    }
    return EmbeddedPageIcon::webPage;
}

} // namespace tervanis
