/*
 * Checks which phone number, if any, tervanis::numberFromUri reads from a link or a command-line
 * argument. Each row gives a text and the expected number, and a null QString in the second column
 * stands for no result. The slot first compares whether there is a result at all and only then its
 * value.
 */
#include "services/platform/platform_service.h"

#include <QTest>

using namespace tervanis;

class TestDeepLink : public QObject
{
    Q_OBJECT

private slots:
    void numberFromUri_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("number"); // null: no number
        QTest::newRow("tel decoded") << "tel:600%20100%20200"
                                     << "600 100 200";
        QTest::newRow("tel plus") << "tel:+34%20600"
                                  << "+34 600";
        QTest::newRow("scheme in capitals") << "TEL:123"
                                            << "123";
        QTest::newRow("callto keeps what follows the colon") << "callto://100"
                                                             << "//100";
        QTest::newRow("callto plain") << "callto:200"
                                      << "200";
        QTest::newRow("sip without domain") << "sip:1001"
                                            << "1001";
        QTest::newRow("sip user part") << "sip:alice@pbx.example.com"
                                       << "alice";
        // Unlike the tel rows, the sip user part keeps its percent escapes: %20 comes back as
        // written.
        QTest::newRow("sip not decoded") << "sip:a%20b@x"
                                         << "a%20b";
        QTest::newRow("tervanis number parameter") << "tervanis://call?number=100"
                                                   << "100";
        QTest::newRow("tervanis parameter decoded") << "tervanis://call?number=%2B34%20600"
                                                    << "+34 600";
        QTest::newRow("tervanis last path segment") << "tervanis://dial/100"
                                                    << "100";
        QTest::newRow("tervanis host") << "tervanis://100"
                                       << "100";
        // With neither a number parameter nor a path the host is the answer, even when it is a
        // word.
        QTest::newRow("tervanis host without number") << "tervanis://call"
                                                      << "call";
        // The text decodes to two spaces, 555 and a space, so trimming has to follow decoding.
        QTest::newRow("number trimmed") << "tel:%20%20555%20"
                                        << "555";
        // QString() is null; an empty literal is not null and would demand a result.
        QTest::newRow("empty tel") << "tel:" << QString();
        QTest::newRow("blank tel") << "tel:%20" << QString();
        QTest::newRow("blank sip") << "sip:@host" << QString();
        QTest::newRow("mailto ignored") << "mailto:x" << QString();
        QTest::newRow("sips is another scheme") << "sips:1001@x" << QString();
        QTest::newRow("no scheme") << "600100200" << QString();
        QTest::newRow("command-line option") << "--minimized" << QString();
    }
    void numberFromUri()
    {
        QFETCH(QString, uri);
        QFETCH(QString, number);
        // The qualification is needed: inside the class the plain name finds this slot, which
        // hides the free function.
        const auto result = tervanis::numberFromUri(uri);
        QCOMPARE(result.has_value(), !number.isNull());
        if (result) {
            QCOMPARE(*result, number);
        }
    }
};

QTEST_GUILESS_MAIN(TestDeepLink)
#include "tst_deep_link.moc"
