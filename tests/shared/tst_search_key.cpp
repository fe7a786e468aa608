/*
 * Checks the text folding behind searches and the matching built on it. Query and fields are
 * brought to the same trimmed, lower-case, accent-free form, and a query matches when one field
 * contains it. No widgets are involved, so the test runs without a GUI application.
 */
#include <QTest>

#include "shared/search_key.h"

using namespace tervanis;

class TestSearchKey : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void foldsAccents_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("trimmed and folded") << "  Árbol Único  "
                                            << "arbol unico";
        QTest::newRow("ñ and ú") << "Ñandú"
                                 << "nandu";
        QTest::newRow("ç and à") << "Çà"
                                 << "ca";
        QTest::newRow("every vowel form") << "áàäâã éèëê íìïî óòöôõ úùüû"
                                          << "aaaaa eeee iiii ooooo uuuu";
        // Unicode does not decompose ø into o plus a mark, so removing marks leaves it; it is just
        // lower-cased.
        QTest::newRow("ø left alone") << "Øresund"
                                      << "øresund";
        // Full case folding would turn ß into "ss"; the key keeps the letter.
        QTest::newRow("ß left alone") << "Straße"
                                      << "straße";
        QTest::newRow("emoji kept") << "Hola 😀"
                                    << "hola 😀";
        QTest::newRow("empty") << ""
                               << "";
    }

    void foldsAccents()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QCOMPARE(searchKey(text), key);
    }

    void matches_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<bool>("matches");
        QTest::newRow("spaces only match everything") << "   " << QStringList {"x"} << true;
        // An empty query matches even with nothing to look in, so that case has to be settled
        // before the fields are walked.
        QTest::newRow("empty query, no fields") << "" << QStringList {} << true;
        QTest::newRow("accent-free query") << "cancion" << QStringList {"Canción Nueva"} << true;
        QTest::newRow("accented upper-case query") << "CANCIÓN" << QStringList {"cancion"} << true;
        // The match may start in the middle of a field: "ana" ends "mariana".
        QTest::newRow("second field") << "ana" << QStringList {"1001", "Mariana"} << true;
        // Containment counts in one direction: "canciones" contains both folded fields, but
        // neither contains it.
        QTest::newRow("longer than every field") << "canciones" << QStringList {"canción", "can"} << false;
        QTest::newRow("no fields") << "a" << QStringList {} << false;
        // Both letters occur in "cancion" in this order, but never side by side.
        QTest::newRow("not contiguous") << "cn" << QStringList {"canción"} << false;
    }

    void matches()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, fields);
        QFETCH(bool, matches);
        QCOMPARE(matchesQuery(query, fields), matches);
    }
};

QTEST_GUILESS_MAIN(TestSearchKey)
#include "tst_search_key.moc"
