/*
 * Tables of examples for the two steps between typing and dialling: normalizeDialTarget() cleans
 * the text, then isDialableTarget() decides whether the result may be dialled. Cleaning does not
 * validate, so a text can pass through the first unchanged and still be refused by the second.
 */
#include "services/telephony/dial_target.h"

#include <QTest>

using namespace tervanis;

// What the user types becomes what is dialled, and only numbers and addresses are dialled.
class TestDialTarget : public QObject
{
    Q_OBJECT
private slots:
    void normalizing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("dialled");
        QTest::newRow("punctuation and blanks") << QStringLiteral("  (55) 1234-5678 ") << QStringLiteral("5512345678");
        QTest::newRow("plus stays, dots go") << QStringLiteral("+52 1.55") << QStringLiteral("+52155");
        QTest::newRow("no-break space") << QStringLiteral("55\u00a012") << QStringLiteral("5512");
        QTest::newRow("sip prefix only trimmed") << QStringLiteral(" sip:Ana Ruiz ") << QStringLiteral("sip:Ana Ruiz");
        // The prefix match is case-sensitive: this text counts as a number, so its inner blank
        // goes too, while the lower-case row above keeps it.
        QTest::newRow("upper-case prefix is not one")
            << QStringLiteral("SIP:Ana Ruiz") << QStringLiteral("SIP:AnaRuiz");
        // The @ alone marks an address, and inner blanks then stay.
        QTest::newRow("address only trimmed") << QStringLiteral(" ana ruiz@pbx ") << QStringLiteral("ana ruiz@pbx");
        QTest::newRow("empty") << QString() << QString();
    }

    void normalizing()
    {
        QFETCH(QString, typed);
        QFETCH(QString, dialled);
        QCOMPARE(normalizeDialTarget(typed), dialled);
    }

    void dialable_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("dialable");
        QTest::newRow("feature code") << QStringLiteral("*72") << true;
        QTest::newRow("lone hash") << QStringLiteral("#") << true;
        QTest::newRow("international") << QStringLiteral("+5215512345678") << true;
        QTest::newRow("address") << QStringLiteral("ana@pbx") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("lone plus") << QStringLiteral("+") << false;
        QTest::newRow("plus not first") << QStringLiteral("1+2") << false;
        QTest::newRow("letters") << QStringLiteral("100a") << false;
        // The prefix does not make a target dialable; without an @ it is judged as a number and
        // fails on its letters.
        QTest::newRow("sip uri without host") << QStringLiteral("sip:100") << false;
        // Unicode counts these as digits, so a check with QChar::isDigit() would let them through;
        // only ASCII digits may pass.
        QTest::newRow("arabic-indic digits") << QStringLiteral("\u0661\u0662") << false;
    }

    void dialable()
    {
        QFETCH(QString, target);
        QFETCH(bool, dialable);
        QCOMPARE(isDialableTarget(target), dialable);
    }
};

QTEST_GUILESS_MAIN(TestDialTarget)
#include "tst_dial_target.moc"
