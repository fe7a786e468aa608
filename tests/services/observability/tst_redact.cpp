/*
 * Checks that tervanis::redactSecrets puts <redactado> in place of credentials and leaves the rest
 * of a text as it was. Qt Test runs the redactSecrets slot once for each row added by
 * redactSecrets_data, and QFETCH finds the columns by name.
 */
#include <QTest>

#include "services/observability/redact.h"

class TestRedact : public QObject
{
    Q_OBJECT
private slots:
    void redactSecrets_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("token among other params")
            << "GET wss://h/ws?a=1&token=abc.def&b=2 failed" << "GET wss://h/ws?a=1&token=<redactado>&b=2 failed";
        QTest::newRow("first param") << "https://h/x?access_token=zz#frag" << "https://h/x?access_token=<redactado>#frag";
        QTest::newRow("refresh and api key")
            << "?refresh_token=r1&api_key=k2 " << "?refresh_token=<redactado>&api_key=<redactado> ";
        QTest::newRow("stops at quotes") << "url='h?token=abc' \"x\"" << "url='h?token=<redactado>' \"x\"";
        // The whole parameter name has to match: tokenizer goes on after token and api_keys after
        // api_key, so both values stay.
        QTest::newRow("name only begins with a key") << "h?tokenizer=abc&api_keys=1" << "h?tokenizer=abc&api_keys=1";
        QTest::newRow("not introduced by ? or &") << "mytoken=abc" << "mytoken=abc";
        QTest::newRow("bearer with padding")
            << "Authorization: Bearer eyJ.a-b_c~d+e/f== next" << "Authorization: Bearer <redactado> next";
        // The separator survives as it came: a tab in, a tab out.
        QTest::newRow("bearer with newline space") << "Bearer\tabc" << "Bearer\t<redactado>";
        QTest::newRow("nothing to hide") << "plain text" << "plain text";
    }
    void redactSecrets()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(tervanis::redactSecrets(input), expected);
    }
};

QTEST_GUILESS_MAIN(TestRedact)
#include "tst_redact.moc"
