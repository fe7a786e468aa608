/*
 * Turns a flat contact list into the rows of a searchable directory and counts contacts by
 * presence. groupDirectory filters first, splits off the speed dials, then sorts and groups the
 * rest. The functions keep no state, and the row comparison lets a caller tell whether a new
 * result differs.
 */
#include "features/contacts/contact_directory.h"

#include "shared/search_key.h"

#include <QHash>

#include <algorithm>

namespace tervanis {

namespace {

QString groupKey(const QString &name)
{
    // Upper-casing puts "ana" and "Ana" under the same "A".
    return name.isEmpty() ? QStringLiteral("#") : name.left(1).toUpper();
}

} // namespace

bool sameContact(const Contact &a, const Contact &b)
{
    return a.id == b.id && a.name == b.name && a.subtitle == b.subtitle && a.extension == b.extension
        && a.number == b.number && a.branch == b.branch && a.color == b.color && a.presence == b.presence;
}

bool DirectoryRow::operator==(const DirectoryRow &other) const
{
    return kind == other.kind && caption == other.caption && favourites == other.favourites && quick == other.quick
        && sameContact(contact, other.contact);
}

PresenceCounts presenceCounts(const QList<Contact> &contacts)
{
    PresenceCounts counts;
    for (const Contact &contact : contacts) {
        if (contact.presence == u"available") {
            ++counts.available;
        } else if (contact.presence == u"busy") {
            ++counts.busy;
        }
    }
    // Offline is the remainder, so any other presence text counts here: 10 contacts with 4
    // available and 3 busy leave 3.
    counts.offline = int(contacts.size()) - counts.available - counts.busy;
    return counts;
}

// Compares with the contact's id, not its extension field. Without speed dials the answer is
// false.
bool isQuick(const Contact &contact, const QList<SpeedDial> &speedDials)
{
    return std::any_of(speedDials.cbegin(), speedDials.cend(),
        [&contact](const SpeedDial &dial) { return dial.extensionId == contact.id; });
}

QList<DirectoryRow> groupDirectory(
    const QList<Contact> &contacts, const QString &query, const QList<SpeedDial> &speedDials)
{
    QList<DirectoryRow> favourites;
    QList<Contact> others;
    for (const Contact &contact : contacts) {
        if (!matchesQuery(query, {contact.name, contact.extension, contact.number, contact.subtitle, contact.branch})) {
            continue;
        }
        if (isQuick(contact, speedDials)) {
            favourites.append({DirectoryRow::Kind::contact, {}, false, contact, true});
        } else {
            others.append(contact);
        }
    }
    // QString's operator< compares UTF-16 code units: no locale, upper case before lower case.
    std::stable_sort(others.begin(), others.end(), [](const Contact &a, const Contact &b) { return a.name < b.name; });

    QList<DirectoryRow> rows;
    if (!favourites.isEmpty()) {
        rows.append({DirectoryRow::Kind::group, {}, true, {}, false});
        rows.append(favourites);
    }
    // Groups in the order their key first turns up; "b…" after "C…" gives C before B.
    QStringList keys;
    QHash<QString, QList<Contact>> groups;
    for (const Contact &contact : others) {
        const QString key = groupKey(contact.name);
        // Tested before operator[] below, which creates the missing group. QHash has no useful
        // order, so keys records it: "Berta", "Carla", "bruno" give B with Berta and bruno, then
        // C.
        if (!groups.contains(key)) {
            keys.append(key);
        }
        groups[key].append(contact);
    }
    for (const QString &key : keys) {
        rows.append({DirectoryRow::Kind::group, key, false, {}, false});
        for (const Contact &contact : groups.value(key)) {
            rows.append({DirectoryRow::Kind::contact, {}, false, contact, false});
        }
    }
    return rows;
}

} // namespace tervanis
