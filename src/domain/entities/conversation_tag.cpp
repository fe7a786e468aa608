/*
 * Reads a conversation tag that may stand alone or sit inside a wrapper object, and converts its
 * colour text to a 32-bit ARGB number. The text is kept as read and is converted at each
 * colorValue call, where unusable text gives grey.
 */
#include "domain/entities/conversation_tag.h"

#include "domain/entities/json_read.h"

using namespace Qt::StringLiterals;

namespace tervanis {

using namespace json;

ConvTag ConvTag::fromJson(const QJsonObject &map)
{
    QJsonObject inner = map;
    // "definition" is tried before "tag" and the first one present is used. When neither is there,
    // the entry itself is the tag.
    for (const QLatin1StringView key : {"definition"_L1, "tag"_L1}) {
        const QJsonValue nested = map.value(key);
        if (isAbsent(nested)) {
            continue;
        }
        if (!nested.isObject()) {
            throw JsonFormatError("tag entry: \"" + std::string(key.data(), key.size()) + "\" is not an object");
        }
        inner = nested.toObject();
        break;
    }
    const QJsonValue innerId = inner.value("id"_L1);
    // The fallback id comes from the outer entry, beside the nested object, and not from inside
    // it.
    return ConvTag {
        .id = isAbsent(innerId) ? textShortestOr(map, "tag_id"_L1) : textShortest(innerId),
        .name = textShortestOr(inner, "name"_L1),
        .color = textShortestOr(inner, "color"_L1, u"#6B7280"_s),
    };
}

quint32 ConvTag::colorValue() const
{
    constexpr quint32 grey = 0xFF6B7280;
    QString hex = color.trimmed();
    const qsizetype hash = hex.indexOf(u'#');
    if (hash >= 0) {
        hex.remove(hash, 1);
    }
    // Six digits carry no alpha, so full opacity is put in front: "#6B7280" becomes "FF6B7280".
    if (hex.size() == 6) {
        hex.prepend("FF"_L1);
    }
    // A sign is allowed, any other non-hex character (a "0x" prefix or blanks included) is not.
    if (hex.isEmpty()) {
        return grey;
    }
    for (qsizetype i = 0; i < hex.size(); ++i) {
        const QChar c = hex.at(i);
        const bool sign = i == 0 && (c == u'-' || c == u'+') && hex.size() > 1;
        const bool digit = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!sign && !digit) {
            return grey;
        }
    }
    bool ok = false;
    // Eight digits such as FF6B7280 exceed a signed 32-bit integer, hence the 64-bit parse; a
    // number too large even for that clears ok and gives grey.
    const qint64 value = hex.toLongLong(&ok, 16);
    if (!ok) {
        return grey;
    }
    return static_cast<quint32>(static_cast<quint64>(value) & 0xFFFFFFFFu);
}

} // namespace tervanis
