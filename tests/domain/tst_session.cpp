/*
 * Checks the signed-in session: its permission and channel rules, its copy methods, and how it is
 * written to and read from a JSON record. Several tests start from sampleSession(), turn it into
 * JSON directly or through recordWith(), and hand that to sessionFromJson; compareSessions()
 * checks the result field by field. A record without a usable refresh token, or with channel data
 * of the wrong type, is refused by an exception, while other odd values tried here are dropped or
 * replaced by defaults. A missing expiry is read as already past.
 */
#include <QTest>
#include <QJsonObject>
#include <QJsonValue>

#include "data/models/session_record.h"
#include "domain/entities/auth_result.h"
#include "domain/entities/json_read.h"
#include "domain/entities/session.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace tervanis;

namespace {

// Gives a value to each field that compareSessions() checks, the optional extension included, so a
// field lost on the way shows up. channelCodes and channels list different channels, so mixing
// them up is noticed too.
Session sampleSession()
{
    Session session;
    session.userId = QStringLiteral("u-1");
    session.email = QStringLiteral("ana@example.com");
    session.fullName = QStringLiteral("Ana López");
    session.roleCode = QStringLiteral("agent");
    session.permissions = {QStringLiteral("voicemail:view"), QStringLiteral("call:monitor")};
    session.channelCodes = {QStringLiteral("whatsapp"), QStringLiteral("voice")};
    session.channels = {AgentChannel {QStringLiteral("whatsapp"), QStringLiteral("WA"), 0xFF25D366, true},
        AgentChannel {QStringLiteral("sms"), QStringLiteral("SMS"), defaultChannelColor, false}};
    session.tenant = SessionTenant {QStringLiteral("t-1"), QStringLiteral("Acme"), QStringLiteral("acme.example"),
        QStringLiteral("sip.acme.example")};
    // With 123 milliseconds in the expiry, a record that stored whole seconds would fail the round
    // trip.
    session.tokens = Tokens {QStringLiteral("access"), QStringLiteral("refresh"),
        QDateTime(QDate(2026, 3, 15), QTime(14, 30, 5, 123), Qt::UTC)};
    session.extension = SessionExtension {QStringLiteral("e-1"), QStringLiteral("204"), QStringLiteral("u204"),
        QStringLiteral("s3cret"), QStringLiteral("sip.acme.example"), QStringLiteral("Ana"),
        QStringLiteral("+5215550001"), QStringLiteral("Ana L."), true};
    return session;
}

// Starts from a complete record, so a refusal comes from the changes. Top-level keys are replaced
// whole and not merged: a change to tokens must bring all the token fields it needs.
QJsonObject recordWith(const QJsonObject &changes)
{
    QJsonObject record = sessionToJson(sampleSession());
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        record.insert(it.key(), it.value());
    }
    return record;
}

// Takes QJsonValue so that callers can pass null, a number or Undefined as well as text.
// QJsonObject::insert leaves out a key whose value is Undefined, which gives a record with no
// expiry at all.
QJsonObject tokensObject(const QJsonValue &refresh, const QJsonValue &expiresAt)
{
    QJsonObject tokens {{QStringLiteral("accessToken"), QStringLiteral("a")}};
    tokens.insert(QStringLiteral("refreshToken"), refresh);
    tokens.insert(QStringLiteral("expiresAt"), expiresAt);
    return tokens;
}

// A failing QCOMPARE records the failure and returns from this helper only, so the calling slot
// goes on.
void compareSessions(const Session &actual, const Session &expected)
{
    QCOMPARE(actual.userId, expected.userId);
    QCOMPARE(actual.email, expected.email);
    QCOMPARE(actual.fullName, expected.fullName);
    QCOMPARE(actual.roleCode, expected.roleCode);
    QCOMPARE(actual.permissions, expected.permissions);
    QCOMPARE(actual.channelCodes, expected.channelCodes);
    // Must come before the loop, which uses the indexes of actual on expected and could otherwise
    // run past its end.
    QCOMPARE(actual.channels.size(), expected.channels.size());
    for (qsizetype i = 0; i < actual.channels.size(); ++i) {
        QCOMPARE(actual.channels[i].code, expected.channels[i].code);
        QCOMPARE(actual.channels[i].name, expected.channels[i].name);
        QCOMPARE(actual.channels[i].colorValue, expected.channels[i].colorValue);
        QCOMPARE(actual.channels[i].isActive, expected.channels[i].isActive);
    }
    QCOMPARE(actual.tenant.id, expected.tenant.id);
    QCOMPARE(actual.tenant.name, expected.tenant.name);
    QCOMPARE(actual.tenant.domain, expected.tenant.domain);
    QCOMPARE(actual.tenant.sipDomain, expected.tenant.sipDomain);
    QCOMPARE(actual.tokens.accessToken, expected.tokens.accessToken);
    QCOMPARE(actual.tokens.refreshToken, expected.tokens.refreshToken);
    QCOMPARE(actual.tokens.expiresAt, expected.tokens.expiresAt);
    // Comparing two QDateTime values compares instants, so a local time for the same moment would
    // pass the line above. This one demands UTC itself.
    QCOMPARE(actual.tokens.expiresAt.timeSpec(), Qt::UTC);
    // When just one side has an extension, the helper returns here, so the dereference of
    // expected.extension below does not meet an empty optional.
    QCOMPARE(actual.extension.has_value(), expected.extension.has_value());
    if (actual.extension) {
        const SessionExtension &a = *actual.extension;
        const SessionExtension &e = *expected.extension;
        QCOMPARE(a.id, e.id);
        QCOMPARE(a.extension, e.extension);
        QCOMPARE(a.sipUsername, e.sipUsername);
        QCOMPARE(a.sipPassword, e.sipPassword);
        QCOMPARE(a.sipDomain, e.sipDomain);
        QCOMPARE(a.callerIdName, e.callerIdName);
        QCOMPARE(a.callerIdNumber, e.callerIdNumber);
        QCOMPARE(a.displayName, e.displayName);
        QCOMPARE(a.isActive, e.isActive);
    }
}

} // namespace

class TestSession : public QObject
{
    Q_OBJECT
private slots:
    void rbacGate_data()
    {
        QTest::addColumn<bool>("hasSession");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("no session allows nothing")
            << false << QString() << QStringList() << "outbound:manage" << false;
        QTest::newRow("admin without permissions") << true << "admin" << QStringList() << "call:monitor" << true;
        QTest::newRow("superadmin") << true << "superadmin" << QStringList() << "anything" << true;
        QTest::newRow("agent with the exact code")
            << true << "agent" << QStringList {"call:monitor"} << "call:monitor" << true;
        // Codes are compared whole, so "call" does not cover "call:monitor".
        QTest::newRow("agent with a prefix only") << true << "agent" << QStringList {"call"} << "call:monitor" << false;
        QTest::newRow("agent codes are case-sensitive")
            << true << "agent" << QStringList {"CALL:MONITOR"} << "call:monitor" << false;
        QTest::newRow("Admin in capitals is not admin") << true << "Admin" << QStringList() << "x" << false;
    }
    void rbacGate()
    {
        QFETCH(bool, hasSession);
        QFETCH(QString, role);
        QFETCH(QStringList, permissions);
        QFETCH(QString, code);
        QFETCH(bool, allowed);
        // The role and permissions columns count only when hasSession is true; otherwise can()
        // gets an empty optional and must answer false.
        std::optional<Session> session;
        if (hasSession) {
            session = Session {};
            session->roleCode = role;
            session->permissions = permissions;
        }
        QCOMPARE(SessionRbac::can(session, code), allowed);
    }

    void messagingChannels()
    {
        Session session;
        // With no channel records, the codes are the source: voice and video are dropped, and sms
        // gets a label as its name and a colour it did not bring.
        session.channelCodes = {QStringLiteral("voice"), QStringLiteral("sms"), QStringLiteral("video")};
        const auto fromCodes = session.messagingChannels();
        QCOMPARE(fromCodes.size(), 1);
        QCOMPARE(fromCodes[0].code, QStringLiteral("sms"));
        QCOMPARE(fromCodes[0].name, QStringLiteral("SMS"));
        QCOMPARE(fromCodes[0].colorValue, 0xFF8A93A1u);

        // Records win over codes; inactive, voice and video records are left out, order kept.
        session.channels = {AgentChannel {QStringLiteral("telegram"), QStringLiteral("TG"), 1, true},
            AgentChannel {QStringLiteral("voice"), QStringLiteral("Voz"), 1, true},
            AgentChannel {QStringLiteral("email"), QStringLiteral("Mail"), 1, false},
            AgentChannel {QStringLiteral("webchat"), QStringLiteral("Web"), 1, true}};
        const auto fromRecords = session.messagingChannels();
        QCOMPARE(fromRecords.size(), 2);
        QCOMPARE(fromRecords[0].code, QStringLiteral("telegram"));
        QCOMPARE(fromRecords[1].code, QStringLiteral("webchat"));
    }

    void channelLabels_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        QTest::newRow("web_chat") << "web_chat"
                                  << "Chat web";
        QTest::newRow("messenger") << "messenger"
                                   << "Facebook";
        QTest::newRow("chat") << "chat"
                              << "Chat interno";
        // A code without a label of its own is returned as it is.
        QTest::newRow("unknown code") << "line"
                                      << "line";
    }
    void channelLabels()
    {
        QFETCH(QString, code);
        QFETCH(QString, label);
        QCOMPARE(channelLabel(code), label);
    }

    void marcable()
    {
        SessionExtension ext;
        ext.extension = QStringLiteral("204");
        // Blank text counts as no number, so the extension is returned. The real number set next
        // wins over it and keeps its inner space.
        ext.callerIdNumber = QStringLiteral("   ");
        QCOMPARE(ext.marcable(), QStringLiteral("204"));
        ext.callerIdNumber = QStringLiteral("+52 55");
        QCOMPARE(ext.marcable(), QStringLiteral("+52 55"));
    }

    void copiesKeepEverythingElse()
    {
        const Session session = sampleSession();
        const Tokens fresh {QStringLiteral("new-a"), QStringLiteral("new-r"), QDateTime::currentDateTimeUtc()};
        // expected is the original with one field changed by hand, so the comparison shows both
        // that the field was replaced and that the rest was carried over.
        Session expected = session;
        expected.tokens = fresh;
        compareSessions(session.withTokens(fresh), expected);
        QCOMPARE(session.tokens.accessToken, QStringLiteral("access"));

        // Set back to the original, or the fresh tokens of the first half would be expected here
        // as well.
        expected = session;
        expected.permissions = {QStringLiteral("x")};
        compareSessions(session.withPermissions({QStringLiteral("x")}), expected);
        QVERIFY(session.isAgentOrSupervisor());
    }

    void recordRoundTrip()
    {
        const Session session = sampleSession();
        // Goes through real bytes, so the text form is covered too. The colour 0xFF25D366, for
        // one, is above the signed 32-bit range and has to come back intact.
        const QByteArray stored = QJsonDocument(sessionToJson(session)).toJson(QJsonDocument::Compact);
        compareSessions(sessionFromJson(QJsonDocument::fromJson(stored).object()), session);

        Session withoutExtension = session;
        withoutExtension.extension.reset();
        const QJsonObject record = sessionToJson(withoutExtension);
        // value() gives Undefined for a missing key, and isNull() is false for that, so the key
        // must be present with an explicit null.
        QVERIFY(record.value(QStringLiteral("extension")).isNull());
        // The Z marks the stored time as UTC, so reading it back does not depend on the machine's
        // time zone.
        QVERIFY(record.value(QStringLiteral("tokens"))
                    .toObject()
                    .value(QStringLiteral("expiresAt"))
                    .toString()
                    .endsWith(QLatin1Char('Z')));
        compareSessions(sessionFromJson(record), withoutExtension);
    }

    // formatFailure tells two exceptions apart: true expects JsonFormatError, for a record without
    // a usable refresh token, and false expects JsonTypeError, for channel data of the wrong JSON
    // type.
    void recordRefused_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<bool>("formatFailure");
        QTest::newRow("no tokens") << recordWith({{"tokens", QJsonValue::Null}}) << true;
        QTest::newRow("tokens not an object") << recordWith({{"tokens", "refresh"}}) << true;
        QTest::newRow("empty refresh token")
            << recordWith({{"tokens", tokensObject("", "2026-01-01T00:00:00Z")}}) << true;
        QTest::newRow("refresh token null") << recordWith({{"tokens", tokensObject(QJsonValue::Null, "")}}) << true;
        QTest::newRow("channels an object") << recordWith({{"channels", QJsonObject {}}}) << false;
        QTest::newRow("channels a text") << recordWith({{"channels", "whatsapp"}}) << false;
        QTest::newRow("colour a text") << recordWith({{"channels", QJsonArray {QJsonObject {{"colorValue", "red"}}}}})
                                       << false;
    }
    void recordRefused()
    {
        QFETCH(QJsonObject, record);
        QFETCH(bool, formatFailure);
        try {
            sessionFromJson(record);
            QFAIL("record accepted");
        } catch (const json::JsonFormatError &error) {
            QVERIFY(formatFailure);
            // The rows that expect this exception must all give the same message, whether tokens
            // is missing, is not an object, or holds an empty or null refresh token.
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("sesión guardada sin refresh token"));
        } catch (const json::JsonTypeError &) {
            QVERIFY(!formatFailure);
        }
    }

    void recordTolerance()
    {
        // The empty and null permissions are dropped and 7 becomes text, leaving two of four. Text
        // under channelCodes gives an empty list, whereas recordRefused shows that text under
        // channels is refused. Inside channels the bare "whatsapp" is skipped, so the three
        // objects take indexes 0 to 2.
        const QJsonObject record {
            {"permissions", QJsonArray {"a", "", 7, QJsonValue::Null}},
            {"channelCodes", "sms"},
            {"channels",
                QJsonArray {"whatsapp", QJsonObject {{"code", "sms"}, {"colorValue", 4287271841.9}},
                    QJsonObject {{"code", "chat"}, {"isActive", "false"}},
                    QJsonObject {{"code", "email"}, {"isActive", false}}}},
            {"tenant", QJsonArray {}},
            {"tokens", tokensObject(7, QJsonValue::Undefined)},
            {"extension", QJsonObject {{"extension", 204}}},
            {"roleCode", QJsonValue::Null},
        };
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const Session session = sessionFromJson(record);
        QCOMPARE(session.roleCode, QString());
        QCOMPARE(session.permissions, (QStringList {"a", "7"}));
        QCOMPARE(session.channelCodes, QStringList());
        QCOMPARE(session.channels.size(), 3);
        // 4287271841.9 is cut to 4287271841, which is 0xFF8A93A1; rounding would give one more.
        QCOMPARE(session.channels[0].colorValue, 0xFF8A93A1u);
        QCOMPARE(session.channels[0].name, QString());
        // This entry has the text "false", which does not switch a channel off; the boolean false
        // of the next one does.
        QVERIFY(session.channels[1].isActive);
        QVERIFY(!session.channels[2].isActive);
        QCOMPARE(session.tenant.id, QString());
        QCOMPARE(session.tokens.refreshToken, QStringLiteral("7"));
        // No expiry: one minute in the past, so the first use refreshes.
        const qint64 age = session.tokens.expiresAt.secsTo(before);
        // The read takes its own current time slightly after before, so the gap can fall just
        // short of 60: 59.995 seconds count as 59.
        QVERIFY2(age >= 59 && age <= 61, qPrintable(QString::number(age)));
        QVERIFY(session.extension);
        QCOMPARE(session.extension->extension, QStringLiteral("204"));
        QVERIFY(session.extension->isActive);
    }

    void recordExpiry_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("utc with milliseconds")
            << "2026-03-15T14:30:05.123Z" << QDateTime(QDate(2026, 3, 15), QTime(14, 30, 5, 123), Qt::UTC);
        // 08:30 at six hours behind UTC is 14:30 UTC.
        QTest::newRow("offset converted to utc")
            << "2026-03-15T08:30:00-06:00" << QDateTime(QDate(2026, 3, 15), QTime(14, 30), Qt::UTC);
        // An invalid QDateTime in the expected column marks the rows where the text gives no time
        // and the default in the past applies.
        QTest::newRow("unreadable") << "mañana" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
    }
    void recordExpiry()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const Session session = sessionFromJson(recordWith({{"tokens", tokensObject("r", text)}}));
        QCOMPARE(session.tokens.expiresAt.timeSpec(), Qt::UTC);
        if (expected.isValid()) {
            QCOMPARE(session.tokens.expiresAt, expected);
        } else {
            // The default lies 60 seconds before the read, and the present is a little later
            // still, so the limit of 58 leaves two seconds of slack.
            QVERIFY(session.tokens.expiresAt < QDateTime::currentDateTimeUtc().addSecs(-58));
        }
    }

    // AuthResult holds one shape at a time: assigning the success replaces the two-factor step.
    // std::get would throw if the other shape were still held.
    void authResultHoldsEitherShape()
    {
        AuthResult result = AuthTwoFactorRequired {QStringLiteral("p"), QDateTime::currentDateTimeUtc(), "a@b.c"};
        QVERIFY(std::holds_alternative<AuthTwoFactorRequired>(result));
        result = AuthSuccess {sampleSession()};
        QCOMPARE(std::get<AuthSuccess>(result).session.userId, QStringLiteral("u-1"));
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
