#pragma once

#include <QJsonObject>
#include <QString>

namespace tervanis {

// A knowledge-base article.
struct KbArticle
{
    QString id;
    QString title;
    QString content;
    QString category;

    static KbArticle fromJson(const QJsonObject &map);
    // The content on one line, cut to 160 characters with "…".
    QString snippet() const;
};

} // namespace tervanis
