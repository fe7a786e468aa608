/*
 * Checks three text functions of the pjw namespace against tables of input and expected result:
 * parseReplaces, throughRegistrar and parseHostPort. Qt Test pairs each slot with the slot of the
 * same name ending in _data, which runs first and fills the rows; the test slot then runs once per
 * row and fetches its columns by name. The rows share no state, so one can be added or removed
 * without touching the others. Values are held as Qt types in the tables and converted to
 * std::string at each call.
 */
#include "sip_text.h"

#include <QTest>

#include <string>

using namespace std::string_literals;

// How the native library reads a Replaces header and names a transfer target, for shapes that the peers of the
// test bed cannot put on the wire as written (SIPp drops a folded line's leading white space, NUL bytes cannot be
// scripted): the calls themselves are in tst_native_sip_scenarios.
class TestNativeSipText : public QObject
{
    Q_OBJECT
private slots:
    void replacesValues_data()
    {
        // Column names and types must match the QFETCH lines in replacesValues(), and each row
        // must supply its values in this order.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("wellFormed");
        QTest::addColumn<QByteArray>("callId");
        QTest::addColumn<QByteArray>("toTag");
        QTest::addColumn<QByteArray>("fromTag");
        // The explicit QByteArray matters: a bare literal streamed into a row is stored as a
        // QString, which does not fit these columns.
        QTest::newRow("plain") << QByteArray("abc@host;to-tag=1;from-tag=2") << true << QByteArray("abc@host")
                               << QByteArray("1") << QByteArray("2");
        QTest::newRow("folded with CRLF and a space, then CRLF and a tab")
            << QByteArray("abc@host\r\n ;to-tag=1;\r\n\tfrom-tag=2") << true << QByteArray("abc@host")
            << QByteArray("1") << QByteArray("2");
        QTest::newRow("folded with a bare LF") << QByteArray("abc@host;\n to-tag=1;from-tag=2") << true
                                               << QByteArray("abc@host") << QByteArray("1") << QByteArray("2");
        // The tags come in reverse order here, so they have to be found by name and not by
        // position; early-only also has no "=value" part.
        QTest::newRow("early-only and an unknown parameter kept out")
            << QByteArray("abc;from-tag=2;x=y;early-only;to-tag=1") << true << QByteArray("abc") << QByteArray("1")
            << QByteArray("2");
        // The expected Call-ID is the same 20,000 bytes, so a parser that cut the value at some
        // buffer size would fail this row.
        const QByteArray longId(20000, 'c');
        QTest::newRow("Call-ID of 20,000 characters") << longId + ";to-tag=1;from-tag=2" << true << longId
                                                      << QByteArray("1") << QByteArray("2");
        // Rejected rows still fill the three text columns, because a row needs a value for every
        // column; replacesValues() does not compare them.
        QTest::newRow("empty (0 bytes)") << QByteArray() << false << QByteArray() << QByteArray() << QByteArray();
        // The CRLF is followed directly by ";", so it is no fold, unlike the accepted rows above
        // where a space or tab follows.
        QTest::newRow("line break not followed by white space")
            << QByteArray("abc\r\n;to-tag=1;from-tag=2") << false << QByteArray() << QByteArray() << QByteArray();
        // The length is passed because the constructor would otherwise stop at the NUL: 4 bytes
        // for the Call-ID, 9 for ";to-tag=1" and 11 for ";from-tag=2" make 24. Change it together
        // with the text.
        QTest::newRow("NUL in the Call-ID (1 byte)")
            << QByteArray("ab\0c;to-tag=1;from-tag=2", 24) << false << QByteArray() << QByteArray() << QByteArray();
        // The ";" ends the \x escape. A hex digit straight after 01 would be read as part of the
        // same escape.
        QTest::newRow("control character in a tag (1 byte 0x01)")
            << QByteArray("abc;to-tag=1\x01;from-tag=2") << false << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("two values on one line")
            << QByteArray("abc;to-tag=1;from-tag=2, def;to-tag=3;from-tag=4") << false << QByteArray()
            << QByteArray() << QByteArray();
        QTest::newRow("a tag given twice") << QByteArray("abc;to-tag=1;from-tag=2;from-tag=3") << false
                                           << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("no to-tag") << QByteArray("abc;from-tag=2") << false << QByteArray() << QByteArray()
                                   << QByteArray();
        QTest::newRow("empty from-tag") << QByteArray("abc;to-tag=1;from-tag=") << false << QByteArray()
                                        << QByteArray() << QByteArray();
        QTest::newRow("empty parameter") << QByteArray("abc;;to-tag=1;from-tag=2") << false << QByteArray()
                                         << QByteArray() << QByteArray();
        QTest::newRow("white space inside the Call-ID") << QByteArray("ab c;to-tag=1;from-tag=2") << false
                                                        << QByteArray() << QByteArray() << QByteArray();
    }
    void replacesValues()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, wellFormed);
        QFETCH(QByteArray, callId);
        QFETCH(QByteArray, toTag);
        QFETCH(QByteArray, fromTag);
        pjw::ReplacesTarget target;
        // A failed QCOMPARE leaves the function at once, so the fields below are compared only
        // when the parser's verdict was the expected one.
        QCOMPARE(pjw::parseReplaces(value.toStdString(), &target), wellFormed);
        if (wellFormed) {
            QCOMPARE(QByteArray::fromStdString(target.callId), callId);
            QCOMPARE(QByteArray::fromStdString(target.toTag), toTag);
            QCOMPARE(QByteArray::fromStdString(target.fromTag), fromTag);
        }
    }

    void transferTargets_data()
    {
        // Here domain is the registrar as configured, with or without a port, and named is the
        // full URI expected back.
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("named");
        QTest::newRow("registrar on a port of its own") << "sip:1002@127.0.0.1:21061" << "127.0.0.1:21061"
                                                        << "sip:1002@127.0.0.1:21061;transport=tls";
        // Two insertions in one row: the registrar's port 5071 goes straight after the host,
        // before ";user=phone", while the transport goes after the existing parameters.
        QTest::newRow("port left out, user parameter kept")
            << "sip:1002@pbx.example;user=phone" << "pbx.example:5071" << "sip:1002@pbx.example:5071;user=phone;transport=tls";
        // Appending to the end of the string would put the transport inside the Replaces header,
        // so it has to be inserted before the "?".
        QTest::newRow("headers stay after the parameters") << "sip:1002@pbx.example:5071?Replaces=a%40b"
                                                           << "pbx.example:5071"
                                                           << "sip:1002@pbx.example:5071;transport=tls?Replaces=a%40b";
        // With no port in the domain the URI comes back unchanged, with neither port nor transport
        // added.
        QTest::newRow("registrar on the standard ports") << "sip:1002@pbx.example" << "pbx.example"
                                                         << "sip:1002@pbx.example";
        // Host and port match the registrar, yet the URI's own transport=udp is kept and no second
        // transport is added.
        QTest::newRow("transport named already") << "sip:1002@pbx.example:5071;transport=udp" << "pbx.example:5071"
                                                 << "sip:1002@pbx.example:5071;transport=udp";
        QTest::newRow("another host") << "sip:1002@other.example" << "pbx.example:5071" << "sip:1002@other.example";
        // A matching host is not enough: port 5999 differs from 5071, so the URI is unchanged. A
        // URI without a port, as in the second row, does count as the registrar.
        QTest::newRow("another port of the registrar's host")
            << "sip:1002@pbx.example:5999" << "pbx.example:5071" << "sip:1002@pbx.example:5999";
        QTest::newRow("host name with '_'") << "sip:1002@pbx_1.corp.local:5071" << "pbx_1.corp.local:5071"
                                            << "sip:1002@pbx_1.corp.local:5071;transport=tls";
        // The colons inside the brackets belong to the address; only the one after "]" introduces
        // the port.
        QTest::newRow("IPv6 registrar") << "sip:1002@[::1]" << "[::1]:5071" << "sip:1002@[::1]:5071;transport=tls";
        QTest::newRow("sips is left alone") << "sips:1002@pbx.example" << "pbx.example:5071"
                                            << "sips:1002@pbx.example";
    }
    void transferTargets()
    {
        QFETCH(QString, uri);
        QFETCH(QString, domain);
        QFETCH(QString, named);
        QCOMPARE(QString::fromStdString(pjw::throughRegistrar(uri.toStdString(), domain.toStdString())), named);
    }

    // Only acceptance is tested here; the host and port written to parsed are not compared.
    void registrarHostNames_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("'_' in a label") << "pbx_1.corp.local:5071" << true;
        QTest::newRow("plain") << "pbx.example" << true;
        QTest::newRow("a space") << "pbx example" << false;
        QTest::newRow("a slash") << "pbx/example" << false;
        // Ports are 16-bit, so 70000 is above the highest possible value, 65535.
        QTest::newRow("port out of range") << "pbx.example:70000" << false;
    }
    void registrarHostNames()
    {
        QFETCH(QString, domain);
        QFETCH(bool, accepted);
        pjw::HostPort parsed;
        QCOMPARE(pjw::parseHostPort(domain.toStdString(), &parsed), accepted);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc include has to follow
// the class, since Q_OBJECT is used in a .cpp file and the generated code needs the full
// definition.
QTEST_GUILESS_MAIN(TestNativeSipText)
#include "tst_native_sip_text.moc"
