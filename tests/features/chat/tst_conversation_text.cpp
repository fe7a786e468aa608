/*
 * Feeds plain values to the chat text functions, the inbox filter and the typing dots, and
 * compares what comes back, with no server or open window. Small helpers build conversations and
 * messages with just the fields a rule reads, and idsOf() cuts a filtered list down to ids that
 * compare and print easily. Slots with a _data twin run once per row. Locale and theme are shared
 * by the whole process, so a slot that changes them relies on cleanup() to put Spanish and the
 * light theme back before the next one reads them.
 */
#include <QTest>

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "domain/entities/wrapup_disposition.h"
#include "features/chat/channel_keys.h"
#include "features/chat/conversation_composer.h"
#include "features/chat/conversation_text.h"

using namespace tervanis;

namespace {

// The identifier is optional because the rules fall back to it just when the name is empty or
// "unknown". Fields not set here keep the entity's defaults.
AgentConversation conv(const QString &id, const QString &channel, const QString &status, const QString &name,
    const QString &identifier = QString())
{
    AgentConversation c;
    c.id = id;
    c.channel = channel;
    c.status = status;
    c.customerName = name;
    c.customerIdentifier = identifier;
    return c;
}

QStringList idsOf(const QList<AgentConversation> &list)
{
    QStringList ids;
    for (const AgentConversation &c : list) {
        ids << c.id;
    }
    return ids;
}

// The time is ready-made text, not a moment, so the transcript lines start with "[10:05]" whatever
// the time zone of the machine.
ConvMessage message(const QString &content, const QString &senderType, const QString &sender, bool internal,
    const QString &type = QStringLiteral("text"))
{
    ConvMessage m;
    m.content = content;
    m.senderType = senderType;
    m.senderName = sender;
    m.isInternal = internal;
    m.type = type;
    m.time = QStringLiteral("10:05");
    return m;
}

} // namespace

// The pure rules of the inbox and the open conversation: channel keys, the four-step filter, MIME types, phone
// lists, priority, close reasons and the transcript.
class TestConversationText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each data row too, and also after a failed one. channelKeys() ends in English
    // and, for keys without a colour, in the dark theme.
    void cleanup()
    {
        AppLocalizations::setLocale(QLocale(QStringLiteral("es")));
        AppTheme::apply(AppBrightness::light);
    }

    void channelKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("spanish");
        QTest::addColumn<QString>("english");
        QTest::addColumn<quint32>("colour"); // 0: the muted text colour
        // The two spellings of the web chat key must agree in both names and in colour, so this
        // row and the next expect the same values.
        QTest::newRow("web_chat folds into webchat") << "web_chat" << "Chat web" << "Web chat" << 0xFF14B8A6u;
        QTest::newRow("webchat") << "webchat" << "Chat web" << "Web chat" << 0xFF14B8A6u;
        QTest::newRow("voice") << "voice" << "Voz" << "Voice" << 0xFF3B82F6u;
        QTest::newRow("internal chat") << "chat" << "Chat interno" << "Internal chat" << 0xFF10B981u;
        // No translated name exists for this key, so the key itself is shown in both languages,
        // although it does have a colour.
        QTest::newRow("messenger keeps its key, facebook colour") << "messenger" << "messenger" << "messenger"
                                                                  << 0xFF1877F2u;
        // Keys are compared exactly: "WhatsApp" is not "whatsapp", so it is treated as unknown and
        // gets its own text back and the muted colour.
        QTest::newRow("case matters") << "WhatsApp" << "WhatsApp" << "WhatsApp" << 0u;
        QTest::newRow("empty key") << "" << "" << "" << 0u;
    }
    void channelKeys()
    {
        QFETCH(QString, key);
        QFETCH(QString, spanish);
        QFETCH(QString, english);
        QFETCH(quint32, colour);
        AppLocalizations::setLocale(QLocale(QStringLiteral("es")));
        QCOMPARE(channelLabel(AppLocalizations::current(), key), spanish);
        AppLocalizations::setLocale(QLocale(QStringLiteral("en")));
        QCOMPARE(channelLabel(AppLocalizations::current(), key), english);
        if (colour != 0) {
            // fromRgba() reads the number as alpha, red, green, blue, so the leading FF means
            // fully opaque.
            QCOMPARE(channelColor(key), QColor::fromRgba(colour));
        } else {
            // The muted colour belongs to the theme, so an unknown key is checked in light and in
            // dark. It must also share its icon with any other unknown key.
            AppTheme::apply(AppBrightness::light);
            QCOMPARE(channelColor(key), QColor::fromRgba(0xFF5B6472));
            AppTheme::apply(AppBrightness::dark);
            QCOMPARE(channelColor(key), QColor::fromRgba(0xFFA2ADBB));
            QCOMPARE(channelIcon(key), channelIcon(QStringLiteral("something else")));
        }
    }

    // The letters stand for the five conversations built in filterChain(). The columns follow the
    // steps: allowed channels, channel, status tab, search.
    void filterChain_data()
    {
        QTest::addColumn<QStringList>("allowed");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        const QStringList all {"a", "b", "c", "d", "e"};
        QTest::newRow("nothing narrows") << QStringList() << "" << "all" << "" << all;
        // An empty allowed list, as in the row above, sets no limit. Here "webchat" lets in c and
        // also b, which is stored as "web_chat".
        QTest::newRow("allowed channels, web_chat as webchat")
            << QStringList {"webchat", "sms"} << "" << "all" << "" << QStringList {"b", "c", "d"};
        QTest::newRow("rail channel") << QStringList() << "whatsapp" << "all" << "" << QStringList {"a", "e"};
        // "mine" leaves out c, which is waiting, but keeps d although it is closed.
        QTest::newRow("mine keeps closed ones") << QStringList() << "" << "mine" << ""
                                                << QStringList {"a", "b", "d", "e"};
        QTest::newRow("waiting") << QStringList() << "" << "waiting" << "" << QStringList {"c"};
        // Trimmed and with case ignored, "  LUC " is found in "Lucía Pérez". The next row shows
        // the limit: "lucia" does not match "Lucía", since the accent counts.
        QTest::newRow("search trimmed and case-folded") << QStringList() << "" << "all" << "  LUC "
                                                        << QStringList {"b"};
        QTest::newRow("accent not folded") << QStringList() << "" << "all" << "lucia" << QStringList();
        // The name of a is the literal word "unknown", so the search has to look at the identifier
        // +5215512345678 to find it.
        QTest::newRow("unknown name found by identifier") << QStringList() << "" << "all" << "+52155"
                                                          << QStringList {"a"};
        // Channel and allowed list leave a and e, "mine" keeps both since they are active, and
        // "ana" then matches "Ana Gómez" alone.
        QTest::newRow("all four steps") << QStringList {"whatsapp"} << "whatsapp" << "mine" << "ana"
                                        << QStringList {"e"};
    }
    void filterChain()
    {
        QFETCH(QStringList, allowed);
        QFETCH(QString, channel);
        QFETCH(QString, status);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        const QList<AgentConversation> inbox {conv("a", "whatsapp", "active", "unknown", "+5215512345678"),
            conv("b", "web_chat", "open", "Lucía Pérez"), conv("c", "webchat", "waiting", "Pedro"),
            conv("d", "sms", "closed", "Marta"), conv("e", "whatsapp", "active", "Ana Gómez")};
        InboxFilter filter;
        filter.allowedChannels = QSet<QString>(allowed.cbegin(), allowed.cend());
        filter.channel = channel;
        filter.status = status;
        filter.search = search;
        // Lists are compared in order, so the filter must keep the inbox's own order as well as
        // the right members.
        QCOMPARE(idsOf(filter.apply(inbox)), expected);
    }

    void mimeTypes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        // The extension is compared without regard to case. Names with no known ending, such as
        // "datos.tar.gz" or "LEEME", get the general binary type.
        QTest::newRow("capital JPG") << "FOTO.JPG" << "image/jpeg";
        QTest::newRow("png") << "a.png" << "image/png";
        QTest::newRow("webp") << "a.webp" << "image/webp";
        QTest::newRow("pdf") << "contrato.pdf" << "application/pdf";
        QTest::newRow("tar.gz") << "datos.tar.gz" << "application/octet-stream";
        QTest::newRow("no dot") << "LEEME" << "application/octet-stream";
    }
    void mimeTypes()
    {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QCOMPARE(attachmentMimeType(name), mime);
    }

    void phones()
    {
        // Everything but the digits goes: the plus sign, the spaces and the hyphen.
        QCOMPARE(cleanPhone(QStringLiteral("+52 155-1234 5678")), QStringLiteral("5215512345678"));
        // Blanks split as well as commas, semicolons and line breaks, so "+52 1551234567" becomes
        // "52", too short to keep, and "1551234567". The repeated number is taken once; "1234567",
        // with seven digits, and "abc" are dropped.
        QCOMPARE(participantPhones(QStringLiteral("+52 1551234567;5215599887766,\n5215599887766, 1234567 abc")),
            (QStringList {"1551234567", "5215599887766"}));
        QVERIFY(participantPhones(QStringLiteral("123, 4567")).isEmpty());
    }

    // Text that is no number, the empty string included, gives level 3. A number is taken as it
    // is, so 7 is not pulled back into a range.
    void priority_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("level");
        QTest::newRow("two") << "2" << 2;
        QTest::newRow("blanks around") << " 4 " << 4;
        QTest::newRow("empty") << "" << 3;
        QTest::newRow("not a number") << "alta" << 3;
        QTest::newRow("out of range kept") << "7" << 7;
    }
    void priority()
    {
        QFETCH(QString, text);
        QFETCH(int, level);
        QCOMPARE(priorityLevel(text), level);
    }

    // Icons are compared with those of the fallback list, so the test does not name any. Positions
    // matter here: index 3 is "callback_requested".
    void dispositionIcons()
    {
        const QList<DispositionChoice> fallback = fallbackDispositions(AppLocalizations::current());
        QCOMPARE(fallback.size(), 6);
        QCOMPARE(fallback.at(3).code, QStringLiteral("callback_requested"));
        QCOMPARE(dispositionIcon(QStringLiteral("callback_requested"), QString()), fallback.at(3).icon);
        // This code is not asked for by an exact name from the list, yet it gets the icon of the
        // third fallback choice.
        QCOMPARE(dispositionIcon(QStringLiteral("cliente_abandono"), QString()), fallback.at(2).icon);
        // The second argument decides here: "failed" and "negative" give the same icon for
        // different codes. The check after it makes sure that icon is not simply the one unknown
        // values get.
        QCOMPARE(dispositionIcon(QStringLiteral("venta_perdida"), QStringLiteral("failed")),
            dispositionIcon(QStringLiteral("x"), QStringLiteral("negative")));
        QVERIFY(dispositionIcon(QStringLiteral("x"), QStringLiteral("failed"))
            != dispositionIcon(QStringLiteral("x"), QStringLiteral("other")));
        const QList<DispositionChoice> loaded
            = loadedDispositions({wrapup::Disposition {QStringLiteral("resolved_ok"), QStringLiteral("Ok"), {}}});
        QCOMPARE(loaded.first().icon, fallback.first().icon);
    }

    void transcript()
    {
        // The customer has no name, so the identifier stands in for it in the title and in the
        // customer line.
        AgentConversation c = conv("c1", "web_chat", "active", "", "lucia@example.test");
        const QList<ConvMessage> messages {message("Hola", "customer", "", false),
            message("revisar", "agent", "", true), message("", "customer", "Lucía", false, "image"),
            message("línea 1\nlínea 2", "bot", "", false)};
        // Single digits and 42 milliseconds show that each part is padded: 09:05:03.042.
        const QDateTime at(QDate(2026, 3, 7), QTime(9, 5, 3, 42));
        const QStringList lines = transcriptText(AppLocalizations::current(), c, messages, at, false).split('\n');
        QCOMPARE(lines.at(0), QStringLiteral("Conversación con lucia@example.test (Chat web)"));
        QCOMPARE(lines.at(1), QStringLiteral("Cliente: lucia@example.test"));
        QCOMPARE(lines.at(2), QStringLiteral("Exportado: 2026-03-07 09:05:03.042"));
        QCOMPARE(lines.at(3), QString(40, QChar(0x2500)));
        // A message without a sender name is signed with the role: "Cliente" for the customer,
        // "Agente" for the agent and also for the bot. A name, as in "Lucía", is preferred.
        QCOMPARE(lines.at(4), QStringLiteral("[10:05] Cliente: Hola"));
        QCOMPARE(lines.at(5), QStringLiteral("[10:05] Agente [nota interna]: revisar"));
        QCOMPARE(lines.at(6), QStringLiteral("[10:05] Lucía: 📎 Image"));
        QCOMPARE(lines.at(7), QStringLiteral("[10:05] Agente: línea 1"));
        QCOMPARE(lines.at(8), QStringLiteral("línea 2"));
        // The platform gave only its newest messages: the header says how many are in the file.
        const QString partial = transcriptText(AppLocalizations::current(), c, messages, at, true);
        // With the last argument true the fourth line holds the notice instead of the rule; its 4
        // is the number of messages passed in.
        QVERIFY(partial.split('\n').at(3).contains(QStringLiteral("últimos 4 mensajes")));
        // With no messages the header alone remains, and it has four line breaks.
        QCOMPARE(transcriptText(AppLocalizations::current(), c, {}, at, false).count('\n'), 4);
    }

    void transcriptNames()
    {
        // The hyphen stays, while "í", the blank and "ó" each become an underscore.
        QCOMPARE(transcriptFileName(QStringLiteral("Ana-María López")), QStringLiteral("chat-Ana-Mar_a_L_pez.txt"));
        // An empty name is replaced by "chat", so the file name does not end in a bare hyphen.
        QCOMPARE(transcriptFileName(QString()), QStringLiteral("chat-chat.txt"));
        // A run of unwanted characters becomes a single underscore: "../../" turns into "_", so no
        // path separator is left in the name.
        QCOMPARE(transcriptFileName(QStringLiteral("../../etc")), QStringLiteral("chat-_etc.txt"));
    }

    void statusBadges()
    {
        const AppLocalizations &l10n = AppLocalizations::current();
        QCOMPARE(statusLook(l10n, QStringLiteral("waiting")).label, QStringLiteral("En espera"));
        QCOMPARE(statusLook(l10n, QStringLiteral("active")).label, QStringLiteral("Abierta"));
        // A status with no label of its own is shown as its raw key and borrows the background of
        // "closed".
        QCOMPARE(statusLook(l10n, QStringLiteral("pending")).label, QStringLiteral("pending"));
        QCOMPARE(statusLook(l10n, QStringLiteral("pending")).background,
            statusLook(l10n, QStringLiteral("closed")).background);
    }

    void typingDots()
    {
        QCOMPARE(TypingBar::dotOpacity(0, 0.0), 0.3);
        QCOMPARE(TypingBar::dotOpacity(0, 0.5), 1.0);
        // Dot 1 runs a fifth of the period ahead of dot 0.
        QCOMPARE(TypingBar::dotOpacity(1, 0.1), TypingBar::dotOpacity(0, 0.3));
        // Dot 2 is two fifths ahead: 0.9 + 0.4 is 1.3, which wraps round to 0.3. QCOMPARE allows
        // for rounding in doubles, which such sums need.
        QCOMPARE(TypingBar::dotOpacity(2, 0.9), TypingBar::dotOpacity(0, 0.3));
    }
};

QTEST_MAIN(TestConversationText)
#include "tst_conversation_text.moc"
