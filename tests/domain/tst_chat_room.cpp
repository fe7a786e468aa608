/*
 * Checks how chat rooms and chat users are read from JSON and which name a room shows. Reading is
 * lenient with identifiers, which may be numbers or sit under another key, but strict with counts,
 * where a wrong type raises JsonFormatError. The table slots pair each input with its expected
 * result, and no state is shared between them.
 */
#include <QTest>

#include "domain/entities/chat_room.h"
#include "domain/entities/json_read.h"
#include "support/json_fixture.h"

using namespace tervanis;
using namespace tervanis::test;

class TestChatRoom : public QObject
{
    Q_OBJECT
private slots:
    void roomReading()
    {
        // room_id takes precedence over id, which serves only as a fallback, as the last check of
        // this slot shows.
        const auto room = ChatRoom::fromJson(jsonObject(
            R"({"room_id": "r1", "id": "9", "members_count": 3, "unread_count": null, "last_message_at": "2024"})"));
        QCOMPARE(room.id, QStringLiteral("r1"));
        // The JSON has no type, so the room is taken for a group.
        QCOMPARE(room.type, QStringLiteral("group"));
        QCOMPARE(room.membersCount, 3);
        // Null is treated like a missing count and gives 0; it is not a format error.
        QCOMPARE(room.unreadCount, 0);
        QCOMPARE(room.lastMessageAt, QStringLiteral("2024"));
        QCOMPARE(ChatRoom::fromJson(jsonObject(R"({"id": 9})")).id, QStringLiteral("9"));
    }

    void strictCountsFail_data()
    {
        QTest::addColumn<QByteArray>("json");
        // Counts are not converted or rounded: 3.5, "3", true and a list are all refused, so bad
        // data surfaces as an exception instead of a wrong number.
        QTest::newRow("real members") << QByteArray(R"({"members_count": 3.5})");
        QTest::newRow("text members") << QByteArray(R"({"members_count": "3"})");
        QTest::newRow("bool unread") << QByteArray(R"({"unread_count": true})");
        QTest::newRow("list unread") << QByteArray(R"({"unread_count": [1]})");
        // 1e30 is a whole number, but far above the 64-bit limit of about 9.2e18, so it must be
        // refused before a conversion could overflow.
        QTest::newRow("beyond 64 bits") << QByteArray(R"({"unread_count": 1e30})");
    }
    void strictCountsFail()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(json::JsonFormatError, ChatRoom::fromJson(jsonObject(json)));
    }

    void displayName_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("shown");
        // Both "dm" and "direct" mark a direct conversation; other untitled rooms get the general
        // placeholder.
        QTest::newRow("untitled dm") << ""
                                     << "dm"
                                     << "Mensaje directo";
        QTest::newRow("untitled direct") << ""
                                         << "direct"
                                         << "Mensaje directo";
        QTest::newRow("untitled channel") << ""
                                          << "channel"
                                          << "Sala sin nombre";
        QTest::newRow("titled direct") << "Ana"
                                       << "direct"
                                       << "Ana";
    }
    void displayName()
    {
        QFETCH(QString, title);
        QFETCH(QString, type);
        QFETCH(QString, shown);
        // The outer parentheses keep the comma between the initializers from splitting the macro's
        // arguments.
        QCOMPARE((ChatRoom {.title = title, .type = type}.displayName()), shown);
    }

    void userName_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("role");
        QTest::newRow("full name trimmed") << QByteArray(R"({"full_name": "  Ana Ruiz "})") << "Ana Ruiz"
                                           << "";
        // With one part missing, no joining blank may be left in front of "Ruiz". The role falls
        // back to role_code when role_name is absent.
        QTest::newRow("only last name") << QByteArray(R"({"last_name": "Ruiz", "role_code": "agent"})") << "Ruiz"
                                        << "agent";
        QTest::newRow("parts joined") << QByteArray(R"({"first_name": "Ana", "last_name": "Ruiz"})") << "Ana Ruiz"
                                      << "";
        QTest::newRow("role name wins") << QByteArray(R"({"role_name": "Supervisor", "role_code": "sup"})") << ""
                                        << "Supervisor";
    }
    void userName()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, name);
        QFETCH(QString, role);
        const auto user = ChatUser::fromJson(jsonObject(json));
        QCOMPARE(user.name, name);
        QCOMPARE(user.role, role);
    }
};

QTEST_GUILESS_MAIN(TestChatRoom)
#include "tst_chat_room.moc"
