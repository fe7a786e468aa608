#pragma once

#include <QJsonObject>
#include <QString>

namespace tervanis {

enum class DocumentIcon { pdf, image, spreadsheet, textDocument, archive, file };

// A document stored for the customer.
struct CustomerDocument
{
    QString name;
    QString type;
    QString mimeType;
    qint64 fileSize = 0; // bytes
    QString filePath; // storage reference used to ask for a signed download URL

    static CustomerDocument fromJson(const QJsonObject &map);
    QString sizeLabel() const;
    DocumentIcon icon() const;
};

} // namespace tervanis
