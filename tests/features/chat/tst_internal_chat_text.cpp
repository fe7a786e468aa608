// Titles of rooms, the kind of an attachment and the exported text of a room.

#include "core/i18n/app_localizations.h"
#include "core/theme/app_icons.h"
#include "features/chat/chat_icons.h"
#include "features/chat/internal_chat_text.h"

#include <QTest>

using namespace tervanis;

namespace {

// The id is the same for every room, so these cases can differ only in type, title and peer. Title
// and peer default to empty, which is how a row says that the room has none.
ChatRoom room(const QString &type, const QString &title = {}, const QString &peer = {})
{
    ChatRoom r;
    r.id = QStringLiteral("r");
    r.type = type;
    r.title = title;
    r.peerId = peer;
    return r;
}

// Content comes before time and both are strings, so swapped arguments would still compile. An
// empty senderName leaves the exported line to use a label chosen from senderType.
ConvMessage message(const QString &senderType, const QString &content, const QString &time,
    const QString &type = QStringLiteral("text"), const QString &senderName = {})
{
    ConvMessage m;
    m.senderType = senderType;
    m.content = content;
    m.time = time;
    m.type = type;
    m.senderName = senderName;
    return m;
}

} // namespace

class TestInternalChatText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows walk down the order of preference for direct and dm rooms: loaded peer name, own
    // title, directory name, directory e-mail, then a fixed text. Column names must match the
    // QFETCH calls in titles(), and each row must stream its values in column order.
    void titles_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QString>("peerName");
        QTest::addColumn<bool>("withDirectory");
        QTest::addColumn<QString>("expected");
        QTest::newRow("own title") << "group" << "Soporte" << "" << "" << true << "Soporte";
        // All three sources are filled here, since u5 is also in the directory, so the expected
        // text shows that the loaded peer name beats both others.
        QTest::newRow("loaded peer name before the room's title")
            << "direct" << "Antiguo" << "u5" << "Ana Ruiz" << true << "Ana Ruiz";
        QTest::newRow("title before the directory") << "dm" << "Sala DM" << "u5" << "" << true << "Sala DM";
        QTest::newRow("directory name") << "direct" << "" << "u5" << "" << true << "Bruno";
        QTest::newRow("directory e-mail when nameless") << "dm" << "" << "u6" << "" << true << "u6@demo.mx";
        // The same peer u5 resolves to a name two rows up; only the absent directory makes this
        // one fall back to the fixed text.
        QTest::newRow("direct room before the directory loads")
            << "direct" << "" << "u5" << "" << false << "Mensaje directo";
        QTest::newRow("dm with an unknown peer") << "dm" << "" << "u9" << "" << true << "Mensaje directo";
        QTest::newRow("group without title") << "group" << "" << "" << "" << true << "Sala sin nombre";
        // A peer name, a peer id and a matching directory entry are all present, yet a group uses
        // none of them and gets its own fallback text.
        QTest::newRow("peer name ignored for a group") << "group" << "" << "u5" << "Ana" << true << "Sala sin nombre";
    }
    void titles()
    {
        QFETCH(QString, type);
        QFETCH(QString, title);
        QFETCH(QString, peer);
        QFETCH(QString, peerName);
        QFETCH(bool, withDirectory);
        QFETCH(QString, expected);
        // The optional keeps "not loaded yet" apart from "loaded without this peer" (u9). Both
        // cases end in the same fallback, but they reach roomTitle() as different inputs.
        std::optional<QHash<QString, ChatUser>> directory;
        if (withDirectory) {
            // ChatUser is filled by position, so reordering its fields would change what these
            // entries mean. u6 has an empty name on purpose, to reach the e-mail step.
            directory = QHash<QString, ChatUser> {{"u5", ChatUser {"u5", "Bruno", "b@demo.mx", ""}},
                {"u6", ChatUser {"u6", "", "u6@demo.mx", ""}}};
        }
        QCOMPARE(roomTitle(room(type, title, peer), peerName, directory), expected);
    }

    // Icons travel as int, a type Qt Test can already store and print, so no metatype has to be
    // registered. An unknown type such as "broadcast" gets the same icon as "dm".
    void icons_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("icon");
        QTest::newRow("direct") << "direct" << int(AppIcons::person);
        QTest::newRow("dm") << "dm" << int(AppIcons::forum);
        QTest::newRow("group") << "group" << int(AppIcons::group);
        QTest::newRow("support") << "support" << int(AppIcons::supportAgent);
        QTest::newRow("web visitor") << "web_visitor" << int(AppIcons::globe);
        QTest::newRow("other") << "broadcast" << int(AppIcons::forum);
    }
    void icons()
    {
        QFETCH(QString, type);
        QFETCH(int, icon);
        QCOMPARE(int(roomIcon(type)), icon);
    }

    // Only the part after the last dot counts, in either letter case: "a.b.webp" is judged by
    // "webp" and "backup.tar.gz" by "gz". Without a dot the whole name is judged, so "png" is an
    // image while "README" is a file.
    void attachmentTypes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::newRow("capital JPG") << "FOTO.JPG" << "image";
        QTest::newRow("webp") << "a.b.webp" << "image";
        QTest::newRow("tar.gz") << "backup.tar.gz" << "file";
        QTest::newRow("no dot") << "README" << "file";
        QTest::newRow("only png") << "png" << "image";
        QTest::newRow("bmp is not previewed") << "scan.bmp" << "file";
    }
    void attachmentTypes()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QCOMPARE(attachmentType(name), type);
    }

    // ASCII letters, digits, "_" and "-" stay, and each run of other characters becomes one "_".
    // In "a · b!!c" the three characters " · " give one mark and "!!" another, hence a_b_c. An
    // empty title is replaced by "chat".
    void exportFileNames_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("space") << "Equipo ventas" << "chat-Equipo_ventas.txt";
        QTest::newRow("accented letter") << "Atención" << "chat-Atenci_n.txt";
        QTest::newRow("run of others is one mark") << "a · b!!c" << "chat-a_b_c.txt";
        QTest::newRow("empty title") << "" << "chat-chat.txt";
        // The leading "../" is one run of three characters and the later "/" a run of one, so the
        // result is _x_y with no separator left in it.
        QTest::newRow("path characters") << "../x/y" << "chat-_x_y.txt";
        QTest::newRow("kept characters") << "Sala_2-B" << "chat-Sala_2-B.txt";
    }
    void exportFileNames()
    {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        QCOMPARE(internalChatExportFileName(title), expected);
    }

    void exportTextInBothLanguages_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        // Forty line-drawing characters separate the header from the messages, and they are the
        // same in both languages.
        const QString rule = QString(40, QChar(0x2500));
        // Labels follow the sender: agent and system give "Yo", a customer without a name gives
        // "Usuario", and a given name such as "Bot" replaces the label. The empty file message
        // shows "📎 File", with that word unchanged in Spanish.
        QTest::newRow("es") << "es"
                            << QStringLiteral("Chat interno: Soporte\nExportado: 2025-03-07 09:05:33.042\n") + rule
                + QStringLiteral("\n[09:00] Yo: hola\n[09:01] Usuario: ¿listos?\n[09:02] Yo: 📎 File\n"
                                 "[09:03] Bot: ok\n");
        QTest::newRow("en") << "en"
                            << QStringLiteral("Internal chat: Soporte\nExported: 2025-03-07 09:05:33.042\n") + rule
                + QStringLiteral("\n[09:00] Me: hola\n[09:01] User: ¿listos?\n[09:02] Me: 📎 File\n"
                                 "[09:03] Bot: ok\n");
    }
    void exportTextInBothLanguages()
    {
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        // The locale must be set before AppLocalizations::current() is read below, because the
        // expected labels depend on it.
        AppLocalizations::setLocale(QLocale(locale));
        const QList<ConvMessage> messages {message("agent", "hola", "09:00"), message("customer", "¿listos?", "09:01"),
            message("system", "", "09:02", "file"), message("customer", "ok", "09:03", "text", "Bot")};
        // A fixed moment keeps the header reproducible; its 42 milliseconds also show the padding
        // to three digits, 33.042.
        const QDateTime now(QDate(2025, 3, 7), QTime(9, 5, 33, 42));
        QCOMPARE(internalChatExportText(AppLocalizations::current(), "Soporte", messages, now), expected);
        // The locale is shared by the whole program, so Spanish is put back for whatever runs
        // next.
        AppLocalizations::setLocale(QLocale(QStringLiteral("es")));
    }

    // The message content wins when it holds more than spaces; otherwise the name is the last path
    // segment of the URL, cut before "?". The blank-content row shows that trimming happens before
    // the emptiness check.
    void downloadNames_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("content trimmed") << "  informe.pdf " << "/m/x.pdf" << "informe.pdf";
        QTest::newRow("last segment without query") << "" << "https://cdn.x/a/b/foto.png?sig=1&e=2" << "foto.png";
        QTest::newRow("blank content") << "   " << "/files/doc" << "doc";
    }
    void downloadNames()
    {
        QFETCH(QString, content);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        ConvMessage m = message("customer", content, "10:00", "file");
        // The message() helper has no URL parameter, so the field is filled in afterwards.
        m.mediaUrl = url;
        QCOMPARE(suggestedDownloadName(m), expected);
    }
};

// This main creates a QCoreApplication only, so a case added here cannot create widgets.
QTEST_GUILESS_MAIN(TestInternalChatText)
#include "tst_internal_chat_text.moc"
