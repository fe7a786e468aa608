/*
 * Reads WhatsApp message templates from JSON and fills in their numbered placeholders. fromJson
 * takes the plain fields itself and leaves header, body, footer and button labels to
 * parseComponents. varIndices tells which values a text needs and render puts them in; both use
 * the pattern of varRe, so they agree on what a placeholder is.
 */
#include "domain/entities/whatsapp_template.h"

#include "domain/entities/json_read.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tervanis {

using namespace json;

namespace {

// {{n}} with optional blanks inside the braces; digits are ASCII only.
const QRegularExpression &varRe()
{
    // Compiled once, on first use, and shared by later calls.
    static const QRegularExpression re(u"\\{\\{\\s*([0-9]+)\\s*\\}\\}"_s);
    return re;
}

// The pattern sets no limit on digits, so a number too large for 64 bits fails here and gives
// nothing.
std::optional<qint64> placeholderNumber(const QRegularExpressionMatch &match)
{
    bool ok = false;
    const qint64 number = match.capturedView(1).toLongLong(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    return number;
}

} // namespace

WhatsappTemplate WhatsappTemplate::fromJson(const QJsonObject &map)
{
    QString name = textShortestOr(map, "name"_L1);
    // A name that is present but empty also falls back to "template_name".
    if (name.isEmpty()) {
        name = textShortestOr(map, "template_name"_L1);
    }
    const Components components = parseComponents(map.value("components"_L1));
    return WhatsappTemplate {
        .id = textShortestOr(map, "id"_L1),
        .accountId = textShortestOr(map, "account_id"_L1),
        .name = name,
        .language = textShortestOr(map, "language"_L1),
        .category = textShortestOr(map, "category"_L1),
        .status = textShortestOr(map, "status"_L1),
        .headerText = components.headerText,
        .bodyText = components.bodyText,
        .footerText = components.footerText,
        .buttons = components.buttons,
    };
}

// Components arrive as an array or as a string holding an encoded array. Anything else, including
// a string that does not decode to an array, gives empty parts instead of an error. When a text
// part occurs twice the later one wins, while button labels add up.
WhatsappTemplate::Components WhatsappTemplate::parseComponents(const QJsonValue &value)
{
    QJsonArray list;
    if (value.isArray()) {
        list = value.toArray();
    } else if (value.isString() && !value.toString().trimmed().isEmpty()) {
        const QJsonDocument decoded = QJsonDocument::fromJson(value.toString().toUtf8());
        if (decoded.isArray()) {
            list = decoded.array();
        }
    }

    Components result;
    for (const QJsonValue &element : std::as_const(list)) {
        if (!element.isObject()) {
            continue;
        }
        const QJsonObject component = element.toObject();
        const QString type = textShortest(component.value("type"_L1)).toUpper();
        if (type == "HEADER"_L1) {
            // Only text headers have words to keep; with another format headerText is left as it
            // was.
            if (textShortest(component.value("format"_L1)).toUpper() == "TEXT"_L1) {
                result.headerText = textShortest(component.value("text"_L1));
            }
        } else if (type == "BODY"_L1) {
            result.bodyText = textShortest(component.value("text"_L1));
        } else if (type == "FOOTER"_L1) {
            result.footerText = textShortest(component.value("text"_L1));
        } else if (type == "BUTTONS"_L1) {
            const QJsonValue buttons = component.value("buttons"_L1);
            if (!buttons.isArray()) {
                continue;
            }
            const QJsonArray buttonList = buttons.toArray();
            for (const QJsonValue &button : buttonList) {
                if (!button.isObject()) {
                    continue;
                }
                const QString label = textShortest(button.toObject().value("text"_L1));
                // Buttons without a label are dropped, so a position in this list need not match
                // the position in the JSON.
                if (!label.isEmpty()) {
                    result.buttons.append(label);
                }
            }
        }
    }
    return result;
}

// Returns each number once in ascending order, whatever the order in the text: "{{2}} {{1}} {{ 2
// }}" gives 1 and 2. Zero and numbers too large to read are left out.
QList<qint64> WhatsappTemplate::varIndices(const QString &text)
{
    QList<qint64> numbers;
    QRegularExpressionMatchIterator it = varRe().globalMatch(text);
    while (it.hasNext()) {
        const std::optional<qint64> number = placeholderNumber(it.next());
        if (number && *number > 0 && !numbers.contains(*number)) {
            numbers.append(*number);
        }
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Copies the text piece by piece, with copied marking the end of the last placeholder handled.
// Matching runs over the original text, so a value that itself contains "{{1}}" is inserted as it
// is and not expanded again.
QString WhatsappTemplate::render(const QString &text, const TemplateValues &values)
{
    QString result;
    result.reserve(text.size());
    qsizetype copied = 0;
    QRegularExpressionMatchIterator it = varRe().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result.append(QStringView(text).mid(copied, match.capturedStart() - copied));
        const qint64 number = placeholderNumber(match).value_or(0);
        const QString value = values.value(number);
        if (!value.isEmpty()) {
            result.append(value);
        } else {
            // A placeholder without a value stays visible, rewritten without inner blanks: "Hi
            // {{1}}, code {{ 2 }}" with only 1 set to "Ana" gives "Hi Ana, code {{2}}".
            result.append("{{"_L1).append(QString::number(number)).append("}}"_L1);
        }
        copied = match.capturedEnd();
    }
    // Adds what follows the last placeholder, or the whole text when there was none.
    result.append(QStringView(text).mid(copied));
    return result;
}

} // namespace tervanis
