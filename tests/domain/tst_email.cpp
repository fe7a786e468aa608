/*
 * Checks how mail messages, attachments, servers and contact lists are read from JSON, the short
 * labels built from them, and the JSON written for an upload. Most slots build their own input and
 * are independent. The exception is the time zone, set once before the tests run and relied on by
 * the date labels. Slots with a "_data" partner run once per row.
 */
#include <QTest>
#include <QJsonDocument>

#include "domain/entities/email.h"
#include "support/json_fixture.h"

using namespace tervanis;
using namespace tervanis::test;

class TestEmail : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this slot by name before the others. Without the fixed zone, the expected
    // times in whenShort would depend on the machine running the tests.
    void initTestCase() { useZoneTwoHoursAheadOfUtc(); }

    void emptyObjectDefaults()
    {
        // A missing subject gets a placeholder, while missing sender and date stay empty, so views
        // may receive empty labels.
        const auto m = EmailMessage::fromJson({});
        QCOMPARE(m.id, QString());
        QCOMPARE(m.subject, QStringLiteral("(sin asunto)"));
        QVERIFY(m.toEmails.isEmpty());
        QVERIFY(m.attachments.isEmpty());
        QVERIFY(!m.isRead && !m.hasAttachments);
        QCOMPARE(m.whenShort(), QString());
        QCOMPARE(m.senderLabel(), QString());
    }

    void senderAndSubject()
    {
        // The empty from_email is present and therefore blocks "from". The blank sender name is
        // ignored in favour of the address, which is empty too, so the label ends up empty.
        const auto m = EmailMessage::fromJson(
            jsonObject(R"({"from_email": "", "from": "b@x", "from_name": "  ", "subject": null, "is_read": true})"));
        QCOMPARE(m.fromEmail, QString()); // only absence or null falls through
        QCOMPARE(m.senderLabel(), QString());
        QCOMPARE(m.subject, QStringLiteral("(sin asunto)"));
        QVERIFY(m.isRead);
        const auto named = EmailMessage::fromJson(jsonObject(R"({"from": "b@x", "from_name": " Bea "})"));
        QCOMPARE(named.fromEmail, QStringLiteral("b@x"));
        QCOMPARE(named.senderLabel(), QStringLiteral("Bea"));
    }

    void recipients_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("to");
        // The single to_email is used when the list yields nothing.
        QTest::newRow("empty list falls back to single")
            << QByteArray(R"({"to_emails": [], "to_email": "a@x"})") << QStringList {u"a@x"_qs};
        // One usable address is enough to keep to_email out.
        QTest::newRow("empty texts dropped")
            << QByteArray(R"({"to_emails": ["", "b@x"], "to_email": "a@x"})") << QStringList {u"b@x"_qs};
        QTest::newRow("not a list, no single") << QByteArray(R"({"to_emails": "a@x"})") << QStringList();
        // Neither the list nor the single key holds a usable address, and the empty to_email is
        // not added as a recipient.
        QTest::newRow("only empty texts")
            << QByteArray(R"({"to_emails": ["", null], "to_email": ""})") << QStringList();
    }
    void recipients()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, to);
        QCOMPARE(EmailMessage::fromJson(jsonObject(json)).toEmails, to);
    }

    void attachments()
    {
        // Skipped entries still count towards the index: "junk" holds position 0, so the three
        // objects get 1, 2 and 3. The index therefore matches the place in the received array, not
        // in m.attachments.
        const auto m = EmailMessage::fromJson(jsonObject(
            R"({"attachments": ["junk", {"id": 7, "size": "2048", "content_type": "IMAGE/png"}, {"name": "b.txt", "size": 2048.5}, {}]})"));
        QCOMPARE(m.attachments.size(), 3);
        const EmailInboxAttachment &first = m.attachments.at(0);
        QCOMPARE(first.index, 1);
        QCOMPARE(first.id, QStringLiteral("7"));
        // Whole-number text is accepted as a size here, unlike for a CustomerDocument.
        QCOMPARE(first.size, 2048);
        QCOMPARE(first.filename, QStringLiteral("adjunto"));
        QVERIFY(first.isImage());
        QCOMPARE(m.attachments.at(1).filename, QStringLiteral("b.txt"));
        QCOMPARE(m.attachments.at(1).size, 0); // a real is no byte count
        QCOMPARE(m.attachments.at(2).index, 3);
        // The last attachment came from an empty object and has no id, so a valid index is enough
        // to allow a download.
        for (const EmailInboxAttachment &a : m.attachments) {
            QVERIFY(a.isDownloadable());
        }
        QVERIFY(!EmailInboxAttachment {.index = -1}.isDownloadable());
        QVERIFY(EmailMessage::fromJson(jsonObject(R"({"attachments": {"id": 1}})")).attachments.isEmpty());
        QCOMPARE(EmailInboxAttachment::fromJson(jsonObject(R"({"size": "2 KB"})"), 0).size, 0);
    }

    void whenShort_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("label");
        // Two hours are added to the UTC time: 07:05 becomes 09:05, printed as day/month and time.
        QTest::newRow("UTC shown in local time")
            << QByteArray(R"({"received_at": "2024-03-07T07:05:00Z"})") << "07/03 09:05";
        // The shift crosses midnight, so day, month and year roll over: 23:30 on 31 December
        // becomes 01:30 on 1 January.
        QTest::newRow("sent_at when no received_at")
            << QByteArray(R"({"sent_at": "2024-12-31T23:30:00+00:00"})") << "01/01 01:30";
        // No offset is added when the text names no zone.
        QTest::newRow("without zone is local")
            << QByteArray(R"({"created_at": "2024-03-07 09:05:00"})") << "07/03 09:05";
        QTest::newRow("date alone") << QByteArray(R"({"created_at": "2024-03-07"})") << "07/03 00:00";
        QTest::newRow("unparsable word") << QByteArray(R"({"received_at": "ayer"})") << "ayer";
        // Text that is not a date is cut at the "T"; the word in the row before has none and is
        // shown whole.
        QTest::newRow("cut before T") << QByteArray(R"({"received_at": "hoyT10:00"})") << "hoy";
        // An empty received_at still counts as present, so sent_at is not tried.
        QTest::newRow("empty received wins") << QByteArray(R"({"received_at": "", "sent_at": "2024-03-07"})") << "";
    }
    void whenShort()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, label);
        QCOMPARE(EmailMessage::fromJson(jsonObject(json)).whenShort(), label);
    }

    // The separator appears when both trimmed parts have text, so a lone part carries no stray
    // dot.
    void serverLabel_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("label");
        QTest::newRow("both") << " Ventas "
                              << "v@x"
                              << "Ventas · v@x";
        QTest::newRow("address only") << "  "
                                      << "v@x"
                                      << "v@x";
        QTest::newRow("name only") << " Ventas"
                                   << ""
                                   << "Ventas";
        QTest::newRow("neither") << ""
                                 << ""
                                 << "";
    }
    void serverLabel()
    {
        QFETCH(QString, name);
        QFETCH(QString, from);
        QFETCH(QString, label);
        QCOMPARE((EmailServer {.name = name, .fromEmail = from}.label()), label);
    }

    void serverContactListAndUpload()
    {
        // The sender address arrives under smtp_from_email here, showing that this key is accepted
        // as well.
        const auto server
            = EmailServer::fromJson(jsonObject(R"({"id": 1, "smtp_from_email": "a@x", "is_default": true})"));
        QCOMPARE(server.fromEmail, QStringLiteral("a@x"));
        QVERIFY(server.isDefault);
        QCOMPARE(EmailContactList::fromJson(jsonObject(R"({"id": 12, "name": "n"})")).id, QStringLiteral("12"));

        const EmailAttachmentUpload upload {
            .filename = u"a.pdf"_qs, .contentBase64 = u"QUJD"_qs, .contentType = u"application/pdf"_qs};
        // QJsonObject keeps its keys sorted, so the bytes do not depend on the order in which
        // toJson() inserts them and can be compared directly. The content is passed on exactly as
        // given, already in Base64.
        QCOMPARE(QJsonDocument(upload.toJson()).toJson(QJsonDocument::Compact),
            QByteArray(R"({"content_base64":"QUJD","content_type":"application/pdf","filename":"a.pdf"})"));
    }
};

QTEST_GUILESS_MAIN(TestEmail)
#include "tst_email.moc"
