/*
 * Checks how the directory is sorted, grouped, searched and counted, and how the list model
 * presents the result, all without a window. The table-driven tests build contacts with person()
 * or people(), pass them to groupDirectory() and flatten the rows with layout(), so that one
 * string comparison covers both order and grouping. modelRows() feeds the same kind of rows to a
 * ContactListModel and reads them back through its roles and signals.
 */
#include <QTest>
#include <QSignalSpy>

#include "features/contacts/contact_directory.h"
#include "features/contacts/contact_list_model.h"

#include <QAbstractItemModelTester>

using namespace tervanis;

namespace {

// The id doubles as extension and number, so a test that must tell these fields apart has to
// overwrite one of them, as search() does for Ana.
Contact person(const QString &id, const QString &name, const QString &presence = QStringLiteral("available"))
{
    Contact contact;
    contact.id = id;
    contact.name = name;
    contact.subtitle = QStringLiteral("Extensión");
    contact.extension = id;
    contact.number = id;
    contact.presence = presence;
    return contact;
}

// The link to a contact is extensionId, which must equal the contact's id. The dials share the id
// 1, so a test with two favourites passes two dials that differ only in label, number and link.
SpeedDial dialFor(const QString &extensionId)
{
    SpeedDial dial;
    dial.id = 1;
    dial.label = extensionId;
    dial.number = extensionId;
    dial.extensionId = extensionId;
    return dial;
}

// The list as captions and names, e.g. "[A] Ana alma [B] Bruno".
QString layout(const QList<DirectoryRow> &rows)
{
    QStringList parts;
    for (const DirectoryRow &row : rows) {
        if (row.kind == DirectoryRow::Kind::group) {
            // The favourites group prints as [*] whatever its caption, which keeps the expected
            // strings free of translated text.
            parts << QStringLiteral("[%1]").arg(row.favourites ? QStringLiteral("*") : row.caption);
        } else {
            // An empty name prints as two quotes, otherwise the row would vanish from the string.
            parts << (row.contact.name.isEmpty() ? QStringLiteral("''") : row.contact.name);
        }
    }
    return parts.join(u' ');
}

QList<Contact> people(const QStringList &names)
{
    QList<Contact> contacts;
    int i = 0;
    for (const QString &name : names) {
        // Ids follow the input position: the first name gets 100, the second 101. The quickIds
        // column relies on this.
        contacts << person(QString::number(100 + i++), name);
    }
    return contacts;
}

} // namespace

class TestContactDirectory : public QObject
{
    Q_OBJECT

private slots:
    void grouping_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("quickIds");
        QTest::addColumn<QString>("expected");
        // Names compare by character code, so alma comes after Bruno, yet it joins the A group
        // that Ana has already opened.
        QTest::newRow("upper case before lower case, lower case joins its letter")
            << QStringList {"Bruno", "alma", "Ana"} << QStringList {} << "[A] Ana alma [B] Bruno";
        // C sorts before the lower-case b, so Carlos comes first; the caption is still the capital
        // B.
        QTest::newRow("a lower-case initial that sorts late opens its group late")
            << QStringList {"bea", "Carlos"} << QStringList {} << "[C] Carlos [B] bea";
        // Á is a letter of its own for grouping and does not join A, although the search ignores
        // accents.
        QTest::newRow("accented initials sort after z")
            << QStringList {"Zoe", "Álvaro", "Ana"} << QStringList {} << "[A] Ana [Z] Zoe [Á] Álvaro";
        QTest::newRow("an empty name sorts first under #")
            << QStringList {"Ana", ""} << QStringList {} << "[#] '' [A] Ana";
        // Ids 100 and 101 are Zoe and Ana, shown in input order and not sorted. The Z group is
        // gone because Zoe was its only member.
        QTest::newRow("favourites keep directory order and leave their letter group") << QStringList {
            "Zoe", "Ana", "Bruno", "Abel"} << QStringList {"100", "101"} << "[*] Zoe Ana [A] Abel [B] Bruno";
        QTest::newRow("only favourites") << QStringList {"Zoe"} << QStringList {"100"} << "[*] Zoe";
        QTest::newRow("empty directory") << QStringList {} << QStringList {} << "";
    }
    void grouping()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, quickIds);
        QFETCH(QString, expected);
        QList<SpeedDial> dials;
        for (const QString &id : quickIds) {
            dials << dialFor(id);
        }
        QCOMPARE(layout(groupDirectory(people(names), QString(), dials)), expected);
    }

    void outsideSpeedDialsAreNotFavourites()
    {
        SpeedDial outside;
        // Ana's id, extension and number are all 100 here, so matching by digits would wrongly
        // make her a favourite.
        outside.number = QStringLiteral("100"); // same digits as the contact's id, but no extension link
        QCOMPARE(layout(groupDirectory(people({"Ana"}), QString(), {outside})), QStringLiteral("[A] Ana"));
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");
        QTest::newRow("without accents finds accented name") << "maria lopez"
                                                             << "[A] Ana María López";
        QTest::newRow("by extension") << "302"
                                      << "[B] Bruno";
        QTest::newRow("by dialable number") << "5512"
                                            << "[A] Ana María López";
        QTest::newRow("by subtitle") << "soporte"
                                     << "[B] Bruno";
        QTest::newRow("by branch") << "monterrey"
                                   << "[B] Bruno";
        QTest::newRow("nothing matches") << "zzz"
                                         << "";
        // Bruno has no blank in any field, so his row shows that the query is not matched
        // literally.
        QTest::newRow("blank query keeps everyone") << "  "
                                                    << "[A] Ana María López [B] Bruno";
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QString, expected);
        // Ana keeps extension 301 but gets a long number, so 5512 can only be found in the number,
        // and 302 only in Bruno's fields.
        Contact ana = person(QStringLiteral("301"), QStringLiteral("Ana María López"));
        ana.number = QStringLiteral("+525512340201");
        Contact bruno = person(QStringLiteral("302"), QStringLiteral("Bruno"));
        bruno.subtitle = QStringLiteral("Soporte");
        bruno.branch = QStringLiteral("Monterrey");
        QCOMPARE(layout(groupDirectory({ana, bruno}, query, {})), expected);
    }

    void presenceCounts_data()
    {
        QTest::addColumn<QStringList>("presences");
        QTest::addColumn<int>("available");
        QTest::addColumn<int>("busy");
        QTest::addColumn<int>("offline");
        QTest::newRow("three free, two on a call")
            << QStringList {"available", "available", "available", "busy", "busy"} << 3 << 2 << 0;
        // Matching is exact: offline, paused, the capitalised Available and the empty string make
        // up the 4, so the three counts add up to the six contacts.
        QTest::newRow("anything else counts as offline")
            << QStringList {"available", "busy", "offline", "paused", "Available", ""} << 1 << 1 << 4;
        QTest::newRow("empty") << QStringList {} << 0 << 0 << 0;
    }
    void presenceCounts()
    {
        QFETCH(QStringList, presences);
        QList<Contact> contacts;
        for (const QString &presence : presences) {
            contacts << person(QString::number(contacts.size()), QStringLiteral("X"), presence);
        }
        QFETCH(int, available);
        QFETCH(int, busy);
        QFETCH(int, offline);
        // The namespace is spelled out because the slot of the same name hides the free function
        // inside this class.
        QCOMPARE(tervanis::presenceCounts(contacts), (PresenceCounts {available, busy, offline}));
    }

    void modelRows()
    {
        ContactListModel model;
        // Stays attached for the whole test and reports a breach of the item model contract as a
        // test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setFavouritesCaption(QStringLiteral("Favoritos"));
        Contact ana = person(QStringLiteral("301"), QStringLiteral("Ana López"));
        ana.number = QStringLiteral("+525512340201");
        model.setRows(groupDirectory({ana, person(QStringLiteral("302"), QStringLiteral("Bruno"))}, QString(),
                          {dialFor(QStringLiteral("302"))}),
            QStringLiteral("301"));
        // Row 0 is the favourites caption, 1 Bruno, 2 the caption A and 3 Ana.
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.index(0).data().toString(), QStringLiteral("Favoritos"));
        QCOMPARE(model.index(1).data().toString(), QStringLiteral("Bruno"));
        QVERIFY(model.index(1).data(ContactListModel::QuickRole).toBool());
        QCOMPARE(model.index(2).data().toString(), QStringLiteral("A"));
        // The text after Ext. is the number, not the extension 301.
        QCOMPARE(model.index(3).data(ContactListModel::SubtitleRole).toString(),
            QStringLiteral("Extensión · Ext. +525512340201"));
        QVERIFY(model.index(3).data(ContactListModel::SelectedRole).toBool());
        QVERIFY(!model.index(1).data(ContactListModel::SelectedRole).toBool());
        QVERIFY(!(model.flags(model.index(0)) & Qt::ItemIsSelectable));

        // A poll that brings the same list only moves the selection; the rows are not reset.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        model.setRows(groupDirectory({ana, person(QStringLiteral("302"), QStringLiteral("Bruno"))}, QString(),
                          {dialFor(QStringLiteral("302"))}),
            QStringLiteral("302"));
        QCOMPARE(resets.count(), 0);
        // The selection moves from row 3 to row 1, and the model has to announce that with one
        // signal.
        QCOMPARE(changes.count(), 1);
        QVERIFY(model.index(1).data(ContactListModel::SelectedRole).toBool());

        // A new caption has to reach row 0 without another setRows().
        model.setFavouritesCaption(QStringLiteral("Favorites"));
        QCOMPARE(model.index(0).data().toString(), QStringLiteral("Favorites"));
        model.setRows({}, std::nullopt);
        QCOMPARE(model.rowCount(), 0);
    }
};

// Runs without a GUI application, so no widget may be created in this file.
QTEST_GUILESS_MAIN(TestContactDirectory)
#include "tst_contact_directory.moc"
