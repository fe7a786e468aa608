#pragma once

#include "domain/entities/contact.h"
#include "domain/entities/speed_dial.h"

#include <QList>
#include <QString>

namespace tervanis {

// How many colleagues are free, on a call, or neither, over the whole directory.
struct PresenceCounts
{
    int available = 0;
    int busy = 0;
    int offline = 0;

    bool operator==(const PresenceCounts &) const = default;
};

// Field by field: a polled directory brings new but equal records.
bool sameContact(const Contact &a, const Contact &b);

PresenceCounts presenceCounts(const QList<Contact> &contacts);

// One line of the directory list: a group caption or a contact.
struct DirectoryRow
{
    enum class Kind { group, contact };

    Kind kind = Kind::contact;
    QString caption; // group rows: "Favoritos" or the letter
    bool favourites = false; // the favourites caption, translated by the view
    Contact contact;
    bool quick = false; // the contact is one of the user's speed dials

    bool operator==(const DirectoryRow &other) const;
};

// True when one of the speed dials points at this contact's extension.
bool isQuick(const Contact &contact, const QList<SpeedDial> &speedDials);

// The directory as the list shows it: the contacts that match the query, speed dials first in directory order,
// then the rest by name (plain UTF-16 order) under the upper-cased first letter of the name, "#" when it is
// empty. Empty when nothing matches.
QList<DirectoryRow> groupDirectory(
    const QList<Contact> &contacts, const QString &query, const QList<SpeedDial> &speedDials);

} // namespace tervanis
