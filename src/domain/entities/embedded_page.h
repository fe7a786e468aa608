#pragma once

#include <QJsonObject>
#include <QString>

namespace tervanis {

enum class EmbeddedPageIcon { dashboard, chart, link, form, document, calendar, globe, webPage };

// A web page the back end keeps for the user (dashboard, form, document, calendar...).
struct EmbeddedPage
{
    QString id;
    QString name;
    QString url;
    QString description;
    QString icon = QStringLiteral("globe");
    QString openMode = QStringLiteral("embed");
    qint64 sortOrder = 0;

    static EmbeddedPage fromJson(const QJsonObject &object);
    // The glyph of the icon keyword, compared without regard to case.
    EmbeddedPageIcon iconData() const;

    bool operator==(const EmbeddedPage &) const = default;
};

} // namespace tervanis
