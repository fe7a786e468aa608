/*
 * Reads the pipelines, stages and deal cards of a sales board and prepares their colour and money
 * label for display. Reading never rejects a record: missing texts become empty or a default, and
 * values that are not numbers become 0. Colours and labels are computed on request from the stored
 * raw fields.
 */
#include "domain/entities/crm_pipeline.h"

#include "domain/entities/json_read.h"

#include <cctype>

namespace tervanis {

using json::textOr;

Pipeline Pipeline::fromJson(const QJsonObject &json)
{
    Pipeline pipeline;
    pipeline.id = textOr(json, QLatin1StringView("id"), {});
    pipeline.name = textOr(json, QLatin1StringView("name"), {});
    pipeline.sortOrder = json::looseInt(json.value(QLatin1StringView("sort_order")));
    return pipeline;
}

PipelineStage PipelineStage::fromJson(const QJsonObject &json)
{
    PipelineStage stage;
    stage.id = textOr(json, QLatin1StringView("id"), {});
    stage.name = textOr(json, QLatin1StringView("name"), {});
    stage.sortOrder = json::looseInt(json.value(QLatin1StringView("sort_order")));
    stage.color = textOr(json, QLatin1StringView("color"), {});
    return stage;
}

quint32 PipelineStage::colorValue() const
{
    constexpr quint32 grey = 0xFF6B7280;
    QString hex = color;
    // Every "#" goes, wherever it stands, before the length check, so "#22C55E" and "22C55E" are
    // equal. Three-digit and eight-digit forms end up grey.
    hex.remove(QLatin1Char('#'));
    hex = hex.trimmed();
    if (hex.size() != 6) {
        return grey;
    }
    // Only hex digits: a sign or blank inside the six characters is not a colour.
    for (const QChar c : std::as_const(hex)) {
        if (!isxdigit(c.unicode()) || c.unicode() > 0x7f) {
            return grey;
        }
    }
    // The top byte makes the colour opaque: "22C55E" becomes 0xFF22C55E. The checks above
    // guarantee that the conversion succeeds.
    return 0xFF000000u | hex.toUInt(nullptr, 16);
}

KanbanDeal KanbanDeal::fromJson(const QJsonObject &json)
{
    KanbanDeal deal;
    deal.id = textOr(json, QLatin1StringView("id"), {});
    deal.title = textOr(json, QLatin1StringView("title"), {});
    deal.value = json::looseNumber(json.value(QLatin1StringView("value")));
    // No default currency here: an empty one makes valueLabel leave the suffix out.
    deal.currency = textOr(json, QLatin1StringView("currency"), {});
    deal.status = textOr(json, QLatin1StringView("status"), QStringLiteral("open"));
    deal.stageId = textOr(json, QLatin1StringView("stage_id"), {});
    return deal;
}

QString KanbanDeal::valueLabel() const
{
    // The negated test sends NaN to the dash along with zero and negative values.
    if (!(value > 0)) {
        return QStringLiteral("—");
    }
    // Cents are cut off, not rounded: 1999.99 shows as "$1,999".
    const QString digits = QString::number(json::truncateToInt(value));
    QString grouped;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three. For 1234567 that
        // is at i = 1 and i = 4, giving "1,234,567"; i > 0 prevents a leading comma for 123456.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += QLatin1Char(',');
        }
        grouped += digits.at(i);
    }
    QString label = QLatin1Char('$') + grouped;
    if (!currency.isEmpty()) {
        label += QLatin1Char(' ') + currency;
    }
    return label;
}

} // namespace tervanis
