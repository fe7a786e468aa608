#include <QTest>
#include <QJsonValue>
#include <QSignalSpy>

#include "core/env/app_env.h"
#include "core/network/api_client.h"
#include "data/repositories/api_directory_repository.h"
#include "data/repositories/api_internal_chat_repository.h"
#include "data/repositories/repository_support.h"
#include "features/chat/internal_chat_text.h"
#include "kit/http/http_client.h"
#include "support/demo_scale.h"
#include "support/demo_sip.h"
#include "support/platform_demo.h"
#include "support/platform_standin.h"
#include "support/standin_wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

#include <memory>

using namespace tervanis;
using tervanis::testsupport::DemoScale;
using tervanis::testsupport::PlatformDemo;
using tervanis::testsupport::PlatformStandIn;
using tervanis::testsupport::waitForTask;

namespace {

// The directory repository takes a colour function. A constant is enough here, because the tests
// compare names and numbers.
quint32 plainColor(const QString &)
{
    return 0xFF000000u;
}

// The stand-in with the demo platform, and with a generated data set when count > 0.
struct DemoPlatform
{
    // Members are destroyed in reverse order: the client first, then the generated data that was
    // built on standIn, and the server last. Keep standIn at the top.
    PlatformStandIn standIn;
    std::unique_ptr<DemoScale> scale;
    std::shared_ptr<kit::HttpClient> client;

    // Returns false when the server can't start, and client is then still null, so callers wrap
    // the call in QVERIFY before using get() or a repository.
    bool start(int count)
    {
        if (!standIn.start()) {
            return false;
        }
        PlatformDemo::install(standIn);
        // The generated set takes the place of the small directory rather than adding to it: with
        // 1100 entries the directory lists 1103 names, not 1106. With count 0, scale stays null
        // and must not be used.
        if (count > 0) {
            scale = std::make_unique<DemoScale>(standIn, count);
            scale->install();
        }
        // Copies the current settings, changes two fields and puts the whole back, so the other
        // fields keep their values. This comes before apiClientOptions(), which takes no arguments
        // and so can't be told the address directly.
        AppEnv::Settings settings = AppEnv::settings();
        settings.apiBaseUrl = standIn.apiBaseUrl().toString();
        settings.extraCaFile = standIn.caFile();
        AppEnv::overrideSettings(settings);
        client = std::make_shared<kit::HttpClient>(apiClientOptions());
        return true;
    }

    // A failed request comes back as {"failed": true}, so a caller can tell it from a reply with
    // an empty list. A caller that skips that check sees zero entries in both cases.
    QJsonObject get(const QString &path, const kit::HttpQuery &query = {})
    {
        const auto outcome = waitForTask(api::get(*client, path, query));
        return outcome.value ? outcome.value->toObject() : QJsonObject {{"failed", true}};
    }

    // Runs on an early return from a failed QVERIFY as well, so a later test doesn't inherit the
    // address of a stopped server.
    ~DemoPlatform() { AppEnv::resetSettings(); }
};

// Gives "name/number" for each contact in the order the repository returns them. A failed listing
// gives an empty list, which the size checks in the tests then catch.
QStringList directoryNames(DemoPlatform &platform)
{
    ApiDirectoryRepository directory(platform.client, &plainColor);
    const auto contacts = waitForTask(directory.listContacts());
    QStringList names;
    for (const Contact &contact : contacts.value.value_or(QList<Contact> {})) {
        names.append(contact.name + QLatin1Char('/') + contact.number);
    }
    return names;
}

// The titles the room list shows: a direct room's peer comes from the user index, else is fetched alone, as the
// room list does.
QStringList roomTitles(DemoPlatform &platform, const QString &type)
{
    ApiInternalChatRepository chat(platform.client);
    const auto rooms = waitForTask(chat.rooms());
    const auto users = waitForTask(chat.users());
    // Index by user id, used both to decide whether a peer needs its own request and by
    // roomTitle() to look up the name.
    QHash<QString, ChatUser> byId;
    for (const ChatUser &user : users.value.value_or(QList<ChatUser> {})) {
        byId.insert(user.id, user);
    }
    QStringList titles;
    for (const ChatRoom &room : rooms.value.value_or(QList<ChatRoom> {})) {
        if (room.type != type) {
            continue;
        }
        // Stays empty when the index has the peer, since roomTitle() also receives the index. The
        // separate request is made for peers missing from it, and its result is checked twice: the
        // outcome may hold no value, and the value may itself be empty.
        QString peerName;
        if (!byId.contains(room.peerId)) {
            const auto peer = waitForTask(chat.userById(room.peerId));
            peerName = peer.value && *peer.value ? (*peer.value)->name : QString();
        }
        titles.append(roomTitle(room, peerName, byId));
    }
    return titles;
}

} // namespace

// The demo's generated data set: the same data on every run, paged as the client pages it, with the demo PBX's
// parties in the directory, and live activity that changes what the routes serve and says so over the realtime
// channel.
class TestDemoScale : public QObject
{
    Q_OBJECT

private slots:
    void directoryReadsEveryPageAndListsTheParties()
    {
        // More entries than one page of the client's (500), so that it reads three.
        DemoPlatform platform;
        QVERIFY(platform.start(1100));
        const QStringList names = directoryNames(platform);
        QCOMPARE(names.size(), 1100 + 3);
        QCOMPARE(names.mid(0, 3), (QStringList {"Tono de prueba/2001", "Eco/2002", "Línea ocupada/2003"}));
        // A set drops duplicates, so equal sizes prove that no name and number pair was listed
        // twice, as would happen if two pages overlapped.
        QCOMPARE(QSet<QString>(names.cbegin(), names.cend()).size(), names.size());
        // 1100 entries at 500 a page take two full pages and a partial one.
        QCOMPARE(platform.standIn.requestsTo("/api/v1/pbx/extensions").size(), 3);

        // A second server with its own generated data must give the same list in the same order.
        DemoPlatform again;
        QVERIFY(again.start(1100));
        QCOMPARE(directoryNames(again), names);
    }

    void smallDemoDirectoryEndsWithTheParties()
    {
        // As the stand-in serves it when it runs the PBX.
        DemoPlatform platform;
        QVERIFY(platform.start(0));
        // Called after start(), which has already installed the plain demo. Three demo entries and
        // the three parties make six, with the parties at the end here, whereas the generated
        // directory begins with them.
        testsupport::installDemoPbxDirectory(platform.standIn);
        const QStringList names = directoryNames(platform);
        QCOMPARE(names.size(), 6);
        QCOMPARE(names.mid(3), (QStringList {"Tono de prueba/2001", "Eco/2002", "Línea ocupada/2003"}));
    }

    // The rows assume the 150 generated entries that the test starts with. The first id follows
    // from the paging: page p with limit n begins at entry (p - 1) * n + 1, so page 3 of 30 begins
    // at 61.
    void routesPageAsThePlatform_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("listKey"); // "data.messages" reads messages under data
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("firstId");

        QTest::newRow("inbox first page") << "/email/inbox"
                                          << "page=1&limit=30"
                                          << "data.messages" << 30 << "m-s-1";
        QTest::newRow("sent third page") << "/email/mailbox/sent"
                                         << "page=3&limit=30"
                                         << "data.messages" << 30 << "s-s-61";
        // 150 messages less the 100 on page 1 leave 50, from number 101.
        QTest::newRow("last partial page") << "/sms/messages"
                                           << "page=2&limit=100"
                                           << "data" << 50 << "sms-s-101";
        // Page 9 would begin at entry 801. Reading past the end is an empty list, not an error.
        QTest::newRow("beyond the end") << "/sms/messages"
                                        << "page=9&limit=100"
                                        << "data" << 0 << "";
        QTest::newRow("newest call only") << "/pbx/cdr"
                                          << "limit=1"
                                          << "cdrs" << 1 << "cdr-s-1";
        QTest::newRow("crm first 50") << "/crm/contacts"
                                      << "limit=50"
                                      << "data.contacts" << 50 << "c-s-1";
        QTest::newRow("crm search") << "/crm/contacts"
                                    << "limit=50&search=cliente149@"
                                    << "data.contacts" << 1 << "c-s-149";
        QTest::newRow("history page") << "/contact-center/conversations"
                                      << "page=2&limit=20"
                                      << "data" << 20 << "h-s-21";
        QTest::newRow("active, unpaged") << "/contact-center/conversations/me/active"
                                         << ""
                                         << "data" << 150 << "conv-s-1";
        QTest::newRow("users second page") << "/users"
                                           << "limit=100&page=2"
                                           << "users" << 50 << "u-s-101";
        // Here the limit keeps the newest end of the list, still oldest first: the five entries
        // begin at m8, not m1.
        QTest::newRow("newest room messages") << "/contact-center/conversations/conv-s-10/messages"
                                              << "limit=5"
                                              << "data" << 5 << "conv-s-10-m8";
        // An unknown id also answers with an empty list and not with a failure.
        QTest::newRow("unknown conversation") << "/contact-center/conversations/nope/messages"
                                              << "limit=5"
                                              << "data" << 0 << "";
        // A negative page and a limit that is no number fall back to page 1 and 30 entries, the
        // same result as the first row.
        QTest::newRow("bad paging reads the first page") << "/email/inbox"
                                                         << "page=-4&limit=x"
                                                         << "data.messages" << 30 << "m-s-1";
    }
    void routesPageAsThePlatform()
    {
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QString, listKey);
        QFETCH(int, shown);
        QFETCH(QString, firstId);

        DemoPlatform platform;
        QVERIFY(platform.start(150));
        kit::HttpQuery pairs;
        // Skipping empty parts makes an empty query give no pairs at all instead of one pair with
        // an empty name. The value is everything after the first "=", so it may contain that sign.
        for (const QString &pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
            pairs.append({pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1)});
        }
        const QJsonObject body = platform.get(path, pairs);
        // Without this check a failed request would pass the rows that expect zero entries.
        QVERIFY(!body.contains("failed"));
        // Walks down one key at a time. A missing key gives an undefined value, which reads as an
        // empty object or array, so a wrong path shows up as size 0.
        QJsonValue list = body;
        for (const QString &key : listKey.split(QLatin1Char('.'))) {
            list = list.toObject().value(key);
        }
        QCOMPARE(list.toArray().size(), shown);
        // For an empty list, at(0) is undefined and its id reads as an empty string, which is what
        // the rows with no entries expect.
        QCOMPARE(list.toArray().at(0).toObject().value("id").toString(), firstId);
    }

    void directRoomsShowTheirPeersNames_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("small demo") << 0;
        QTest::newRow("generated") << 40;
    }
    void directRoomsShowTheirPeersNames()
    {
        QFETCH(int, count);
        DemoPlatform platform;
        QVERIFY(platform.start(count));
        // Both room types hold a conversation with one peer, so both need a person's name as
        // title.
        QStringList titles = roomTitles(platform, "direct") + roomTitles(platform, "dm");
        // Half of the generated count are such rooms, so 40 gives 20. The small demo has two.
        QCOMPARE(titles.size(), count > 0 ? count / 2 : 2);
        for (const QString &title : std::as_const(titles)) {
            QVERIFY2(title != QLatin1String("Mensaje directo") && !title.isEmpty(), qPrintable(title));
        }
    }

    void activityChangesTheDataAndSaysSo()
    {
        DemoPlatform platform;
        QVERIFY(platform.start(60));
        QWebSocket socket;
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setCaCertificates(platform.standIn.caCertificates());
        socket.setSslConfiguration(ssl);
        socket.open(QUrl("wss://" + platform.standIn.webHost() + "/ws"));
        // Watching after open() is early enough, because the connection is made from the event
        // loop that wait() runs.
        QSignalSpy connected(&socket, &QWebSocket::connected);
        QVERIFY(connected.wait());
        // The client can see the connection before the server has registered it. Waiting for the
        // server's count keeps the first step's messages from being sent to nobody.
        QTRY_COMPARE(platform.standIn.webSocketCount(), 1);
        QStringList types;
        connect(&socket, &QWebSocket::textMessageReceived, this, [&types](const QString &text) {
            types.append(QJsonDocument::fromJson(text.toUtf8()).object().value("type").toString());
        });

        // Sizes before the first step, so that the checks below measure growth and don't depend on
        // the generated amounts.
        const int before
            = platform.get("/contact-center/conversations/conv-s-2/messages").value("data").toArray().size();
        const int queued = platform.get("/contact-center/queue").value("data").toArray().size();
        platform.scale->activityStep(); // conv-s-1
        platform.scale->activityStep(); // conv-s-2
        // Two steps send three messages each. They arrive while the event loop runs, hence the
        // retrying comparison.
        QTRY_COMPARE(types.size(), 6);
        QCOMPARE(types.mid(0, 3), (QStringList {"whatsapp.message", "presence.changed", "queue.updated"}));
        QCOMPARE(types.at(3), QStringLiteral("widget.message.new"));

        const QJsonArray messages
            = platform.get("/contact-center/conversations/conv-s-2/messages").value("data").toArray();
        QCOMPARE(messages.size(), before + 1);
        QCOMPARE(messages.last().toObject().value("sender_type").toString(), QStringLiteral("customer"));
        // Each of the two steps put one more entry in the queue.
        QCOMPARE(platform.get("/contact-center/queue").value("data").toArray().size(), queued + 2);
        const QJsonArray active = platform.get("/contact-center/conversations/me/active").value("data").toArray();
        // Timestamps of this form sort as text in time order, so comparing strings is enough.
        // Index 1 is conv-s-2, which the second step wrote to.
        QVERIFY(active.at(1).toObject().value("last_message_at").toString() > QStringLiteral("2026-12-14T12:00:00Z"));

        // A long demo keeps its queue and its added messages bounded: conv-s-1 (3 messages of its own) has been
        // written to 53 times by the end.
        socket.close();
        // Steps 0 and 1 ran above, so the count goes on from 2 and ends at 2601 steps in all.
        for (int i = 2; i <= 2600; ++i) {
            platform.scale->activityStep();
        }
        QCOMPARE(platform.get("/contact-center/queue").value("data").toArray().size(), 7); // full, then one taken
        QCOMPARE(
            platform.get("/contact-center/conversations/conv-s-1/messages").value("data").toArray().size(), 3 + 50);
    }
};

// The test class is declared in a .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestDemoScale)
#include "tst_demo_scale.moc"
