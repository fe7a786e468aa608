// The customer inbox and the open conversation against the stand-in and its demo data: filtering, opening and
// marking read, sending text and files, accepting, tags, transfer, closing with a survey, the transcript, drafts
// kept per conversation, realtime updates, media fetch limits, and pictures of the screens and dialogs.

#include "chat_fixture.h"

#include "kit/async/fire_and_forget.h"

#include "core/env/app_env.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "data/providers/conversation_providers.h"
#include "features/chat/chat_center.h"
#include "features/chat/chat_detail.h"
#include "features/chat/conversation_composer.h"
#include "features/chat/conversation_dialogs.h"
#include "features/chat/conversation_inbox.h"
#include "features/chat/conversation_view.h"
#include "features/chat/inbox_model.h"
#include "features/chat/media_fetch.h"
#include "features/chat/message_thread.h"
#include "features/chat/side_panels.h"
#include "features/chat/tag_strip.h"
#include "features/chat/whatsapp_dialogs.h"
#include "services/notifications/notification_sound.h"
#include "services/realtime/realtime_service.h"
#include "services/realtime/realtime_service_provider.h"
#include "services/realtime/realtime_subscribers.h"
#include "shared/async_view.h"
#include "shared/search_field.h"
#include "support/platform_demo.h"
#include "support/widget_snapshot.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace tervanis;
using namespace tervanis::test;
using namespace std::chrono_literals;

namespace {

// Ends in a slash, so an id or "me/active" is joined on directly.
const QString kConversations = QStringLiteral("/contact-center/conversations/");

// The rest starts with its own slash, as in "/read". Passing ":id" as the id gives a route pattern
// that answers for any conversation, which the failing routes below use.
QString conversationPath(const QString &id, const QString &rest)
{
    return api(kConversations + id + rest);
}

// Finds the first visible top-level widget of the wanted type, or null if there is none yet, so
// callers poll it. The visibility test skips a dialog that has been closed but still exists.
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

// Ids in row order, so a comparison also checks the sorting.
QStringList listedIds(const InboxModel *model)
{
    QStringList ids;
    for (const AgentConversation &c : model->conversations()) {
        ids << c.id;
    }
    return ids;
}

// The inbox and the open conversation side by side, as the shell shows them.
struct Panes
{
    QWidget *root = nullptr;
    ChatCenter *center = nullptr;
    ChatDetail *detail = nullptr;
};

// The fixture owns the root and the root owns both panes, so the returned pointers are good for as
// long as f.host is not replaced. The inbox is fixed at 360 wide and the detail takes the other
// 820 of 1180.
Panes showPanes(ChatFixture &f)
{
    f.host = std::make_unique<QWidget>();
    Panes panes;
    panes.root = f.host.get();
    auto *row = new QHBoxLayout(panes.root);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    panes.center = new ChatCenter(panes.root);
    panes.center->setFixedWidth(360);
    panes.detail = new ChatDetail(panes.root);
    row->addWidget(panes.center);
    row->addWidget(panes.detail, 1);
    panes.root->resize(1180, 760);
    panes.root->show();
    return panes;
}

// Writes the selection straight into the shared state and skips the inbox row. Unlike openRow(),
// it leaves the drill-in flag alone.
void select(ChatFixture &f, const QString &id)
{
    f.container->set(selectedRoomProvider, std::optional<QString>(id));
}

// A conversation in the platform's own field names, for slots that replace the demo list. The
// channel is fixed to whatsapp.
QJsonObject conversationJson(const QString &id, const QString &status, const QString &name)
{
    return QJsonObject {{"id", id}, {"channel", "whatsapp"}, {"status", status}, {"customer_name", name},
        {"customer_identifier", "+5215500000000"}, {"started_at", "2025-03-07T10:00:00Z"}};
}

} // namespace

// Each slot builds its own fixture, starts it and then installs the demo routes. A route set later
// takes the place of a demo one, so special answers have to be registered after the demo. Requests
// and redraws need the event loop, hence the polling QTRY checks; the plain checks that follow
// rely on the state just waited for.
class TestConversations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The theme and the fetch limits outlive a fixture. Resetting them here also covers a slot
    // that stops at a failed check before its end.
    void cleanup()
    {
        AppTheme::apply(AppBrightness::light);
        setMediaFetchLimits(MediaFetchLimits {});
    }

    // Expected ids are in display order. The last column tells whether the buttons for a new
    // WhatsApp message and group are offered, which needs the whatsapp rail and not just a
    // WhatsApp conversation in the list.
    void inboxFilterSteps_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("whatsappButtons");
        QTest::newRow("everything") << "" << "all" << "" << QStringList {"conv-2", "conv-1", "conv-9"} << false;
        QTest::newRow("whatsapp rail") << "whatsapp" << "all" << "" << QStringList {"conv-1"} << true;
        QTest::newRow("webchat takes web_chat") << "webchat" << "all" << "" << QStringList {"conv-2"} << false;
        // conv-9 is still waiting for an agent, so it is missing from "mine" and is the single
        // entry of "waiting".
        QTest::newRow("mine") << "" << "mine" << "" << QStringList {"conv-2", "conv-1"} << false;
        QTest::newRow("waiting") << "" << "waiting" << "" << QStringList {"conv-9"} << false;
        QTest::newRow("search case and blanks") << "" << "all" << "  LUC " << QStringList {"conv-2"} << false;
        QTest::newRow("identifier of an unknown name") << "" << "all" << "+52155" << QStringList {"conv-1"} << false;
        QTest::newRow("nothing left") << "telegram" << "mine" << "" << QStringList() << false;
    }
    void inboxFilterSteps()
    {
        QFETCH(QString, channel);
        QFETCH(QString, tab);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        QFETCH(bool, whatsappButtons);
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        // The rail filter is set before the view is built, so the view starts with it already in
        // place.
        f.container->set(channelFilterProvider, channel);
        auto *center = f.show<ChatCenter>();
        ConversationInbox *inbox = center->inbox();
        QVERIFY(inbox);
        // Watches the model while the filters change its rows and reports a wrong signal or index
        // as a failure of this test.
        QAbstractItemModelTester tester(inbox->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        inbox->selectTab(tab);
        QTest::keyClicks(inbox->searchField(), search);
        // An empty result is still the data page: having nothing to list is told by
        // showsEmptyList(), not by another page of the async view.
        QTRY_COMPARE(inbox->asyncView()->page(), AsyncView::Page::data);
        QTRY_COMPARE(listedIds(inbox->model()), expected);
        QCOMPARE(inbox->showsEmptyList(), expected.isEmpty());
        QCOMPARE(inbox->newMessageButton()->isVisible(), whatsappButtons);
        QCOMPARE(inbox->newGroupButton()->isVisible(), whatsappButtons);
        // The tab and the search outlive the view.
        QCOMPARE(f.container->read(convStatusFilterProvider), tab);
        QCOMPARE(f.container->read(convSearchProvider), search);
        f.container->set(convStatusFilterProvider, QStringLiteral("all"));
        f.container->set(convSearchProvider, QString());
    }

    void rowsShowNameChannelAndStatus()
    {
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        auto *center = f.show<ChatCenter>();
        InboxModel *model = center->inbox()->model();
        // Rows are looked up by id below, which needs the loaded list, so the test waits for all
        // three first.
        QTRY_COMPARE(model->rowCount(), 3);
        const QModelIndex unknown = model->index(model->rowOf(QStringLiteral("conv-1")));
        // The customer's name is not known, so the row is titled with the phone number.
        QCOMPARE(unknown.data().toString(), QStringLiteral("+5215512345678"));
        QCOMPARE(unknown.data(InboxModel::SubtitleRole).toString(), QStringLiteral("WhatsApp · sin asignar"));
        const QModelIndex lucia = model->index(model->rowOf(QStringLiteral("conv-2")));
        QVERIFY(lucia.data(InboxModel::SlaRole).toBool());
        QCOMPARE(lucia.data(InboxModel::SubtitleRole).toString(), QStringLiteral("Chat web · sin asignar"));
        QCOMPARE(model->index(2).data(InboxModel::StatusRole).toString(), QStringLiteral("waiting"));
        // Opening a row writes two things: the selected room and the drill-in flag. The row's own
        // selected mark comes back from that shared state, which is why it is polled.
        center->inbox()->openRow(lucia.row());
        QCOMPARE(f.container->read(selectedRoomProvider), std::optional<QString>("conv-2"));
        QVERIFY(f.container->read(drillInProvider));
        QTRY_VERIFY(model->index(lucia.row()).data(InboxModel::SelectedRole).toBool());
        // A channel filter of "chat" is the internal chat: the inbox and its poller go away.
        f.container->set(channelFilterProvider, QStringLiteral("chat"));
        // The model and its rows belong to the inbox, so neither is used after this point.
        QTRY_VERIFY(center->inbox() == nullptr);
        QTRY_VERIFY(center->internalChat() != nullptr);
    }

    // Counts the POSTs to "/read": one per opening, none for a reload of the list, and one more
    // when the agent comes back to a conversation.
    void openingMarksReadOncePerOpen()
    {
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        Panes panes = showPanes(f);
        ConversationView *view = panes.detail->conversation();
        QVERIFY(!view->showsConversation());
        select(f, QStringLiteral("conv-1"));
        QTRY_VERIFY(view->showsConversation());
        QCOMPARE(view->titleLabel()->text(), QStringLiteral("+5215512345678"));
        QTRY_COMPARE(f.requests("POST", conversationPath("conv-1", "/read")).size(), 1);
        // The load count is taken before the reload, so the wait below ends when a new request for
        // the list has gone out and not on an earlier one.
        const qsizetype loads = f.requests("GET", api(kConversations + "me/active")).size();
        f.container->invalidate(conversationsProvider);
        QTRY_VERIFY(f.requests("GET", api(kConversations + "me/active")).size() > loads);
        // The list was asked for again while conv-1 stayed open. That is no new opening, so the
        // count must still be 1.
        QCOMPARE(f.requests("POST", conversationPath("conv-1", "/read")).size(), 1);
        select(f, QStringLiteral("conv-2"));
        QTRY_COMPARE(f.requests("POST", conversationPath("conv-2", "/read")).size(), 1);
        select(f, QStringLiteral("conv-1"));
        // Leaving and returning counts as a second opening, so the total for conv-1 is now 2.
        QTRY_COMPARE(f.requests("POST", conversationPath("conv-1", "/read")).size(), 2);
        // Only in the waiting queue: no conversation to show, but it is still marked once.
        select(f, QStringLiteral("conv-9"));
        QTRY_COMPARE(f.requests("POST", conversationPath("conv-9", "/read")).size(), 1);
        QTRY_VERIFY(!view->showsConversation());
    }

    // A read mark the platform is slow to answer still arrives when the agent has moved on to other
    // conversations, or to another section, meanwhile.
    void readMarkOutlivesQuickSwitching_data()
    {
        // The ids to select while the first read mark is unanswered. An empty string means that
        // the selection is cleared.
        QTest::addColumn<QStringList>("then");
        QTest::newRow("next conversation") << QStringList {"conv-2"};
        QTest::newRow("back and forth") << QStringList {"conv-2", "conv-1", "conv-2"};
        QTest::newRow("nothing selected") << QStringList {""};
    }
    void readMarkOutlivesQuickSwitching()
    {
        QFETCH(QStringList, then);
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        // Answers after 1.5 seconds, long enough to switch away before it comes. Registered after
        // the demo so that it takes the place of the demo route.
        f.standIn().on("POST", api(kConversations + ":id/read")).status(204).delay(std::chrono::milliseconds(1500));
        showPanes(f);
        select(f, QStringLiteral("conv-1"));
        QTRY_COMPARE(f.requests("POST", conversationPath("conv-1", "/read")).size(), 1);
        for (const QString &id : then) {
            if (id.isEmpty()) {
                f.container->set(selectedRoomProvider, std::nullopt);
            } else {
                select(f, id);
            }
            // Gives the views a turn after each change. Without it the changes could follow so
            // closely that the ones in between are never acted on.
            QCoreApplication::processEvents();
        }
        // Checks the setup itself: the answer must still be outstanding after the switching, or
        // the slot would prove nothing.
        QVERIFY(f.standIn().answeredTo(conversationPath("conv-1", "/read")).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!f.standIn().answeredTo(conversationPath("conv-1", "/read")).isEmpty(), 10000);
        // One mark for the first opening plus one for each return: "back and forth" contains
        // conv-1 once and expects 2, the other rows expect 1.
        QCOMPARE(f.requests("POST", conversationPath("conv-1", "/read")).size(), 1 + int(then.count("conv-1")));
    }

    void threadShowsMessagesWithTicksAndNotes()
    {
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        f.standIn().on("GET", "/p.jpg").bytes(pngBytes(), "image/png");
        Panes panes = showPanes(f);
        select(f, QStringLiteral("conv-2"));
        ConversationView *view = panes.detail->conversation();
        QTRY_COMPARE(view->thread()->bubbles().size(), 3);
        const QList<MessageBubble *> bubbles = view->thread()->bubbles();
        // Oldest at the top: the agent's note first, the customer's text, then the picture.
        QCOMPARE(bubbles.at(0)->spec().style, BubbleSpec::Style::note);
        // The prefix "nota interna · " is 15 characters long, so the cut leaves out the clock time
        // that follows it.
        QCOMPARE(bubbles.at(0)->timeLabel()->text().left(15), QStringLiteral("nota interna · "));
        // A note is seen by agents alone, so there is no delivery to report and the label is not
        // even created.
        QVERIFY(bubbles.at(0)->ticksLabel() == nullptr);
        QCOMPARE(bubbles.at(1)->textLabel()->text(), QStringLiteral("Hola, ¿me ayudan?"));
        // What a customer writes must be shown letter by letter; with automatic format detection
        // QLabel could draw it as rich text.
        QCOMPARE(bubbles.at(1)->textLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(bubbles.at(1)->senderLabel()->text(), QStringLiteral("Lucía"));
        QCOMPARE(bubbles.at(2)->spec().content, BubbleSpec::Content::image);
        // The web_chat composer offers attachments; the realtime status of a message turns its ticks.
        QVERIFY(view->composer()->attachButton()->isVisibleTo(view));
    }

    // One input field serves all conversations. Its text has to be put aside on leaving a
    // conversation and brought back on return, so that words meant for one customer are not sent
    // to another.
    void sendKeepsDraftsPerConversation()
    {
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        Panes panes = showPanes(f);
        ConversationView *view = panes.detail->conversation();
        select(f, QStringLiteral("conv-1"));
        QTRY_VERIFY(view->showsConversation());
        QLineEdit *input = view->composer()->input();
        QTest::keyClicks(input, QStringLiteral("para el cliente A"));
        select(f, QStringLiteral("conv-2"));
        // Waits until the view has really moved to conv-2. Typing earlier would go into the draft
        // of conv-1.
        QTRY_COMPARE(view->conversation()->id, QStringLiteral("conv-2"));
        QCOMPARE(input->text(), QString());
        QTest::keyClicks(input, QStringLiteral("  hola B  "));
        select(f, QStringLiteral("conv-1"));
        QTRY_COMPARE(view->conversation()->id, QStringLiteral("conv-1"));
        QCOMPARE(input->text(), QStringLiteral("para el cliente A"));
        select(f, QStringLiteral("conv-2"));
        // The draft comes back exactly as typed, blanks included; they are cut when sending, so
        // the body below holds "hola B".
        QTRY_COMPARE(input->text(), QStringLiteral("  hola B  "));
        QTest::keyClick(input, Qt::Key_Return);
        QTRY_COMPARE(f.requests("POST", conversationPath("conv-2", "/messages")).size(), 1);
        QCOMPARE(f.requests("POST", conversationPath("conv-2", "/messages")).first().json().toObject(),
            (QJsonObject {{"content", "hola B"}}));
        QTRY_COMPARE(input->text(), QString());
        QVERIFY(!view->isBusy());
        // Blanks only: nothing is sent.
        QTest::keyClicks(input, QStringLiteral("   "));
        QTest::keyClick(input, Qt::Key_Return);
        // Gives the event loop a turn, so that a request wrongly started by the Return key has a
        // chance to show in the count.
        QTest::qWait(0);
        QCOMPARE(f.requests("POST", conversationPath("conv-2", "/messages")).size(), 1);
        // A failed send keeps the text and says so.
        input->clear();
        // From here on sending fails for any conversation. The text has to stay in the field so
        // that the agent can try again.
        f.standIn().on("POST", conversationPath(":id", "/messages")).status(500).json(QJsonObject {});
        QTest::keyClicks(input, QStringLiteral("otra vez"));
        QTest::keyClick(input, Qt::Key_Return);
        QTRY_COMPARE(snackText(f.host.get()), QStringLiteral("No se pudo enviar el mensaje"));
        QCOMPARE(input->text(), QStringLiteral("otra vez"));
    }

    // The file goes up first, then a signed address is asked for, and the message is sent last
    // because it carries that address. The typed text travels with it as content.
    void attachmentUploadsPresignsThenSends()
    {
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        // The capital extension is on purpose: the type sent must still be image/png while the
        // name keeps its spelling.
        const QString file = f.home->filePath(QStringLiteral("foto.PNG"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(pngBytes());
        out.close();
        // What the fixture returns when the app asks for a file to open; it must be set before the
        // attach button is clicked.
        f.openAnswer = PickedFile {QStringLiteral("foto.PNG"), file};
        Panes panes = showPanes(f);
        ConversationView *view = panes.detail->conversation();
        select(f, QStringLiteral("conv-1"));
        QTRY_VERIFY(view->showsConversation());
        QTest::keyClicks(view->composer()->input(), QStringLiteral("la foto"));
        // Forgets the requests made while opening the conversation, so the order below holds what
        // came after the click.
        f.standIn().clearRequests();
        view->composer()->attachButton()->click();
        // The snack is shown at the end, so all three requests have been recorded by the time it
        // appears.
        QTRY_COMPARE(snackText(f.host.get()), QStringLiteral("Adjunto enviado"));
        QStringList order;
        for (const auto &request : f.standIn().requests()) {
            order << QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
        }
        // indexOf() gives -1 for a request that is missing. Checking that the upload is at least 0
        // and that the three rise strictly therefore covers a missing one too.
        const int upload = int(order.indexOf(QStringLiteral("POST ") + api("/storage/upload")));
        const int presign = int(order.indexOf(QStringLiteral("GET ") + api("/storage/files/file-123/presigned")));
        const int send = int(order.indexOf(QStringLiteral("POST ") + conversationPath("conv-1", "/messages")));
        QVERIFY2(upload >= 0 && upload < presign && presign < send, qPrintable(order.join(", ")));
        const QJsonObject body = f.requests("POST", conversationPath("conv-1", "/messages")).first().json().toObject();
        // The address from the presign answer, signature included, and not the file id or the
        // storage path.
        QCOMPARE(body.value("attachment_url").toString(),
            QStringLiteral("https://storage.demo.tervanis.test/uploads/file-123?signature=demo"));
        QCOMPARE(body.value("attachment_type").toString(), QStringLiteral("image/png"));
        QCOMPARE(body.value("attachment_name").toString(), QStringLiteral("foto.PNG"));
        // The size is that of the file on disk, so the message describes what was really uploaded.
        QCOMPARE(body.value("attachment_size").toInteger(), QFileInfo(file).size());
        QCOMPARE(body.value("content").toString(), QStringLiteral("la foto"));
        QCOMPARE(view->composer()->input()->text(), QString());
        // An sms conversation has no attach button.
        f.standIn().on("GET", api(kConversations + "me/active")).json(QJsonObject {{"data", QJsonArray {
            QJsonObject {{"id", "s1"}, {"channel", "sms"}, {"status", "active"}, {"customer_name", "Sara"}}}}});
        // The list now holds just the sms conversation. It is reloaded before s1 is selected,
        // because the view shows a conversation it can find in that list.
        f.container->invalidate(conversationsProvider);
        select(f, QStringLiteral("s1"));
        QTRY_COMPARE(view->conversation()->id, QStringLiteral("s1"));
        QVERIFY(!view->composer()->attachButton()->isVisibleTo(view));
    }

    void waitingConversationIsAccepted()
    {
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        // Replaces the demo list with one waiting and one closed conversation. The answer stays
        // the same after accepting, so w1 is still waiting when it is chosen again further down.
        f.standIn().on("GET", api(kConversations + "me/active")).json(QJsonObject {{"data", QJsonArray {
            conversationJson("w1", "waiting", "Wendy"), conversationJson("x1", "closed", "Xavi")}}});
        Panes panes = showPanes(f);
        ConversationView *view = panes.detail->conversation();
        select(f, QStringLiteral("w1"));
        QTRY_VERIFY(view->showsConversation());
        // A waiting conversation shows the accept bar together with the composer: the agent may
        // write without accepting first.
        QVERIFY(view->acceptBar()->isVisibleTo(view));
        QVERIFY(view->composer()->isVisibleTo(view));
        // Taken before the click, so that the growth seen afterwards is the reload that accepting
        // brings about.
        const int listLoads = int(f.requests("GET", api(kConversations + "me/active")).size());
        view->acceptButton()->click();
        QTRY_COMPARE(snackText(f.host.get()), QStringLiteral("Conversación aceptada"));
        QCOMPARE(f.requests("POST", conversationPath("w1", "/accept")).size(), 1);
        QTRY_VERIFY(f.requests("GET", api(kConversations + "me/active")).size() > listLoads);
        // A closed conversation: no tags, no actions menu, no composer; download and toggles stay.
        select(f, QStringLiteral("x1"));
        QTRY_COMPARE(view->conversation()->id, QStringLiteral("x1"));
        QVERIFY(!view->tagStrip()->isVisibleTo(view));
        QVERIFY(!view->moreButton()->isVisibleTo(view));
        QVERIFY(!view->composer()->isVisibleTo(view));
        QVERIFY(view->downloadButton()->isVisibleTo(view));
        // Rejecting is made to fail, to see the error text; the accept route is not touched.
        f.standIn().on("POST", conversationPath(":id", "/reject")).status(500).json(QJsonObject {});
        select(f, QStringLiteral("w1"));
        QTRY_COMPARE(view->conversation()->id, QStringLiteral("w1"));
        view->rejectButton()->click();
        QTRY_COMPARE(snackText(f.host.get()), QStringLiteral("No se pudo rechazar"));
    }

    void sidePanelsAreExclusive()
    {
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        Panes panes = showPanes(f);
        ConversationView *view = panes.detail->conversation();
        select(f, QStringLiteral("conv-1"));
        QTRY_VERIFY(view->showsConversation());
        // Reads the flags in the shared state and not the widgets, so a flag left on by mistake
        // shows up even if no panel is drawn for it.
        const auto open = [&f] {
            QList<SidePanel> panels;
            for (SidePanel panel : allSidePanels) {
                if (f.container->read(sidePanelFlag(panel))) {
                    panels << panel;
                }
            }
            return panels;
        };
        // Opening a panel has to clear the flag of the one before it; a second click on the same
        // button, as with crm below, leaves none open.
        view->toggleButton(SidePanel::customer)->click();
        QCOMPARE(open(), QList<SidePanel> {SidePanel::customer});
        view->toggleButton(SidePanel::ai)->click();
        QCOMPARE(open(), QList<SidePanel> {SidePanel::ai});
        view->toggleButton(SidePanel::crm)->click();
        QCOMPARE(open(), QList<SidePanel> {SidePanel::crm});
        // The button is told about its state through the "open" property, which follows the flag a
        // little later and is therefore polled.
        QTRY_VERIFY(view->toggleButton(SidePanel::crm)->property("open").toBool());
        view->toggleButton(SidePanel::crm)->click();
        QCOMPARE(open(), QList<SidePanel> {});
        // A registered panel view stands at the right at its width, with the conversation it was given.
        setSidePanelFactory(SidePanel::documents, [](const SidePanelContext &context, QWidget *parent) {
            auto *label = new QLabel(context.conversation.id, parent);
            label->setObjectName(QStringLiteral("docsPanel"));
            return label;
        });
        // The panel is built through the factory registered just above, with the open conversation
        // in its context, which the label proves by showing "conv-1".
        view->toggleButton(SidePanel::documents)->click();
        QTRY_VERIFY(view->sidePanel() != nullptr);
        QTRY_COMPARE(view->sidePanel()->width(), 321);
        QCOMPARE(view->sidePanel()->findChild<QLabel *>(QStringLiteral("docsPanel"))->text(), QStringLiteral("conv-1"));
        view->toggleButton(SidePanel::documents)->click();
        QTRY_VERIFY(view->sidePanel() == nullptr);
        // Factories are kept outside the fixture, so an empty one is put back or later slots would
        // get this test's label as their documents panel.
        setSidePanelFactory(SidePanel::documents, {});
    }

    void tagsAreAddedAndRemoved()
    {
        // The manage permission is added to the session before the start; without it neither the
        // add button nor the remove buttons exist for the user.
        ChatFixture f({}, [](Session &session) { session.permissions << "contactcenter:conversations:manage"; });
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        // The conversation has one tag, whose name contains markup to show that it is drawn as
        // plain text. This answer does not change after an addition or a removal.
        f.standIn().on("GET", conversationPath("conv-1", "/tags")).json(QJsonObject {{"data", QJsonArray {
            QJsonObject {{"id", "tag-1"}, {"name", "VIP <b>oro</b>"}, {"color", "#F59E0B"}}}}});
        Panes panes = showPanes(f);
        ConversationView *view = panes.detail->conversation();
        select(f, QStringLiteral("conv-1"));
        TagStrip *strip = view->tagStrip();
        QTRY_COMPARE(strip->chips().size(), 1);
        // Tags on the conversation and tags still to add come from different loads, so each is
        // waited for.
        QTRY_COMPARE(strip->addable().size(), 2);
        QVERIFY(strip->addButton()->isVisibleTo(view));
        QVERIFY(strip->chips().first()->removeButton());
        QVERIFY(strip->chips().first()->findChild<QLabel *>()->textFormat() == Qt::PlainText);
        // The menu is built but not opened, which avoids a popup waiting for input. The caller
        // owns it and deletes it at the end.
        QMenu *menu = strip->buildAddMenu();
        QCOMPARE(menu->actions().size(), 2);
        // The second of the two offered tags, sent as a list even for one id: ["tag-3"].
        menu->actions().at(1)->trigger();
        QTRY_COMPARE(f.requests("POST", conversationPath("conv-1", "/tags")).size(), 1);
        QCOMPARE(f.requests("POST", conversationPath("conv-1", "/tags")).first().json().toObject().value("tag_ids"),
            QJsonValue(QJsonArray {"tag-3"}));
        // The chip is still there after the addition because the route keeps answering with tag-1,
        // so its remove button can be used.
        strip->chips().first()->removeButton()->click();
        QTRY_COMPARE(f.requests("DELETE", conversationPath("conv-1", "/tags/tag-1")).size(), 1);
        // Three loads of the tags: the opening, the one after adding and the one after removing.
        QTRY_VERIFY(f.requests("GET", conversationPath("conv-1", "/tags")).size() >= 3);
        delete menu;
    }

    // A plain agent sees the tags but cannot change them. The add button is hidden, whereas the
    // remove button on a chip is not created, hence the null check.
    void tagsNeedThePermission()
    {
        ChatFixture f({}, [](Session &session) { session.roleCode = QStringLiteral("agent"); });
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        Panes panes = showPanes(f);
        ConversationView *view = panes.detail->conversation();
        select(f, QStringLiteral("conv-1"));
        QTRY_COMPARE(view->tagStrip()->chips().size(), 3);
        QVERIFY(!view->tagStrip()->addButton()->isVisibleTo(view));
        QVERIFY(view->tagStrip()->chips().first()->removeButton() == nullptr);
    }

    // A team is chosen first and then the agent mode again. Both choices are kept in the dialog,
    // but the request must name the agent alone.
    void transferKeepsBothChoices()
    {
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        Panes panes = showPanes(f);
        ConversationView *view = panes.detail->conversation();
        select(f, QStringLiteral("conv-1"));
        QTRY_VERIFY(view->showsConversation());
        // transfer() goes on until the dialog is answered, so it is started without waiting; this
        // slot has to go on and play the user. The conversation is dereferenced, so one must be
        // open.
        kit::fireAndForget(view->transfer(*view->conversation()));
        TransferDialog *dialog = nullptr;
        // The assignment is inside the polled expression, so the pointer is looked up again on
        // each try until the dialog is there.
        QTRY_VERIFY((dialog = openDialog<TransferDialog>()) != nullptr);
        QVERIFY(!snapshot(dialog, QStringLiteral("chat/dialog_transfer")).isEmpty());
        // Only Bruno handles chat; both teams are offered.
        QCOMPARE(dialog->agentBox()->count(), 1);
        QCOMPARE(dialog->teamBox()->count(), 2);
        QVERIFY(dialog->teamModeButton()->isVisibleTo(dialog));
        dialog->teamModeButton()->click();
        dialog->teamBox()->setCurrentIndex(1);
        // Back to the agent mode with the team box still on its second entry. If the mode were
        // ignored, the body below would carry a team as well.
        dialog->agentModeButton()->click();
        QTest::keyClicks(dialog->reasonField(), QStringLiteral("  lo ve ventas  "));
        dialog->transferButton()->click();
        QTRY_COMPARE(snackText(f.host.get()), QStringLiteral("Conversación transferida"));
        // The reason is trimmed, and no team key is present, since the whole object is compared.
        QCOMPARE(f.requests("POST", conversationPath("conv-1", "/transfer")).first().json().toObject(),
            (QJsonObject {{"to_agent_id", "u-2"}, {"reason", "lo ve ventas"}}));
    }

    void priorityIsSet()
    {
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        Panes panes = showPanes(f);
        ConversationView *view = panes.detail->conversation();
        select(f, QStringLiteral("conv-2"));
        QTRY_VERIFY(view->showsConversation());
        // Started without waiting, because the task ends when a row of the dialog is chosen and
        // this slot does the choosing.
        kit::fireAndForget(view->priority(*view->conversation()));
        PriorityDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog<PriorityDialog>()) != nullptr);
        QVERIFY(!snapshot(dialog, QStringLiteral("chat/dialog_priority")).isEmpty());
        QVERIFY(dialog->rows().at(1)->property("marked").toBool()); // "2" is "Alta"
        // The first row stands for priority 1, which goes out as a JSON number although the
        // conversation holds its priority as text.
        dialog->rows().at(0)->click();
        QTRY_COMPARE(snackText(f.host.get()), QStringLiteral("Prioridad actualizada"));
        QCOMPARE(f.requests("PUT", api(kConversations + "conv-2")).first().json().toObject(),
            (QJsonObject {{"priority", 1}}));
    }

    void closeWithSurvey_data()
    {
        QTest::addColumn<QJsonObject>("survey");
        QTest::addColumn<bool>("invited");
        QTest::addColumn<QString>("message");
        QTest::newRow("link sent") << QJsonObject {{"survey_path", "/survey/demo-token"}} << true
                                   << "Conversación cerrada · encuesta enviada";
        // No path means no invitation went out: the agent is warned instead of told it was sent.
        QTest::newRow("no link") << QJsonObject {} << false
                                 << "La conversación se cerró, pero no se pudo enviar la encuesta.";
    }
    // Runs the whole closing dialog with the survey box ticked. The conversation is closed in both
    // rows; they differ in whether the survey answer has a path, and so in the message to the
    // customer and the final snack.
    void closeWithSurvey()
    {
        QFETCH(QJsonObject, survey);
        QFETCH(bool, invited);
        QFETCH(QString, message);
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        f.standIn().on("POST", api("/contact-center/surveys")).json(survey);
        // The settings belong to the process, so a copy is changed and put back whole; just the
        // web address differs. The survey link is that address followed by the path from the
        // answer.
        AppEnv::Settings settings = AppEnv::settings();
        settings.webBaseUrl = QStringLiteral("https://app.demo.tervanis.test");
        AppEnv::overrideSettings(settings);
        Panes panes = showPanes(f);
        ConversationView *view = panes.detail->conversation();
        select(f, QStringLiteral("conv-1"));
        QTRY_VERIFY(view->showsConversation());
        view->moreMenu()->actions().at(3)->trigger(); // "close"
        CloseConversationDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog<CloseConversationDialog>()) != nullptr);
        QCOMPARE(dialog->offered().size(), 6);
        // Closing needs a reason: the button stays off until one is chosen.
        QVERIFY(!dialog->closeButton()->isEnabled());
        dialog->choose(QStringLiteral("resolved"));
        QVERIFY(dialog->closeButton()->isEnabled());
        // Notes made of blanks count as none, so the close request below has a disposition and no
        // notes key.
        QTest::keyClicks(dialog->notesField(), QStringLiteral("   "));
        dialog->surveyBox()->setChecked(true);
        QVERIFY(!snapshot(dialog, QStringLiteral("chat/dialog_close")).isEmpty());
        dialog->closeButton()->click();
        QTRY_COMPARE(snackText(f.host.get()), message);
        const auto replies = f.requests("POST", conversationPath("conv-1", "/messages"));
        // The invitation reaches the customer as an ordinary message in the conversation, so
        // without a link there must be no message.
        QCOMPARE(replies.size(), invited ? 1 : 0);
        if (invited) {
            // The link stands on a line of its own, with a blank line after it, so that no
            // neighbouring text becomes part of the address.
            QVERIFY(replies.first().json().toObject().value("content").toString().contains(
                QStringLiteral("\nhttps://app.demo.tervanis.test/survey/demo-token\n\n")));
        }
        QCOMPARE(f.requests("POST", conversationPath("conv-1", "/close")).first().json().toObject(),
            (QJsonObject {{"disposition", "resolved"}}));
    }

    void transcriptIsSavedWithoutReplacingAFile()
    {
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        Panes panes = showPanes(f);
        ConversationView *view = panes.detail->conversation();
        select(f, QStringLiteral("conv-2"));
        QTRY_VERIFY(view->showsConversation());
        // The file the save must not overwrite. Its text is read again afterwards to prove it was
        // left alone.
        const QString existing = f.home->filePath(QStringLiteral("lucia.txt"));
        QFile keep(existing);
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write("no tocar");
        keep.close();
        // The chosen name has no extension. The app adds ".txt" itself and so arrives at a name
        // the save dialog could not have asked about.
        f.saveAnswer = f.home->filePath(QStringLiteral("lucia"));
        view->downloadButton()->click();
        QTRY_VERIFY(snackText(f.host.get()).startsWith(QStringLiteral("Chat guardado en ")));
        // Letters outside plain ASCII and the blank turn into underscores in the proposed name.
        QCOMPARE(f.suggestedNames.last(), QStringLiteral("chat-Luc_a_P_rez.txt"));
        QCOMPARE(f.dialogTitles.last(), QStringLiteral("Descargar chat"));
        QFile kept(existing);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("no tocar"));
        // The final path is read from the snack, because the app picked a free name that the test
        // does not know in advance.
        const QString written = snackText(f.host.get()).mid(QStringLiteral("Chat guardado en ").size());
        QVERIFY(written != existing);
        QFile file(written);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        QCOMPARE(lines.at(0), QStringLiteral("Conversación con Lucía Pérez (Chat web)"));
        // Four header lines, three messages, and one empty entry because the text ends in a line
        // break.
        QCOMPARE(lines.size(), 4 + 3 + 1);
        // A cancelled dialog writes nothing and says nothing.
        f.saveAnswer.reset();
        // Files are counted before the second attempt, so that even one with an unexpected name
        // would be noticed.
        const int before = int(QDir(f.home->path()).entryList(QDir::Files).size());
        view->downloadButton()->click();
        // The second title shows that the dialog was opened again and answered with a cancel;
        // after that the number of files must be the same.
        QTRY_COMPARE(f.dialogTitles.size(), 2);
        QCOMPARE(int(QDir(f.home->path()).entryList(QDir::Files).size()), before);
    }

    // Both poll periods are set to an hour (3600000 ms), so within this slot a new bubble or tick
    // can come just from a pushed event or a reload asked for here.
    void realtimeMessageAppearsInTheOpenThread()
    {
        // A silent alert sound: the thread is what this test watches, and no media backend starts for it.
        ChatFixture f({conversationMessagesPollPeriodProvider.overrideWithValue(std::chrono::milliseconds(3600000)),
            chatInboxPollPeriodProvider.overrideWithValue(std::chrono::milliseconds(3600000)),
            notificationSoundProvider.overrideWithValue(std::make_shared<NotificationSound>(QString()))});
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        AppEnv::Settings settings = AppEnv::settings();
        settings.webBaseUrl = f.standIn().baseUrl().toString();
        AppEnv::overrideSettings(settings);
        // Keeps the realtime subscribers alive as the running app would; they are let go when this
        // handle leaves the scope.
        kit::Subscription shell = f.container->listen(realtimeSubscribersProvider, [](const auto &, const auto &) {});
        // Waits for the open connection, since an event pushed earlier would reach nobody.
        QTRY_VERIFY(f.container->read(realtimeServiceProvider)
            && f.container->read(realtimeServiceProvider)->state() == RealtimeService::State::open);
        Panes panes = showPanes(f);
        ConversationView *view = panes.detail->conversation();
        select(f, QStringLiteral("conv-2"));
        QTRY_COMPARE(view->thread()->bubbles().size(), 3);
        QJsonArray messages = testsupport::PlatformStandIn::fixture(QStringLiteral("conversations/messages.json"))
                                  .toObject()
                                  .value("data")
                                  .toArray();
        messages.append(QJsonObject {{"id", "m9"}, {"content", "¿Siguen ahí?"}, {"sender_type", "customer"},
            {"created_at", "2025-03-07T12:00:00Z"}});
        // The new list is in place before the event is pushed: the event makes the thread load its
        // messages again, and that load has to find four.
        f.standIn().on("GET", conversationPath("conv-2", "/messages")).json(QJsonObject {{"data", messages}});
        f.standIn().pushJson(QJsonObject {{"type", "widget.message.new"},
            {"payload", QJsonObject {{"conversation_id", "conv-2"}, {"content", "¿Siguen ahí?"}}}});
        QTRY_COMPARE(view->thread()->bubbles().size(), 4);
        QCOMPARE(view->thread()->bubbles().last()->textLabel()->text(), QStringLiteral("¿Siguen ahí?"));
        // A delivery status pushed for the agent's message turns its ticks without a fetch.
        f.standIn().on("GET", conversationPath("conv-2", "/messages")).json(QJsonObject {{"data", QJsonArray {
            QJsonObject {{"id", "a1"}, {"content", "Con gusto"}, {"sender_type", "agent"}, {"status", "delivered"},
                {"created_at", "2025-03-07T12:01:00Z"}}}}});
        // With polling out of the way, the single agent message is brought in by dropping the
        // cached list by hand.
        f.container->invalidate(conversationMessagesProvider(QStringLiteral("conv-2")));
        QTRY_COMPARE(view->thread()->bubbles().size(), 1);
        QCOMPARE(view->thread()->bubbles().first()->ticksLabel()->property("status").toString(), "delivered");
        // The number of fetches so far. It has to be the same after the status event, which shows
        // that the tick was changed in place.
        const qsizetype fetches = f.requests("GET", conversationPath("conv-2", "/messages")).size();
        // The route still answers "delivered", so a tick that reads "read" can come from this
        // event and from nothing else.
        f.standIn().pushJson(QJsonObject {{"type", "conversation.message.status"},
            {"payload", QJsonObject {{"conversation_id", "conv-2"}, {"message_id", "a1"}, {"status", "read"}}}});
        QTRY_COMPARE(view->thread()->bubbles().first()->ticksLabel()->property("status").toString(), "read");
        QCOMPARE(f.requests("GET", conversationPath("conv-2", "/messages")).size(), fetches);
    }

    // Picking a reply adds to what is already typed and does not replace it, with one blank
    // between the two.
    void quickRepliesJoinTheDraft()
    {
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        Panes panes = showPanes(f);
        ConversationView *view = panes.detail->conversation();
        select(f, QStringLiteral("conv-2"));
        QTRY_VERIFY(view->showsConversation());
        QTest::keyClicks(view->composer()->input(), QStringLiteral("Hola"));
        view->composer()->quickRepliesButton()->click();
        CannedSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = openDialog<CannedSheet>()) != nullptr);
        QAbstractItemModelTester tester(sheet->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTRY_COMPARE(sheet->model()->rowCount(), 2);
        QVERIFY(!snapshot(sheet, QStringLiteral("chat/dialog_quick_replies")).isEmpty());
        sheet->pick(1);
        QTRY_COMPARE(view->composer()->input()->text(), QStringLiteral("Hola Atendemos de lunes a viernes de 9 a 18 h."));
        // The cursor goes to the end, so the agent can go on typing after the inserted text.
        QCOMPARE(view->composer()->input()->cursorPosition(), view->composer()->input()->text().size());
    }

    void quickReplyForm()
    {
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        f.host = std::make_unique<QWidget>();
        f.host->resize(800, 600);
        f.host->show();
        CannedResponse existing;
        // With an id the form edits an existing reply, so saving goes out as a PUT to that id.
        existing.id = QStringLiteral("cr-2");
        existing.title = QStringLiteral("Horario");
        existing.content = QStringLiteral("De 9 a 18 h.");
        auto *dialog = new CannedFormDialog(f.container.get(), existing, f.host.get());
        dialog->show();
        QCOMPARE(dialog->categoryField()->text(), QString());
        QVERIFY(!snapshot(dialog, QStringLiteral("chat/dialog_quick_reply_form")).isEmpty());
        dialog->titleField()->setText(QStringLiteral("   "));
        kit::fireAndForget(dialog->save());
        // The warning appears on the dialog itself, since the form stays open for the correction.
        QTRY_COMPARE(snackText(dialog), QStringLiteral("Escribe título y contenido."));
        dialog->titleField()->setText(QStringLiteral(" Horario "));
        kit::fireAndForget(dialog->save());
        // Exactly one request in total, so the first attempt, with its blank title, sent nothing.
        QTRY_COMPARE(f.requests("PUT", api("/contact-center/canned-responses/cr-2")).size(), 1);
        // The title is trimmed, and the category, left empty in the form, is sent as "general".
        QCOMPARE(f.requests("PUT", api("/contact-center/canned-responses/cr-2")).first().json().toObject(),
            (QJsonObject {{"title", "Horario"}, {"content", "De 9 a 18 h."}, {"category", "general"}}));
        // The form closes by itself once the save has gone through; after the refused attempt it
        // stayed open.
        QTRY_VERIFY(!dialog->isVisible());
    }

    void whatsappDialogs()
    {
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        // The two WhatsApp buttons are offered on the whatsapp rail, so the filter is set before
        // the panes are built.
        f.container->set(channelFilterProvider, QStringLiteral("whatsapp"));
        Panes panes = showPanes(f);
        ConversationInbox *inbox = panes.center->inbox();
        QTRY_VERIFY(inbox->newMessageButton()->isVisible());
        inbox->newMessageButton()->click();
        WhatsappDialog *message = nullptr;
        QTRY_VERIFY((message = openDialog<WhatsappDialog>()) != nullptr);
        // Two connected sessions: none is chosen for the agent.
        QTRY_COMPARE(message->sessionBox()->count(), 2);
        // With two sessions to pick from, sending from a guessed number would be a mistake, so
        // submit() asks for a choice first.
        QVERIFY(!message->chosenSession());
        kit::fireAndForget(message->submit());
        QTRY_COMPARE(snackText(message), QStringLiteral("Elige la sesión de WhatsApp (número)."));
        message->chooseSession(QStringLiteral("s3"));
        // Typed key by key, the blank and the hyphen are refused as they come: "+52 1-55" leaves
        // "+52155".
        QTest::keyClicks(message->firstField(), QStringLiteral("+52 1-55"));
        QCOMPARE(message->firstField()->text(), QStringLiteral("+52155"));
        message->firstField()->setText(QStringLiteral("+5215512345678"));
        QTest::keyClicks(message->secondField(), QStringLiteral("Hola <b>Ana</b>"));
        QVERIFY(!snapshot(message, QStringLiteral("chat/dialog_whatsapp_message")).isEmpty());
        kit::fireAndForget(message->submit());
        // The success text is shown on the main window because the dialog is gone by then. The
        // number in it has lost its plus sign, as in the request.
        QTRY_COMPARE(snackText(panes.root), QStringLiteral("Mensaje enviado a 5215512345678"));
        QCOMPARE(f.requests("POST", api("/whatsapp/messages/text")).first().json().toObject(),
            (QJsonObject {{"session_id", "s3"}, {"phone", "5215512345678"}, {"text", "Hola <b>Ana</b>"}}));

        inbox->newGroupButton()->click();
        WhatsappDialog *group = nullptr;
        // Both dialogs are of the same type, so this lookup relies on the message dialog being
        // hidden already.
        QTRY_VERIFY((group = openDialog<WhatsappDialog>()) != nullptr);
        QTRY_COMPARE(group->sessionBox()->count(), 2);
        group->chooseSession(QStringLiteral("s1"));
        group->firstField()->setText(QStringLiteral(" Soporte VIP "));
        // The repeated number is taken once and "123" is too short, so four entries become two
        // participants. The snack below must give that same number.
        group->secondField()->setPlainText(QStringLiteral("5215511112222; 5215511112222,\n123, 5215533334444"));
        QVERIFY(!snapshot(group, QStringLiteral("chat/dialog_whatsapp_group")).isEmpty());
        kit::fireAndForget(group->submit());
        // The name in the text is trimmed: " Soporte VIP " was typed with blanks around it.
        QTRY_COMPARE(snackText(panes.root), QStringLiteral("Grupo \"Soporte VIP\" creado con 2 participantes"));
        QCOMPARE(f.requests("POST", api("/whatsapp/groups")).first().json().toObject().value("participants"),
            QJsonValue(QJsonArray {"5215511112222", "5215533334444"}));
    }

    // Checks the size cap and the time limit with routes that break one each, then raises the cap
    // to show that the same large file loads.
    void mediaFetchHasLimits()
    {
        ChatFixture f;
        QVERIFY(f.started());
        MediaFetchLimits limits;
        limits.receiveTimeout = 300ms;
        // 64 KiB against a body of 512 KiB, so the download has to be cut off.
        limits.maxDownloadBytes = 64 * 1024;
        setMediaFetchLimits(limits);
        f.standIn().on("GET", "/huge.bin").bytes(QByteArray(512 * 1024, 'x'));
        // Answers after 5 seconds, far beyond the 300 ms allowed above.
        f.standIn().on("GET", "/slow.png").delay(5s).bytes(pngBytes(), "image/png");
        const QString base = f.standIn().baseUrl().toString();
        const auto huge = testsupport::waitForTask(fetchMediaBytes(ResolvedMedia {base + "/huge.bin", {}}));
        QVERIFY(huge.error);
        const auto slow = testsupport::waitForTask(fetchMediaBytes(ResolvedMedia {base + "/slow.png", {}}));
        QVERIFY(slow.error);
        bool timedOut = false;
        // The error is held as an exception pointer, whose type can be seen only by throwing it
        // again. Other exceptions are swallowed at the end so that the check below reports them as
        // a failed test.
        try {
            std::rethrow_exception(slow.error);
        } catch (const kit::HttpError &error) {
            // Either kind of timeout will do, since the server gives no answer at all during the
            // wait.
            timedOut = error.type() == kit::HttpErrorType::receiveTimeout
                || error.type() == kit::HttpErrorType::connectTimeout;
        } catch (...) {
        }
        QVERIFY(timedOut);
        // 1 MiB is above the 512 KiB of the file. That the same address now works shows that the
        // cap, and not the route, caused the first error.
        limits.maxDownloadBytes = 1024 * 1024;
        setMediaFetchLimits(limits);
        const auto fine = testsupport::waitForTask(fetchMediaBytes(ResolvedMedia {base + "/huge.bin", {}}));
        QVERIFY(!fine.error);
        QCOMPARE(fine.value->size(), 512 * 1024);
    }

    void pictures_data()
    {
        QTest::addColumn<AppBrightness>("mode");
        QTest::newRow("light") << AppBrightness::light;
        QTest::newRow("dark") << AppBrightness::dark;
    }
    void pictures()
    {
        QFETCH(AppBrightness, mode);
        // The theme is applied before any widget is built, so the whole screen is drawn in it from
        // the start.
        AppTheme::apply(mode);
        ChatFixture f({}, [](Session &session) { session.roleCode = QStringLiteral("admin"); });
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        f.standIn().on("GET", "/p.png").bytes(pngBytes(240, 160), "image/png");
        QJsonArray messages = testsupport::PlatformStandIn::fixture(QStringLiteral("conversations/messages.json"))
                                  .toObject()
                                  .value("data")
                                  .toArray();
        messages.append(QJsonObject {{"id", "m4"}, {"content", ""}, {"attachment_type", "image/png"},
            {"attachment_url", f.standIn().baseUrl().toString() + "/p.png"}, {"sender_type", "customer"},
            {"sender_name", "Lucía"}, {"created_at", "2025-03-07T11:05:00Z"}});
        messages.append(QJsonObject {{"id", "m5"}, {"content", "Claro, ya lo reviso <b>ahora</b>."},
            {"sender_type", "agent"}, {"status", "read"}, {"created_at", "2025-03-07T11:06:00Z"}});
        f.standIn().on("GET", conversationPath("conv-2", "/messages")).json(QJsonObject {{"data", messages}});
        f.standIn().on("GET", conversationPath("conv-2", "/tags")).json(QJsonObject {{"data", QJsonArray {
            QJsonObject {{"id", "tag-1"}, {"name", "VIP"}, {"color", "#F59E0B"}}}}});
        Panes panes = showPanes(f);
        select(f, QStringLiteral("conv-2"));
        ConversationView *view = panes.detail->conversation();
        // The picture, the tags and the inbox arrive separately. Each is waited for, or the
        // snapshot could catch a half-filled screen; index 3 is the added picture.
        QTRY_COMPARE(view->thread()->bubbles().size(), 5);
        QTRY_COMPARE(view->thread()->bubbles().at(3)->image()->state(), ThreadImage::State::loaded);
        QTRY_COMPARE(view->tagStrip()->chips().size(), 1);
        QTRY_COMPARE(panes.center->inbox()->model()->rowCount(), 3);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        // The row name is part of the file name, so the dark run does not overwrite the light one.
        const QString path = snapshot(panes.root, QStringLiteral("chat/conversations-") + tag);
        QVERIFY(!path.isEmpty());
        const QImage image(path);
        // The picture has the size of the widget, one pixel per unit, so screen scaling must not
        // change it.
        QCOMPARE(image.size(), panes.root->size());
        view->moreMenu()->actions().at(3)->trigger();
        CloseConversationDialog *close = nullptr;
        QTRY_VERIFY((close = openDialog<CloseConversationDialog>()) != nullptr);
        QVERIFY(!snapshot(close, QStringLiteral("chat/dialog_close-") + tag).isEmpty());
        // Each dialog is dismissed before the next is opened, so that its task can end and nothing
        // is changed on the platform.
        close->reject();
        kit::fireAndForget(view->transfer(*view->conversation()));
        TransferDialog *transfer = nullptr;
        QTRY_VERIFY((transfer = openDialog<TransferDialog>()) != nullptr);
        QVERIFY(!snapshot(transfer, QStringLiteral("chat/dialog_transfer-") + tag).isEmpty());
        transfer->reject();
        // This function returns the dialog itself, so there is no need to search for it among the
        // open windows.
        auto *group = showCreateWhatsappGroupDialog(f.container.get(), panes.root);
        QTRY_COMPARE(group->sessionBox()->count(), 2);
        QVERIFY(!snapshot(group, QStringLiteral("chat/dialog_whatsapp_group-") + tag).isEmpty());
        group->reject();
        auto *prompt = new PromptTextDialog(QStringLiteral("Nota interna"), QStringLiteral("Solo visible para agentes"),
            panes.root);
        QVERIFY(!snapshot(prompt, QStringLiteral("chat/dialog_note-") + tag).isEmpty());
        // This dialog was made by hand and is never answered, so it is deleted here and not left
        // to its parent.
        delete prompt;
    }
};

QTEST_MAIN(TestConversations)
#include "tst_conversations.moc"
