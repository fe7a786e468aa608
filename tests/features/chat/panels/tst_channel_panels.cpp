// The channel-native panels against the stand-in: which conversation gets which panel, the WhatsApp session
// banner and card, the WhatsApp Cloud window (its banner at three hours, one hour and after the end, and the
// change at the very end), templates, a Telegram location, Meta sends, the open conversation showing the panel
// in place of its thread, polling that ends with the panel, and pictures in both themes.

#include "features/chat/chat_fixture.h"

#include "core/theme/app_theme.h"
#include "data/providers/conversation_providers.h"
#include "data/repositories/api_meta_repository.h"
#include "data/repositories/api_telegram_repository.h"
#include "data/repositories/api_wacloud_repository.h"
#include "data/repositories/api_whatsapp_channel_repository.h"
#include "features/chat/conversation_composer.h"
#include "features/chat/conversation_view.h"
#include "kit/async/fire_and_forget.h"
#include "shared/async_view.h"
#include "features/chat/panels/channel_chat_kit.h"
#include "features/chat/panels/channel_panel_router.h"
#include "features/chat/panels/meta_chat_panel.h"
#include "features/chat/panels/telegram_chat_panel.h"
#include "features/chat/panels/wacloud_chat_panel.h"
#include "features/chat/panels/whatsapp_chat_panel.h"
#include "support/platform_demo.h"
#include "support/widget_snapshot.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace tervanis;
using namespace tervanis::test;

namespace {

// Builds an active conversation whose id follows the channel, such as "conv-telegram". The default
// origin "o-1" is the part that shows up in the request paths, not the id. Tests for a closed
// conversation change the status on a copy.
AgentConversation channelConversation(const QString &channel, const QJsonObject &metadata, const QString &origin = "o-1")
{
    AgentConversation c;
    c.id = QStringLiteral("conv-") + channel;
    c.channel = channel;
    c.status = QStringLiteral("active");
    c.customerIdentifier = QStringLiteral("+5215512345678");
    c.customerName = QStringLiteral("Lucía");
    c.originId = origin;
    c.metadata = metadata;
    return c;
}

// Returns the first visible dialog of type T, or null. The visibility check matters both ways:
// tests wait for a dialog to appear and also for it to go, and a closed dialog can remain a
// top-level widget until it is deleted.
template<typename T>
T *openDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<T *>(widget); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// Puts a panel in a new window held by the fixture. Assigning f.host destroys the earlier window
// and the panel in it, so a pointer from a previous call must not be used afterwards.
// ChatFixture::show() does not fit here because it passes only the parent to the constructor, and
// a panel also needs its conversation.
template<typename Panel>
Panel *showChannelPanel(ChatFixture &f, const AgentConversation &conversation)
{
    f.host = std::make_unique<QWidget>();
    f.host->resize(560, 640);
    auto *panel = new Panel(conversation, f.host.get());
    panel->resize(560, 640);
    f.host->show();
    return panel;
}

// Gives an empty object when no such request was made, so a comparison with an expected body fails
// instead of reading past an empty list.
QJsonObject lastBody(ChatFixture &f, const QByteArray &method, const QString &path)
{
    const auto found = f.requests(method, path);
    return found.isEmpty() ? QJsonObject() : found.constLast().json().toObject();
}

// Writes a moment relative to now, in UTC and with milliseconds; a negative number lies in the
// past, so isoIn(-60) is a window that ended a minute ago.
QString isoIn(qint64 seconds)
{
    return QDateTime::currentDateTimeUtc().addSecs(seconds).toString(Qt::ISODateWithMs);
}

} // namespace

// Each test that shows a panel makes its own ChatFixture, and with it a new container and server.
// The demo answers are installed first and a test's own answers after them, since the later ones
// take precedence. An answer limited with times(1) gives way to the demo answer once it has been
// used.
class TestChannelPanels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Theme and locale belong to the whole application. They are set before each test because
        // pictures() switches to dark and a failed check may leave it early, and because some
        // tests here build no fixture that would set the locale.
        AppTheme::apply(AppBrightness::light);
        AppLocalizations::setLocale(QLocale(QStringLiteral("es")));
    }

    // Each row changes one condition of the choice. An origin id is always needed, whatsapp also
    // needs a session_id, the cloud names need an account_id, telegram needs both chat_id and
    // bot_id, and the Meta channels need nothing more.
    void router_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QJsonObject>("metadata");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<int>("kind");
        using K = ChannelPanelKind;
        const QJsonObject session {{"session_id", "s-1"}};
        const QJsonObject account {{"account_id", "acc-1"}};
        // The session is present here, so only the empty origin can be what rules the panel out.
        QTest::newRow("no origin id") << "whatsapp" << session << "" << int(K::none);
        QTest::newRow("whatsapp session") << "whatsapp" << session << "o" << int(K::whatsapp);
        QTest::newRow("whatsapp without session") << "whatsapp" << account << "o" << int(K::none);
        // The channel is matched exactly as written: with the same session and origin, "whatsapp"
        // gets a panel and "WhatsApp" does not.
        QTest::newRow("capitals are another key") << "WhatsApp" << session << "o" << int(K::none);
        QTest::newRow("whatsappcloud with account") << "whatsappcloud" << account << "o" << int(K::waCloud);
        QTest::newRow("wa_cloud without account") << "wa_cloud" << session << "o" << int(K::none);
        QTest::newRow("telegram without bot") << "telegram" << QJsonObject {{"chat_id", "9"}} << "o" << int(K::none);
        QTest::newRow("telegram chat and bot") << "telegram" << QJsonObject {{"chat_id", "9"}, {"bot_id", "b"}} << "o"
                                               << int(K::telegram);
        QTest::newRow("instagram") << "instagram" << QJsonObject {} << "o" << int(K::meta);
        QTest::newRow("messenger") << "messenger" << QJsonObject {} << "o" << int(K::meta);
        QTest::newRow("web chat") << "web_chat" << session << "o" << int(K::none);
    }
    void router()
    {
        QFETCH(QString, channel);
        QFETCH(QJsonObject, metadata);
        QFETCH(QString, origin);
        QFETCH(int, kind);
        // The choice depends on the conversation alone, so neither a fixture nor a window is
        // needed.
        QCOMPARE(int(channelPanelKindFor(channelConversation(channel, metadata, origin))), kind);
    }

    // Follows one WhatsApp conversation through its banner, captured data and sending, then shows
    // a closed one with unusable captured data.
    void whatsappBannerCardAndSend()
    {
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        f.standIn().on("POST", api("/whatsapp/messages/text")).json(QJsonObject {{"success", true}});
        const AgentConversation conversation = channelConversation("whatsapp",
            {{"session_id", "s-1"}, {"handoff_reason", "pide asesor"}, {"chat_jid", "521551@s.whatsapp.net"},
                {"bot_captured_data", QJsonObject {{"pedido", 123}, {"nombre", "Lucía"}}}});
        // A QJsonObject keeps its keys sorted, so the metadata alone would give "nombre" first.
        // The order has to travel in a field of its own.
        AgentConversation recorded = conversation;
        // The record wrote "pedido" before "nombre": the chips keep that order, not the sorted one.
        recorded.botCapturedOrder = {QStringLiteral("pedido"), QStringLiteral("nombre")};
        auto *panel = showChannelPanel<WhatsAppChatPanel>(f, recorded);
        QTRY_COMPARE(panel->thread()->page(), ChannelThread::Page::messages);
        QVERIFY(panel->handoffBanner()->isVisibleTo(panel));
        QCOMPARE(panel->handoffBanner()->textLabel()->text(), QStringLiteral("Handoff: pide asesor"));
        QCOMPARE(
            panel->capturedChips(), (QStringList {QStringLiteral("pedido: 123"), QStringLiteral("nombre: Lucía")}));
        // This panel offers no attachments, so it has no attach button at all, not a hidden one.
        QVERIFY(panel->attachButton() == nullptr);
        panel->field()->setPlainText(QStringLiteral("   "));
        // Stays empty until send() finishes, which tells "not done yet" apart from the answer
        // false.
        std::optional<bool> whitespace;
        // The lambda captures nothing and takes the task and the target as parameters. A coroutine
        // keeps its parameters in its own frame, whereas captures would vanish with the temporary
        // lambda at the first suspension.
        kit::fireAndForget([](QCoro::Task<bool> t, std::optional<bool> *out) -> QCoro::Task<> {
            *out = co_await std::move(t);
        }(panel->send(), &whitespace));
        QTRY_VERIFY(whitespace.has_value());
        QVERIFY(!*whitespace);
        panel->field()->setPlainText(QStringLiteral(" Ya lo reviso "));
        // Counted before the click, so the reload that follows a successful send can be told from
        // the loads before it.
        const int loads = int(f.requests("GET", api("/whatsapp/conversations/o-1/messages")).size());
        panel->composer()->sendButton()->click();
        // Exactly one request also confirms that the attempt with blanks sent nothing.
        QTRY_COMPARE(f.requests("POST", api("/whatsapp/messages/text")).size(), 1);
        // The phone comes from chat_jid in the metadata, not from the customer identifier
        // "+5215512345678", and the text arrives trimmed.
        QCOMPARE(lastBody(f, "POST", api("/whatsapp/messages/text")),
            (QJsonObject {{"session_id", "s-1"}, {"phone", "521551@s.whatsapp.net"}, {"text", "Ya lo reviso"},
                {"conversation_id", "o-1"}}));
        QTRY_VERIFY(panel->field()->toPlainText().isEmpty());
        QTRY_COMPARE(f.requests("GET", api("/whatsapp/conversations/o-1/messages")).size(), loads + 1);

        // Starts from the conversation without the recorded order. A text in place of the captured
        // data must hide the card and not break the panel.
        AgentConversation closed = conversation;
        closed.status = QStringLiteral("closed");
        closed.metadata.remove("bot_captured_data");
        closed.metadata.insert("bot_captured_data", "not a map");
        auto *readOnly = showChannelPanel<WhatsAppChatPanel>(f, closed);
        // A panel that opens on a closed conversation has no composer at all, while the handoff
        // banner still shows.
        QVERIFY(readOnly->composer() == nullptr);
        QVERIFY(!readOnly->capturedCard()->isVisibleTo(readOnly));
        QVERIFY(readOnly->handoffBanner()->isVisibleTo(readOnly));
    }

    // The tone follows the time left: info at three hours and just above two, warn at one hour,
    // danger once the end has passed. Only after the end are templates the sole way to write.
    void cloudWindowBanner_data()
    {
        QTest::addColumn<qint64>("secondsLeft");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("tone");
        QTest::addColumn<bool>("templateOnly");
        QTest::newRow("three hours left") << qint64(3 * 3600) << true << int(ChannelBannerTone::info) << false;
        // The five extra seconds cover the time the test itself takes. 2 * 3600 + 5 is 7205
        // seconds, so the panel still finds a little more than 7200 left when it works out the
        // tone.
        QTest::newRow("exactly two hours") << qint64(2 * 3600 + 5) << true << int(ChannelBannerTone::info) << false;
        QTest::newRow("one hour left") << qint64(3600) << true << int(ChannelBannerTone::warn) << false;
        QTest::newRow("one minute gone") << qint64(-60) << true << int(ChannelBannerTone::danger) << true;
    }
    void cloudWindowBanner()
    {
        QFETCH(qint64, secondsLeft);
        QFETCH(bool, shown);
        QFETCH(int, tone);
        QFETCH(bool, templateOnly);
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        // Computed once and used for both the metadata and the expected text, so the two cannot
        // fall in different minutes.
        const QString end = isoIn(secondsLeft);
        auto *panel = showChannelPanel<WaCloudChatPanel>(
            f, channelConversation("whatsapp_cloud", {{"account_id", "acc-1"}, {"window_expires_at", end}}));
        // Checked without waiting: the banner and the composer must be right as soon as the panel
        // is built, before any message has loaded.
        QCOMPARE(panel->windowBanner()->isVisibleTo(panel), shown);
        QCOMPARE(panel->windowBanner()->property("tone").toInt(), tone);
        // The end is stored in UTC but must be shown in the local time of the machine, so the
        // expected text is converted the same way.
        const QString expected = templateOnly
            ? QStringLiteral("Ventana de 24h cerrada — solo puedes enviar plantillas")
            : QStringLiteral("Ventana 24h: cierra ")
                + QDateTime::fromString(end, Qt::ISODateWithMs).toLocalTime().toString(QStringLiteral("HH:mm"));
        QCOMPARE(panel->windowBanner()->textLabel()->text(), expected);
        QCOMPARE(panel->composer()->showsReplacement(), templateOnly);
        // The thread still shows and polls after the window.
        QTRY_COMPARE(panel->thread()->page(), ChannelThread::Page::messages);
    }

    // Calls the banner function directly and passes the current time in, so the limits can be
    // checked to the millisecond without a clock.
    void cloudWithoutWindowAndLocalClock()
    {
        const AppLocalizations &l10n = AppLocalizations::current();
        // A text that is no date counts as no window: there is no banner, not a closed one.
        AgentConversation none = channelConversation("whatsapp_cloud", {{"account_id", "a"}, {"window_expires_at", "ayer"}});
        QVERIFY(!waCloudWindowBanner(l10n, none, QDateTime::currentDateTime()).shown);
        // Built in local time and written as UTC. The banner must turn it back, so "09:05" is
        // right in whatever time zone the test runs; the leading zero checks the format too.
        const QDateTime nineOhFive(QDate(2030, 5, 6), QTime(9, 5));
        AgentConversation morning = channelConversation("whatsapp_cloud",
            {{"account_id", "a"}, {"window_expires_at", nineOhFive.toUTC().toString(Qt::ISODate)}});
        // At the very end the window still counts as open and the tone is warn. One millisecond
        // later, in the check below, it is danger.
        const WaCloudWindowBanner atEnd = waCloudWindowBanner(l10n, morning, nineOhFive);
        QCOMPARE(atEnd.text, QStringLiteral("Ventana 24h: cierra 09:05"));
        QCOMPARE(atEnd.tone, int(ChannelBannerTone::warn));
        QCOMPARE(waCloudWindowBanner(l10n, morning, nineOhFive.addMSecs(1)).tone, int(ChannelBannerTone::danger));
    }

    void cloudBannerClosesWhenTheWindowDoes()
    {
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        // The milliseconds are needed for so short a window. Cut to whole seconds, an end at
        // 12:00:00.800 would read 12:00:00 and could already have passed when the panel opens at
        // 12:00:00.100.
        const QString end = QDateTime::currentDateTimeUtc().addMSecs(700).toString(Qt::ISODateWithMs);
        auto *panel = showChannelPanel<WaCloudChatPanel>(
            f, channelConversation("whatsapp_cloud", {{"account_id", "acc-1"}, {"window_expires_at", end}}));
        // The open state is checked first, so the change awaited below is known to happen while
        // the panel is on screen.
        QCOMPARE(panel->windowBanner()->property("tone").toInt(), int(ChannelBannerTone::warn));
        QVERIFY(!panel->composer()->showsReplacement());
        // Nothing else redraws the panel meanwhile: the change comes from the window's own end.
        QTRY_COMPARE(panel->windowBanner()->property("tone").toInt(), int(ChannelBannerTone::danger));
        // Not waited for: the composer must give way in the same step that turns the banner to
        // danger.
        QVERIFY(panel->composer()->showsReplacement());
    }

    // Sends a template after one failed attempt, then shows a picker that has nothing to offer.
    void cloudTemplates()
    {
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        // Fails only the first send. The second pick reaches the demo answer and succeeds.
        f.standIn().on("POST", api("/wa-cloud/messages/template")).status(500).json(QJsonObject {}).times(1);
        // The window ended ten seconds ago, so the composer is replaced and the button that opens
        // the templates is on screen.
        auto *panel = showChannelPanel<WaCloudChatPanel>(f, channelConversation("wa_cloud",
            {{"account_id", "acc-1"}, {"contact_phone", "5215500000000"}, {"window_expires_at", isoIn(-10)}}));
        panel->templateOnlyButton()->click();
        QTRY_VERIFY(panel->picker() != nullptr);
        WaCloudTemplatePicker *picker = panel->picker();
        QTRY_COMPARE(picker->list()->count(), 3);
        // Templates belong to an account, so the request must name the one from the conversation's
        // metadata.
        QCOMPARE(f.requests("GET", api("/wa-cloud/templates")).constLast().queryValue("account_id"), QStringLiteral("acc-1"));
        picker->pick(0);
        QTRY_COMPARE(snackText(f.host.get()), QStringLiteral("No se pudo enviar la plantilla"));
        // A failed send leaves the picker open, which lets the agent pick again without loading
        // the list anew.
        QVERIFY(picker->isVisible());
        picker->pick(0);
        // Either outcome counts as closed, because the dialog may already be deleted or only
        // hidden when this is read.
        QTRY_VERIFY(panel->picker() == nullptr || !panel->picker()->isVisible());
        // The recipient is contact_phone from the metadata, not the customer identifier. The name
        // and language are those of the first template in the list.
        QCOMPARE(lastBody(f, "POST", api("/wa-cloud/messages/template")),
            (QJsonObject {{"account_id", "acc-1"}, {"to", "5215500000000"}, {"template_name", "beta"}, {"language", "es"}}));

        // The only template offered is a rejected one. The picker must filter it out and show its
        // empty text, although the server's list is not empty.
        f.standIn().on("GET", api("/wa-cloud/templates")).json(QJsonObject {{"data", QJsonArray {
            QJsonObject {{"name", "x"}, {"language", "es"}, {"status", "REJECTED"}}}}});
        auto *other = showChannelPanel<WaCloudChatPanel>(f, channelConversation("wa_cloud", {{"account_id", "acc-2"}}));
        // Opens the picker directly, because this conversation has no window end that would put
        // the template button in place of the composer. The task is not awaited, so the test can
        // look at the picker while it is open.
        kit::fireAndForget(other->pickTemplate());
        QTRY_VERIFY(other->picker() != nullptr);
        QTRY_VERIFY(other->picker()->emptyLabel()->isVisible());
        QCOMPARE(other->picker()->emptyLabel()->text(), QStringLiteral("No hay plantillas aprobadas"));
        // Closes the picker before the fixture goes, so that no dialog is left waiting.
        other->picker()->reject();
    }

    // A cloud attachment uses the typed text as its caption and then empties the field, unlike the
    // Meta panel, which keeps the text.
    void cloudAttachmentTakesTheText()
    {
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        // The name ends in capitals, so choosing the image route must not depend on the case of
        // the extension. The file is closed before use so that all its bytes are on disk.
        QFile file(f.home->filePath(QStringLiteral("FOTO.JPG")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pngBytes());
        file.close();
        auto *panel = showChannelPanel<WaCloudChatPanel>(f, channelConversation("whatsapp_cloud", {{"account_id", "acc-1"}}));
        panel->field()->setPlainText(QStringLiteral(" mira esto "));
        // Set before the click: the fixture's file dialog copies this answer when the panel asks
        // for it.
        f.openAnswer = PickedFile {QStringLiteral("FOTO.JPG"), file.fileName()};
        panel->attachButton()->click();
        QTRY_COMPARE(f.requests("POST", api("/wa-cloud/messages/image")).size(), 1);
        // The caption is the typed text without its outer blanks: " mira esto " becomes "mira
        // esto".
        QCOMPARE(lastBody(f, "POST", api("/wa-cloud/messages/image")).value("caption").toString(), QStringLiteral("mira esto"));
        QTRY_VERIFY(panel->field()->toPlainText().isEmpty());
    }

    // Coordinates are trimmed and must be numbers, but their range is not checked: a latitude of
    // 200 is sent as it stands. Letters or an empty field send nothing.
    void telegramLocation_data()
    {
        QTest::addColumn<QString>("latitude");
        QTest::addColumn<QString>("longitude");
        QTest::addColumn<bool>("sent");
        QTest::newRow("numbers with blanks") << " 40.5 " << " -3.25" << true;
        QTest::newRow("no range check") << "200" << "0" << true;
        QTest::newRow("letters") << "norte" << "-3.25" << false;
        QTest::newRow("empty longitude") << "40.5" << "" << false;
    }
    void telegramLocation()
    {
        QFETCH(QString, latitude);
        QFETCH(QString, longitude);
        QFETCH(bool, sent);
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        auto *panel = showChannelPanel<TelegramChatPanel>(
            f, channelConversation("telegram", {{"chat_id", "777"}, {"bot_id", "bot-1"}, {"contact_username", "lucia"}}));
        // The caption shows the username from the metadata with an @ before it.
        QCOMPARE(panel->caption(), QStringLiteral("Telegram · @lucia"));
        QTRY_COMPARE(panel->thread()->page(), ChannelThread::Page::messages);
        // A draft that has nothing to do with the location. It must still be there at the end,
        // whether the location was sent or not.
        panel->field()->setPlainText(QStringLiteral("borrador"));
        panel->locationButton()->click();
        TelegramLocationDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog<TelegramLocationDialog>()) != nullptr);
        dialog->latitudeField()->setText(latitude);
        dialog->longitudeField()->setText(longitude);
        // Read before sending, so a later, higher number shows that the thread was loaded again.
        const int loads = int(f.requests("GET", api("/telegram/conversations/o-1/messages")).size());
        dialog->sendButton()->click();
        if (sent) {
            QTRY_COMPARE(f.requests("POST", api("/telegram/messages/location")).size(), 1);
            const QJsonObject body = lastBody(f, "POST", api("/telegram/messages/location"));
            // The metadata holds the chat id as the text "777", but the request must carry the
            // number 777.
            QCOMPARE(body.value("chat_id"), QJsonValue(777));
            QCOMPARE(body.value("latitude").toDouble(), latitude.trimmed().toDouble());
            QCOMPARE(body.value("longitude").toDouble(), longitude.trimmed().toDouble());
            QTRY_VERIFY(f.requests("GET", api("/telegram/conversations/o-1/messages")).size() > loads);
        } else {
            // Bad input closes the dialog just as good input does, with no request and no notice.
            QTRY_VERIFY(openDialog<TelegramLocationDialog>() == nullptr);
            // Lets the event loop run once, so that a request or notice already queued would show
            // up before the checks that expect none.
            QTest::qWait(0);
            QVERIFY(f.requests("POST", api("/telegram/messages/location")).isEmpty());
            QVERIFY(snackText(f.host.get()).isEmpty());
        }
        QCOMPARE(panel->field()->toPlainText(), QStringLiteral("borrador"));
    }

    // Meta requests go by the origin id, and sending a file leaves the typed text alone; only
    // sending the text itself clears the field.
    void metaSendsToTheOriginAndKeepsTheText()
    {
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        // The file is first uploaded to storage. This answer supplies the address the attachment
        // message needs.
        f.standIn().on("POST", api("/storage/upload")).json(QJsonObject {{"url", "https://cdn.test/a.pdf"}});
        QFile file(f.home->filePath(QStringLiteral("a.pdf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("pdf");
        file.close();
        auto *panel = showChannelPanel<MetaChatPanel>(f, channelConversation("instagram", {}, "ig-55"));
        QTRY_COMPARE(panel->thread()->page(), ChannelThread::Page::messages);
        // The path holds "ig-55", the origin, and not the conversation's own id "conv-instagram".
        QCOMPARE(f.requests("GET", api("/meta/conversations/ig-55/messages")).size(), 1);
        panel->field()->setPlainText(QStringLiteral("hola"));
        f.openAnswer = PickedFile {QStringLiteral("a.pdf"), file.fileName()};
        panel->attachButton()->click();
        QTRY_COMPARE(f.requests("POST", api("/meta/conversations/ig-55/messages/attachment")).size(), 1);
        // Waits until the attachment is finished. Only then does it mean anything that the field
        // still holds "hola", and the panel is free for the next send.
        QTRY_VERIFY(!panel->isSending());
        QCOMPARE(panel->field()->toPlainText(), QStringLiteral("hola"));
        panel->composer()->sendButton()->click();
        QTRY_COMPARE(f.requests("POST", api("/meta/conversations/ig-55/messages")).size(), 1);
        QTRY_VERIFY(panel->field()->toPlainText().isEmpty());
    }

    // One row for each kind of panel. The feed is written without its prefix, which api() adds, so
    // "/meta/conversations/o-1/messages" is looked up as
    // "/api/v1/meta/conversations/o-1/messages".
    void eachPanelPollsWhileShown_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QJsonObject>("metadata");
        QTest::addColumn<QString>("feed");
        QTest::newRow("whatsapp session") << "whatsapp" << QJsonObject {{"session_id", "s-1"}} << "/whatsapp/conversations/o-1/messages";
        QTest::newRow("whatsapp cloud") << "whatsapp_cloud" << QJsonObject {{"account_id", "a-1"}} << "/wa-cloud/conversations/o-1/messages";
        QTest::newRow("telegram") << "telegram" << QJsonObject {{"chat_id", "7"}, {"bot_id", "b"}} << "/telegram/conversations/o-1/messages";
        QTest::newRow("meta") << "messenger" << QJsonObject {} << "/meta/conversations/o-1/messages";
    }
    void eachPanelPollsWhileShown()
    {
        QFETCH(QString, channel);
        QFETCH(QJsonObject, metadata);
        QFETCH(QString, feed);
        // All four periods are shortened to 40 ms, so the same test body serves each row without
        // knowing which provider its panel uses.
        const std::chrono::milliseconds quick(40);
        ChatFixture f({whatsappChannelPollPeriodProvider.overrideWithValue(quick),
            waCloudPollPeriodProvider.overrideWithValue(quick), telegramPollPeriodProvider.overrideWithValue(quick),
            metaPollPeriodProvider.overrideWithValue(quick)});
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        f.host = std::make_unique<QWidget>();
        // The panel class is chosen from the conversation, as in the application. A QPointer turns
        // null by itself when the panel is deleted.
        QPointer<NativeChatPanel> panel = channelPanelFor(channelConversation(channel, metadata), f.host.get());
        QVERIFY(panel);
        f.host->show();
        // One request could be the first load and two a reload; three show that the panel keeps
        // polling.
        QTRY_VERIFY(f.requests("GET", api(feed)).size() >= 3);
        // Closing the panel ends its poller: the stream and its timer are gone from the container.
        const AgentConversation conversation = panel->conversation();
        // The conversation was copied just above because it is the key to the message providers,
        // and the panel cannot be asked for it any more.
        delete panel.data();
        // Asks for all four providers, since the three that this row did not use are absent
        // anyway. It waits because a provider may be dropped a little after its last listener has
        // gone.
        QTRY_VERIFY(!f.container->contains(telegramMessagesProvider(conversation))
            && !f.container->contains(metaMessagesProvider(conversation))
            && !f.container->contains(waCloudMessagesProvider(conversation))
            && !f.container->contains(whatsappChannelMessagesProvider(conversation)));
    }

    // The first load fails and shows the failure page. Retry then reaches the demo answer, because
    // the error is given only once.
    void threadFailureAndRetry()
    {
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        f.standIn().on("GET", api("/meta/conversations/:id/messages")).status(500).json(QJsonObject {}).times(1);
        auto *panel = showChannelPanel<MetaChatPanel>(f, channelConversation("facebook", {}, "fb-1"));
        QTRY_COMPARE(panel->thread()->page(), ChannelThread::Page::failure);
        panel->thread()->retryButton()->click();
        QTRY_COMPARE(panel->thread()->page(), ChannelThread::Page::messages);
        AgentConversation closed = panel->conversation();
        // Closing the conversation while its panel is open hides the composer but keeps the
        // widget, unlike a panel that starts closed and has none.
        closed.status = QStringLiteral("closed");
        panel->setConversation(closed);
        QTRY_VERIFY(!panel->composer()->isVisibleTo(panel));
    }

    // Goes through the whole conversation view: selecting the room brings up the Telegram panel,
    // and clearing the selection removes both the panel and its polling.
    void openConversationShowsThePanelAndPollingEndsWithIt()
    {
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        QJsonObject telegram {{"id", "conv-tg"}, {"channel", "telegram"}, {"status", "active"}, {"origin_id", "tg-1"},
            {"customer_identifier", "@lucia"}, {"customer_name", "Lucía"},
            {"metadata", QJsonObject {{"chat_id", "777"}, {"bot_id", "bot-1"}}}};
        // Answered before the view is built, so that its first load of active conversations
        // already finds conv-tg.
        f.standIn().on("GET", api("/contact-center/conversations/me/active")).json(QJsonObject {{"data", QJsonArray {telegram}}});
        auto *view = f.show<ConversationView>();
        // The selected room is given by the conversation id, while the messages are fetched by the
        // origin tg-1.
        f.container->set(selectedRoomProvider, std::optional<QString>(QStringLiteral("conv-tg")));
        QTRY_VERIFY(view->nativePanel() != nullptr);
        QVERIFY(qobject_cast<TelegramChatPanel *>(view->nativePanel()) != nullptr);
        // The view keeps its own thread and composer and only hides them behind the panel.
        QVERIFY(!view->threadView()->isVisibleTo(view));
        QVERIFY(!view->composer()->isVisibleTo(view));
        QTRY_COMPARE(view->nativePanel()->thread()->page(), ChannelThread::Page::messages);
        const AgentConversation conversation = view->nativePanel()->conversation();
        // Confirms that the poller is there to begin with; otherwise its absence at the end would
        // prove nothing.
        QVERIFY(f.container->contains(telegramMessagesProvider(conversation)));
        f.container->set(selectedRoomProvider, std::optional<QString>());
        QTRY_VERIFY(view->nativePanel() == nullptr);
        // The poller goes with the panel: no timer is left to fetch again.
        QTRY_VERIFY(!f.container->contains(telegramMessagesProvider(conversation)));
    }

    void pictures_data()
    {
        QTest::addColumn<AppBrightness>("mode");
        QTest::newRow("light") << AppBrightness::light;
        QTest::newRow("dark") << AppBrightness::dark;
    }
    // Draws every panel in the theme of the row. The order of steps matters, because each new
    // panel destroys the window of the one before it.
    void pictures()
    {
        QFETCH(AppBrightness, mode);
        AppTheme::apply(mode);
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        // The row name ends the picture's name, as in "chat/panels/whatsapp-dark", so the two
        // themes do not overwrite each other.
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        // Waits for the messages, so that no picture shows a loading page. It captures the current
        // window of the fixture, so the panel passed in must be the one shown last. It returns
        // nothing because the QtTest macros leave with a bare return.
        const auto picture = [&](NativeChatPanel *panel, const QString &name) {
            QTRY_COMPARE(panel->thread()->page(), ChannelThread::Page::messages);
            QVERIFY(!snapshot(f.host.get(), QStringLiteral("chat/panels/") + name + QLatin1Char('-') + tag).isEmpty());
        };
        picture(showChannelPanel<WhatsAppChatPanel>(f, channelConversation("whatsapp",
                    {{"session_id", "s-1"}, {"handoff_reason", "pide asesor"},
                        {"bot_captured_data", QJsonObject {{"pedido", 123}, {"nombre", "Lucía"}}}})),
            QStringLiteral("whatsapp"));
        picture(showChannelPanel<WaCloudChatPanel>(
                    f, channelConversation("whatsapp_cloud", {{"account_id", "acc-1"}, {"window_expires_at", isoIn(3600)}})),
            QStringLiteral("wacloud-open"));
        // Kept in a variable because the picker is opened from this same panel after its picture
        // is taken.
        auto *closed = showChannelPanel<WaCloudChatPanel>(
            f, channelConversation("whatsapp_cloud", {{"account_id", "acc-1"}, {"window_expires_at", isoIn(-60)}}));
        picture(closed, QStringLiteral("wacloud-closed"));
        closed->templateOnlyButton()->click();
        QTRY_VERIFY(closed->picker() != nullptr);
        QTRY_COMPARE(closed->picker()->list()->count(), 3);
        QVERIFY(!snapshot(closed->picker(), QStringLiteral("chat/panels/wacloud-templates-") + tag).isEmpty());
        // Closed before the next panel replaces the window that the picker was opened from.
        closed->picker()->reject();
        picture(showChannelPanel<TelegramChatPanel>(f, channelConversation("telegram", {{"chat_id", "7"}, {"bot_id", "b"}})),
            QStringLiteral("telegram"));
        picture(showChannelPanel<MetaChatPanel>(f, channelConversation("messenger", {})), QStringLiteral("meta"));
        // Removes the last panel, and its polling with it, before the dialog is drawn on its own.
        f.host.reset();
        // Has no parent, so nothing else deletes it; it is deleted by hand after the picture.
        auto *location = new TelegramLocationDialog(nullptr);
        QVERIFY(!snapshot(location, QStringLiteral("chat/panels/telegram-location-") + tag).isEmpty());
        delete location;
        AppTheme::apply(AppBrightness::light);
    }

};

// Supplies main() with a QApplication for the widgets. The moc include that follows is needed
// because the Q_OBJECT class lives in this source file.
QTEST_MAIN(TestChannelPanels)
#include "tst_channel_panels.moc"
