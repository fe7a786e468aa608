/*
 * Reads a stored document's metadata and derives from it a readable size and an icon kind. Both
 * are computed on each call from the fields as they stand.
 */
#include "domain/entities/customer_document.h"

#include "domain/entities/json_read.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace tervanis {

using namespace json;

CustomerDocument CustomerDocument::fromJson(const QJsonObject &map)
{
    const QJsonValue size = map.value("file_size"_L1);
    // Only a JSON number gives a size; "2048" sent as text yields 0, and sizeLabel then returns an
    // empty text.
    return CustomerDocument {
        .name = textShortestOr(map, "name"_L1),
        .type = textShortestOr(map, "type"_L1),
        .mimeType = textShortestOr(map, "mime_type"_L1),
        .fileSize = size.isDouble() ? truncateToInt(size.toDouble()) : 0,
        .filePath = textShortestOr(map, "file_path"_L1),
    };
}

QString CustomerDocument::sizeLabel() const
{
    if (fileSize < 1) {
        return {};
    }
    if (fileSize < 1024) {
        return QString::number(fileSize) + " B"_L1;
    }
    if (fileSize >= 1048576) {
        return QString::number(static_cast<double>(fileSize) / 1048576.0, 'f', 1) + " MB"_L1;
    }
    // Kilobytes are rounded to whole numbers, megabytes keep one decimal: 1536 gives "2 KB" and
    // 1572864 gives "1.5 MB".
    return QString::number(std::llround(static_cast<double>(fileSize) / 1024.0)) + " KB"_L1;
}

DocumentIcon CustomerDocument::icon() const
{
    // MIME type, type and name are searched as one lower-case text, so any of them can decide the
    // icon. The order of the tests matters: the MIME type of an .xlsx file contains both "sheet"
    // and "officedocument", and would match "doc" if spreadsheets were not tested first.
    const QString probe = (mimeType + u' ' + type + u' ' + name).toLower();
    const auto any = [&probe](std::initializer_list<QLatin1StringView> needles) {
        for (const QLatin1StringView needle : needles) {
            if (probe.contains(needle)) {
                return true;
            }
        }
        return false;
    };
    if (any({"pdf"_L1})) {
        return DocumentIcon::pdf;
    }
    if (any({"image"_L1, "png"_L1, "jpg"_L1, "jpeg"_L1, "webp"_L1, "gif"_L1})) {
        return DocumentIcon::image;
    }
    if (any({"sheet"_L1, "excel"_L1, "xls"_L1, "csv"_L1})) {
        return DocumentIcon::spreadsheet;
    }
    if (any({"word"_L1, "doc"_L1})) {
        return DocumentIcon::textDocument;
    }
    if (any({"zip"_L1, "rar"_L1, "compress"_L1})) {
        return DocumentIcon::archive;
    }
    return DocumentIcon::file;
}

} // namespace tervanis
