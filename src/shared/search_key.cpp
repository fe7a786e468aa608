/*
 * Reduces query and fields to the same folded form and compares them by substring.
 */
#include "shared/search_key.h"

namespace tervanis {

namespace {

const QString accented = QStringLiteral("áàäâãéèëêíìïîóòöôõúùüûñç");
// Must match accented position for position, as searchKey uses an index from one in the other.
const QString plain = QStringLiteral("aaaaaeeeeiiiiooooouuuunc");

} // namespace

QString searchKey(const QString &text)
{
    // Lower case comes first because the table holds only small letters: " Íñigo " becomes
    // "íñigo", then "inigo".
    QString key = text.trimmed().toLower();
    for (QChar &c : key) {
        const qsizetype at = accented.indexOf(c);
        if (at >= 0) {
            c = plain.at(at);
        }
    }
    return key;
}

bool matchesQuery(const QString &query, const QStringList &fields)
{
    const QString key = searchKey(query);
    if (key.isEmpty()) {
        return true;
    }
    for (const QString &field : fields) {
        if (searchKey(field).contains(key)) {
            return true;
        }
    }
    return false;
}

} // namespace tervanis
