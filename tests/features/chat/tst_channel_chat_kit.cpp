// The chat kit of channel panels: how channel messages are drawn, the thread's states, downloads over the
// stand-in (an expired link included), the composer and the shared send steps.

#include "chat_fixture.h"

#include "features/chat/panels/channel_chat_kit.h"
#include "kit/async/fire_and_forget.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace tervanis;
using namespace tervanis::test;

namespace {

// The id is "m-" plus text plus url, so two messages with the same text and url share an id.
// Fields not set here, such as outbound, failed and badge, keep their defaults, and a slot that
// needs them sets them on the returned copy.
ChannelMsg msg(ChannelMsgKind kind, const QString &text, const QString &url = {}, const QString &caption = {})
{
    ChannelMsg m;
    m.id = QStringLiteral("m-") + text + url;
    m.kind = kind;
    m.text = text;
    m.mediaUrl = url;
    m.caption = caption;
    m.time = QStringLiteral("10:20");
    return m;
}

// Wraps the list as finished data. The order is passed on untouched, and threadStates() hands it
// over newest first.
kit::AsyncValue<QList<ChannelMsg>> loaded(const QList<ChannelMsg> &messages)
{
    return kit::AsyncValue<QList<ChannelMsg>>::data(messages);
}

} // namespace

class TestChannelChatKit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Kind and content travel as int and are cast back in bubbleRules(). The "shown" column is the
    // text the user should read, whichever field of the spec carries it.
    void bubbleRules_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("content");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("downloadable");
        using K = ChannelMsgKind;
        using C = BubbleSpec::Content;
        // A sticker with no url has no picture to draw, so its content becomes text and the
        // caption is what is shown.
        QTest::newRow("sticker without url is text") << int(K::sticker) << "" << "" << "pegatina" << int(C::text)
                                                     << "pegatina" << false;
        QTest::newRow("image without url falls back") << int(K::image) << "" << "" << "" << int(C::image) << "Imagen"
                                                      << false;
        QTest::newRow("file without url") << int(K::file) << "" << "" << "" << int(C::file) << "Archivo" << false;
        // The one row with a url, and so the one that expects a download. The caption takes the
        // place of the general word "Archivo".
        QTest::newRow("file with caption") << int(K::file) << "" << "/m/1" << "factura.pdf" << int(C::file)
                                           << "factura.pdf" << true;
        QTest::newRow("location without text") << int(K::location) << "" << "" << "" << int(C::location)
                                               << "Ubicación" << false;
        // The tags must come through as typed: a bubble shows what was written and does not read
        // it as markup.
        QTest::newRow("markup stays text") << int(K::text) << "<b>hola</b>" << "" << "" << int(C::text)
                                           << "<b>hola</b>" << false;
    }
    void bubbleRules()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, url);
        QFETCH(QString, caption);
        QFETCH(int, content);
        QFETCH(QString, shown);
        QFETCH(bool, downloadable);
        // The expected words ("Imagen", "Archivo", "Ubicación") are Spanish, so the locale is set
        // before current() is read for the spec.
        AppLocalizations::setLocale(QLocale(QStringLiteral("es")));
        const BubbleSpec spec
            = channelBubbleSpec(msg(ChannelMsgKind(kind), text, url, caption), std::nullopt, AppLocalizations::current(), {});
        QCOMPARE(int(spec.content), content);
        // An image keeps its words in imageFallback and leaves text to the other content types, so
        // the field to compare depends on the content.
        QCOMPARE(spec.content == BubbleSpec::Content::image ? spec.imageFallback : spec.text, shown);
        QCOMPARE(spec.downloadable, downloadable);
    }

    // Covers the sender and badge of an outgoing message, then the file name a download proposes.
    void senderBadgeAndNames()
    {
        ChannelMsg out = msg(ChannelMsgKind::templateMessage, QStringLiteral("Hola"));
        out.outbound = true;
        out.senderName = QStringLiteral("Bot");
        out.badge = QStringLiteral("Plantilla");
        const BubbleSpec spec = channelBubbleSpec(out, std::nullopt, AppLocalizations::current(), {});
        // senderName is "Bot", yet the spec leaves the sender empty because the message is
        // outbound; the badge is still carried over.
        QVERIFY(spec.sender.isEmpty());
        QCOMPARE(spec.badge, QStringLiteral("Plantilla"));
        // The name is the last part of the path without the query: "/a/informe.pdf?sig=1" gives
        // "informe.pdf".
        QCOMPARE(channelDownloadName(msg(ChannelMsgKind::file, "", "https://x.test/a/informe.pdf?sig=1")),
            QStringLiteral("informe.pdf"));
        // The path ends in a slash, so there is no last part to use and the name falls back to
        // "adjunto".
        QCOMPARE(channelDownloadName(msg(ChannelMsgKind::file, "", "https://x.test/a/")), QStringLiteral("adjunto"));
    }

    // Takes one thread through loading, failure, empty and messages under the same key "c1", so
    // each step also checks the change away from the page before it.
    void threadStates()
    {
        ChatFixture f;
        int retries = 0;
        f.host = std::make_unique<QWidget>();
        // The host is the parent and deletes the thread, so nothing here does. The retry callback
        // holds a reference to the local counter.
        auto *thread = new ChannelThread(QStringLiteral("Sin mensajes"), [&retries] { ++retries; }, f.host.get());
        thread->resize(500, 600);
        f.host->resize(500, 600);
        f.host->show();
        thread->setMessages(QStringLiteral("c1"), kit::AsyncValue<QList<ChannelMsg>>::loading(), std::nullopt);
        QCOMPARE(thread->page(), ChannelThread::Page::loading);
        thread->setMessages(QStringLiteral("c1"),
            kit::AsyncValue<QList<ChannelMsg>>::error(std::make_exception_ptr(std::runtime_error("x"))), std::nullopt);
        QCOMPARE(thread->page(), ChannelThread::Page::failure);
        // click() runs the callback before it returns, so the counter can be compared without
        // waiting.
        thread->retryButton()->click();
        QCOMPARE(retries, 1);
        thread->setMessages(QStringLiteral("c1"), loaded({}), std::nullopt);
        QCOMPARE(thread->page(), ChannelThread::Page::empty);
        QCOMPARE(thread->emptyLabel()->text(), QStringLiteral("Sin mensajes"));
        ChannelMsg newest = msg(ChannelMsgKind::text, QStringLiteral("nuevo"));
        ChannelMsg oldest = msg(ChannelMsgKind::text, QStringLiteral("viejo"));
        oldest.failed = true;
        // The list goes in newest first and the bubbles come out oldest first: "nuevo" is the last
        // bubble, and "viejo", the failed one, is the first and carries the mark.
        thread->setMessages(QStringLiteral("c1"), loaded({newest, oldest}), std::nullopt);
        QCOMPARE(thread->page(), ChannelThread::Page::messages);
        QCOMPARE(thread->thread()->bubbles().last()->textLabel()->text(), QStringLiteral("nuevo"));
        QVERIFY(thread->thread()->bubbles().first()->findChild<QLabel *>(QStringLiteral("failedMark")));
        // A reload keeps the list on screen.
        auto reloading = loaded({newest, oldest});
        // toLoading() keeps the data already held, unlike the bare loading() above, which has none
        // and shows the loading page.
        thread->setMessages(QStringLiteral("c1"), reloading.toLoading(), std::nullopt);
        QCOMPARE(thread->page(), ChannelThread::Page::messages);
    }

    // The message column is a prefix, because two of the texts go on with a detail after it. A 403
    // has a sentence of its own about the expired link, while a 404 gets the general failure text.
    void downloads_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("saved") << 200 << "Guardado en ";
        QTest::newRow("link expired") << 403
                                      << "El enlace del adjunto caducó. Pide que lo envíen de nuevo.";
        QTest::newRow("missing") << 404 << "No se pudo descargar: ";
    }
    void downloads()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        ChatFixture f;
        QVERIFY(f.started());
        // The route is registered without a query, while the message's url ends in "?firma=1"; the
        // path alone decides the match.
        f.standIn().on("GET", "/media/informe.pdf").status(status).bytes("PDF", "application/pdf");
        const QString target = f.downloads + QStringLiteral("/informe.pdf");
        // The answer the fixture gives when asked where to save. It has to be in place before the
        // button is clicked.
        f.saveAnswer = target;
        f.host = std::make_unique<QWidget>();
        auto *thread = new ChannelThread(QString(), {}, f.host.get());
        f.host->resize(500, 600);
        f.host->show();
        ChannelMsg file = msg(ChannelMsgKind::file, QString(),
            f.standIn().baseUrl().toString() + QStringLiteral("/media/informe.pdf?firma=1"));
        thread->setMessages(QStringLiteral("c1"), loaded({file}), std::nullopt);
        auto *download = thread->thread()->bubbles().first()->findChild<QToolButton *>(QStringLiteral("chipDownload"));
        QVERIFY(download);
        download->click();
        // A progress text, "Descargando…", can stand in the snack before the outcome does, so the
        // check polls until the expected prefix is there.
        QTRY_VERIFY(snackText(f.host.get()).startsWith(message) && snackText(f.host.get()) != QStringLiteral("Descargando…"));
        // Just the 200 row leaves a file behind. Its proposed name comes from the url with
        // "?firma=1" cut off, and the bytes on disk must be those served.
        if (status == 200) {
            QCOMPARE(f.suggestedNames.last(), QStringLiteral("informe.pdf"));
            QFile saved(target);
            QVERIFY(saved.open(QIODevice::ReadOnly));
            QCOMPARE(saved.readAll(), QByteArray("PDF"));
        }
    }

    // The first half drives the composer with real key events; the second runs
    // runChannelPanelAction() through a failure, a success and a call made while busy.
    void composerAndSendSteps()
    {
        ChatFixture f;
        f.host = std::make_unique<QWidget>();
        int sends = 0;
        auto *field = new QPlainTextEdit;
        auto *composer = new ChannelComposer(field, [&sends] { ++sends; }, f.host.get());
        auto *replacement = new QLabel(QStringLiteral("Ventana cerrada"));
        f.host->resize(500, 120);
        composer->resize(500, 80);
        f.host->show();
        QTest::keyClicks(field, QStringLiteral("hola"));
        // The callback merely counts and does not clear the field, so "hola" is still there when
        // Shift+Return adds a line break and gives "hola\n".
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(sends, 1);
        QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(field->toPlainText(), QStringLiteral("hola\n"));
        // Both the field and the button are locked while sending, so neither the Return key nor a
        // click can start a second send.
        composer->setSending(true);
        QVERIFY(!field->isEnabled());
        QVERIFY(!composer->sendButton()->isEnabled());
        composer->setSending(false);
        // Handing over the replacement does not decide what is shown. setEnabledState(false)
        // brings it up and setEnabledState(true) brings the field back.
        composer->setReplacement(replacement);
        composer->setEnabledState(false);
        QVERIFY(composer->showsReplacement());
        composer->setEnabledState(true);
        QVERIFY(!composer->showsReplacement());

        bool sending = false;
        int refreshed = 0;
        // Filled by position: host for the snack, busy getter, busy setter, refresh, failure text.
        // The lambdas refer to locals, so each task has to finish within this slot, which
        // waitForTask() sees to.
        ChannelPanelAction action {f.host.get(), [&sending] { return sending; }, [&sending](bool on) { sending = on; },
            [&refreshed] { ++refreshed; }, QStringLiteral("No se pudo enviar")};
        // The co_return after the throw is never reached, but it makes the lambda a coroutine.
        // Without it the exception would leave the call itself instead of travelling through the
        // task.
        const auto failing = [] () -> QCoro::Task<> { throw std::runtime_error("caído"); co_return; };
        const auto outcome = testsupport::waitForTask(runChannelPanelAction(action, failing));
        // Two layers: value says the task ended without an exception, and the bool inside is the
        // action's own answer. A failing step is therefore turned into false and a snack and does
        // not reach the caller.
        QVERIFY(outcome.value && !*outcome.value);
        QCOMPARE(snackText(f.host.get()), QStringLiteral("No se pudo enviar"));
        // A failure must not refresh the panel, and the busy flag has to be down again or the next
        // send would be refused.
        QCOMPARE(refreshed, 0);
        QVERIFY(!sending);
        const auto working = [] () -> QCoro::Task<> { co_return; };
        const auto done = testsupport::waitForTask(runChannelPanelAction(action, working));
        QVERIFY(done.value && *done.value);
        QCOMPARE(refreshed, 1);
        // With the busy flag already up, the action must answer false without running the step it
        // was given.
        sending = true;
        bool started = false;
        const auto blocked = testsupport::waitForTask(runChannelPanelAction(action, [&started]() -> QCoro::Task<> {
            started = true;
            co_return;
        }));
        QVERIFY(!started);
        QVERIFY(blocked.value && !*blocked.value);
    }
};

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(TestChannelChatKit)
#include "tst_channel_chat_kit.moc"
