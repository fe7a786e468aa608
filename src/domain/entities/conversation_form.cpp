/*
 * Reads a conversation's form definitions and submitted answers from JSON. A form reads its own
 * fields, skips list entries that are not objects and sorts the rest, so the list is in display
 * order once reading ends. Nested values of the wrong shape become empty ones here.
 */
#include "domain/entities/conversation_form.h"

#include "domain/entities/json_read.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tervanis {

using namespace json;

FormField FormField::fromJson(const QJsonObject &map)
{
    // Only a JSON number sets the order; a number sent as text, such as "3", gives 0 and sorts
    // with the fields that have none.
    const QJsonValue sortOrder = map.value("sort_order"_L1);
    return FormField {
        .name = textShortestOr(map, "name"_L1),
        .label = textShortestOr(map, "label"_L1),
        .type = textShortestOr(map, "type"_L1, u"text"_s),
        .required = isTrue(map.value("required"_L1)),
        .options = nonEmptyTexts(map.value("options"_L1)),
        .placeholder = textShortestOr(map, "placeholder"_L1),
        .defaultValue = textShortestOr(map, "default_value"_L1),
        .sortOrder = sortOrder.isDouble() ? truncateToInt(sortOrder.toDouble()) : 0,
    };
}

ConversationForm ConversationForm::fromJson(const QJsonObject &map)
{
    QList<FormField> fields;
    const QJsonValue list = map.value("fields"_L1);
    if (list.isArray()) {
        const QJsonArray elements = list.toArray();
        for (const QJsonValue &element : elements) {
            if (element.isObject()) {
                fields.append(FormField::fromJson(element.toObject()));
            }
        }
        // The sort must be stable so that fields with equal order, including several left at 0,
        // keep the sequence they arrived in: orders 2, 0, 0 come out as the second, third and then
        // first field.
        std::stable_sort(fields.begin(), fields.end(),
            [](const FormField &a, const FormField &b) { return a.sortOrder < b.sortOrder; });
    }
    return ConversationForm {
        .id = textShortestOr(map, "id"_L1),
        .name = textShortestOr(map, "name"_L1),
        .description = textShortestOr(map, "description"_L1),
        .fields = fields,
        .isRequired = isTrue(map.value("is_required"_L1)),
    };
}

ConversationFormResponse ConversationFormResponse::fromJson(const QJsonObject &map)
{
    const QJsonValue form = map.value("form"_L1);
    const QJsonValue data = map.value("response_data"_L1);
    // The two parts are read independently, so answers are kept even when the form object is
    // missing and the name stays empty.
    return ConversationFormResponse {
        .formName = form.isObject() ? textShortestOr(form.toObject(), "name"_L1) : QString(),
        .responseData = data.isObject() ? data.toObject() : QJsonObject(),
    };
}

} // namespace tervanis
