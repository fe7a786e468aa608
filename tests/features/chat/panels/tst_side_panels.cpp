// The side panels of the open conversation against the stand-in: customer card and note, AI insights, CRM records
// with their actions and create dialogs, documents, knowledge base and forms; loads, empty states, failures that
// say so, the main actions with the bodies the platform received, and pictures in both themes.

#include "features/chat/chat_fixture.h"

#include "core/theme/app_theme.h"
#include "kit/async/fire_and_forget.h"
#include "shared/browser_opener.h"
#include "features/chat/panels/ai_panel.h"
#include "features/chat/panels/crm_panel.h"
#include "features/chat/panels/customer_panel.h"
#include "features/chat/panels/documents_panel.h"
#include "features/chat/panels/forms_panel.h"
#include "features/chat/panels/kb_panel.h"
#include "features/chat/panels/side_panel_kit.h"
#include "features/chat/side_panels.h"
#include "features/chat/conversation_composer.h"
#include "features/chat/conversation_view.h"
#include "support/platform_demo.h"
#include "support/widget_snapshot.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace tervanis;
using namespace tervanis::test;

namespace {

AgentConversation conversationOf(const QString &identifier, const QString &customerId = QStringLiteral("cus-1"))
{
    AgentConversation c;
    c.id = QStringLiteral("conv-1");
    c.channel = QStringLiteral("whatsapp");
    c.status = QStringLiteral("active");
    c.customerId = customerId;
    c.customerName = QStringLiteral("lucía pérez gómez");
    c.customerIdentifier = identifier;
    c.assignedTeamId = QStringLiteral("team-1");
    return c;
}

// Finds a dialog that a click has opened, since the panels hand out no pointer to it. Returns the
// first visible top-level widget of type T, or null when there is none, so callers poll it inside
// QTRY_VERIFY both to wait for a dialog and to wait for its closing.
template<typename T>
T *openDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // The visibility test skips a dialog that has been closed but not yet deleted; without it
        // a second opening could return the previous dialog, still holding its old text.
        if (auto *dialog = qobject_cast<T *>(widget); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// Shows a panel in the fixture's host, sized like the pane beside the thread.
template<typename Panel, typename... Args>
Panel *showPanel(ChatFixture &f, Args &&...args)
{
    // Replacing the host destroys the previous host and the panel inside it. A test that shows two
    // panels must therefore finish with the first pointer before it calls this again.
    f.host = std::make_unique<QWidget>();
    f.host->resize(340, 720);
    // The host comes last in the constructor arguments, as the parent, so the caller passes
    // everything but the parent and does not delete the panel. No layout is set on the host, hence
    // the explicit resize on the next line.
    auto *panel = new Panel(std::forward<Args>(args)..., f.host.get());
    panel->resize(320, 720);
    f.host->show();
    return panel;
}

// Reads the JSON body of the latest request with this method and path. When no such request was
// made the result is an empty object, so a comparison with the expected body fails with a readable
// message rather than reading past an empty list.
QJsonObject lastBody(ChatFixture &f, const QByteArray &method, const QString &path)
{
    const auto found = f.requests(method, path);
    return found.isEmpty() ? QJsonObject() : found.constLast().json().toObject();
}

// Looks through the whole subtree by object name and gives null when no label has it, so root can
// be a panel's content or a single section of it.
QLabel *labelNamed(QWidget *root, const QString &name)
{
    return root->findChild<QLabel *>(name);
}

// Collects the texts in the order findChildren returns the labels, which the tests compare with
// the order on screen. Hidden labels are included, as visibility is not checked.
QStringList labelsNamed(QWidget *root, const QString &name)
{
    QStringList out;
    for (QLabel *label : root->findChildren<QLabel *>(name)) {
        out.append(label->text());
    }
    return out;
}

// Matches the exact translated text among tool buttons, leaving out those hidden within root.
// Labels are not considered, which matters in the deals section, where "Ganado" is both a status
// chip and a button.
QToolButton *buttonWithText(QWidget *root, const QString &text)
{
    for (QToolButton *button : root->findChildren<QToolButton *>()) {
        // isVisibleTo asks whether the button would show if root were shown, so the result does
        // not depend on root itself being on screen.
        if (button->text() == text && button->isVisibleTo(root)) {
            return button;
        }
    }
    return nullptr;
}

} // namespace

class TestSidePanels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test row. The theme is set again here because pictures() switches to dark
    // and a failed check there returns before its own reset; the locale is fixed because the
    // expected texts are Spanish.
    void init()
    {
        AppTheme::apply(AppBrightness::light);
        AppLocalizations::setLocale(QLocale(QStringLiteral("es")));
    }

    // Walks allSidePanels and asks the registry for a factory for each entry, so a panel added to
    // that list without a factory fails here. The factory is checked before it is called, because
    // calling an empty std::function throws.
    void everyPanelIsRegistered()
    {
        ChatFixture f;
        f.host = std::make_unique<QWidget>();
        SidePanelContext context;
        context.conversation = conversationOf(QStringLiteral("+5215512345678"));
        context.close = [] { };
        context.insertToComposer = [](const QString &) { };
        for (SidePanel panel : allSidePanels) {
            const SidePanelFactory factory = sidePanelFactory(panel);
            QVERIFY(factory);
            QVERIFY(factory(context, f.host.get()) != nullptr);
        }
    }

    // Goes through the real ConversationView rather than a lone panel: selecting a room, toggling
    // CRM, switching to the knowledge base and inserting an article into the composer. It covers
    // the wiring that the single-panel tests replace with their own callbacks.
    void openConversationShowsTheToggledPanel()
    {
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        testsupport::installPanelsDemo(f.standIn());
        auto *view = f.show<ConversationView>();
        // Selecting the room through the provider is what makes the view show the conversation;
        // the toggle buttons are used after that has happened.
        f.container->set(selectedRoomProvider, std::optional<QString>(QStringLiteral("conv-1")));
        QTRY_VERIFY(view->showsConversation());
        view->toggleButton(SidePanel::crm)->click();
        QTRY_VERIFY(view->sidePanel() != nullptr);
        auto *crm = view->sidePanel()->findChild<CrmPanel *>();
        QVERIFY(crm != nullptr);
        QTRY_COMPARE(crm->relatedBody()->page(), SidePanelBody::Page::content);
        view->toggleButton(SidePanel::knowledgeBase)->click();
        // The null check comes first because the side panel may be absent for a moment while one
        // panel gives way to the other; findChild on a null pointer would crash the poll.
        QTRY_VERIFY(view->sidePanel() != nullptr && view->sidePanel()->findChild<KbPanel *>() != nullptr);
        auto *kb = view->sidePanel()->findChild<KbPanel *>();
        QTRY_COMPARE(kb->cards().size(), 2);
        kb->cards().at(1)->tapHead();
        // The insert button does not exist until the card is expanded, so the test waits for it
        // after the tap instead of clicking at once.
        QTRY_VERIFY(kb->cards().at(1)->insertButton() != nullptr);
        kb->cards().at(1)->insertButton()->click();
        QCOMPARE(view->composer()->input()->text(), QStringLiteral("Lunes a viernes de 9 a 18 h."));
        // The cursor must end up after the inserted text, so the agent can go on typing. The cast
        // brings the size to the int type that cursorPosition returns.
        QCOMPARE(view->composer()->input()->cursorPosition(), int(view->composer()->input()->text().size()));
        QVERIFY(!snapshot(view, QStringLiteral("chat/panels/conversation-with-kb")).isEmpty());
    }

    // ---- customer

    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("three lower-case words") << "lucía pérez gómez" << "LP";
        QTest::newRow("one word") << "mario" << "M";
        QTest::newRow("blank") << "   " << "?";
        QTest::newRow("phone as name") << "+52 55 1234" << "+5";
        QTest::newRow("identifier starting with plus") << "+5215512345678" << "+";
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(CustomerPanel::initials(name), initials);
    }

    // The initials are compared without waiting, since they come from the conversation itself; the
    // card and the history are polled, since they arrive from two separate requests.
    void customerCardAndHistory()
    {
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        auto *panel = showPanel<CustomerPanel>(f, conversationOf(QStringLiteral("+5215512345678")), [] { });
        QCOMPARE(panel->avatarLabel()->text(), QStringLiteral("LP"));
        QTRY_VERIFY(panel->cardTexts().contains(QStringLiteral("★ Cliente VIP")));
        QVERIFY(panel->cardTexts().contains(QStringLiteral("Pérez y Asociados")));
        QVERIFY(panel->cardTexts().contains(QStringLiteral("Directora")));
        // The history is read as a flat list with a title followed by its date, so two
        // interactions make four texts.
        QTRY_COMPARE(panel->historyTexts(), (QStringList {QStringLiteral("Consulta de factura"), QStringLiteral("2025-03-01"),
                                                QStringLiteral("Envío de contrato"), QStringLiteral("2025-02-20")}));
        // The plus sign must reach the server as part of the number. In a query string a bare plus
        // is commonly read as a space, so a wrongly encoded value would look up another string.
        QCOMPARE(f.requests("GET", api("/contact-center/customers/lookup")).constLast().queryValue("phone"),
            QStringLiteral("+5215512345678"));
    }

    // Without a customer id there is nothing to ask the history for, so the panel shows the empty
    // text at once. The note button is hidden as well, as neither the conversation nor the lookup
    // names a customer.
    void customerWithoutIdAsksNoHistory()
    {
        ChatFixture f;
        QVERIFY(f.started());
        f.standIn().on("GET", api("/contact-center/customers/lookup")).json(QJsonObject {{"data", QJsonObject {{"found", false}}}});
        auto *panel = showPanel<CustomerPanel>(f, conversationOf(QStringLiteral("ana@example.test"), QString()), [] { });
        QTRY_COMPARE(panel->cardTexts(), QStringList {QStringLiteral("No está registrado en el CRM.")});
        QCOMPARE(panel->historyTexts(), QStringList {QStringLiteral("Sin historial.")});
        QVERIFY(!panel->noteButton()->isVisibleTo(panel));
        // An empty id pasted into the path would give this double slash. The loop below widens the
        // check to a request for interactions under any other path.
        QVERIFY(f.standIn().requestsTo(api("/contact-center/customers//interactions")).isEmpty());
        for (const auto &request : f.standIn().requests()) {
            QVERIFY(!request.path.contains(QStringLiteral("/interactions")));
        }
    }

    // The two loads fail independently and each part of the panel reports its own failure. The
    // wording differs from the texts for an unregistered customer and an empty history, so an
    // agent can tell a fault from missing data.
    void customerFailuresSaySo()
    {
        ChatFixture f;
        QVERIFY(f.started());
        f.standIn().on("GET", api("/contact-center/customers/lookup")).status(500).json(QJsonObject {});
        f.standIn().on("GET", api("/contact-center/customers/:id/interactions")).status(500).json(QJsonObject {});
        auto *panel = showPanel<CustomerPanel>(f, conversationOf(QStringLiteral("+5215512345678")), [] { });
        QTRY_COMPARE(panel->cardTexts(), QStringList {QStringLiteral("No se pudo cargar la ficha.")});
        QTRY_COMPARE(panel->historyTexts(), QStringList {QStringLiteral("No se pudo cargar el historial.")});
    }

    // Follows one note through a refusal, a second try and a blank attempt. The panel keeps the
    // refused text as a draft, hands it to the next dialog, and drops it once the note is saved.
    void customerNoteKeepsTextAfterFailure()
    {
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        // Set after the demo answers, this rule takes precedence, and times(1) uses it up on the
        // first save. The second save then reaches the demo's answer and succeeds.
        f.standIn().on("POST", api("/contact-center/conversations/conv-1/notes")).status(500).json(QJsonObject {}).times(1);
        auto *panel = showPanel<CustomerPanel>(f, conversationOf(QStringLiteral("+5215512345678")), [] { });
        panel->noteButton()->click();
        CustomerNoteDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog<CustomerNoteDialog>()) != nullptr);
        QCOMPARE(dialog->field()->placeholderText(), QStringLiteral("Escribe una nota"));
        dialog->field()->setPlainText(QStringLiteral("  Prefiere llamada por la tarde  "));
        dialog->saveButton()->click();
        QTRY_COMPARE(snackText(f.host.get()), QStringLiteral("No se pudo guardar la nota"));
        // The refused note comes back in the next dialog, so nothing typed is lost.
        panel->noteButton()->click();
        QTRY_VERIFY((dialog = openDialog<CustomerNoteDialog>()) != nullptr);
        // The draft returns exactly as typed, with its outer spaces. Trimming happens when the
        // note is sent, as the body checked below shows.
        QCOMPARE(dialog->field()->toPlainText(), QStringLiteral("  Prefiere llamada por la tarde  "));
        dialog->saveButton()->click();
        QTRY_COMPARE(snackText(f.host.get()), QStringLiteral("Nota guardada"));
        QCOMPARE(lastBody(f, "POST", api("/contact-center/conversations/conv-1/notes")).value("content").toString(),
            QStringLiteral("Prefiere llamada por la tarde"));
        // A blank note sends nothing.
        const int posts = int(f.requests("POST", api("/contact-center/conversations/conv-1/notes")).size());
        panel->noteButton()->click();
        QTRY_VERIFY((dialog = openDialog<CustomerNoteDialog>()) != nullptr);
        QVERIFY(dialog->field()->toPlainText().isEmpty());
        dialog->field()->setPlainText(QStringLiteral("   "));
        dialog->saveButton()->click();
        // Waiting for the dialog to close lets the panel handle the result before the requests are
        // counted again; counting straight after the click could miss a late one.
        QTRY_VERIFY(openDialog<CustomerNoteDialog>() == nullptr);
        QCOMPARE(f.requests("POST", api("/contact-center/conversations/conv-1/notes")).size(), posts);
    }

    // ---- AI

    void sentimentScale_data()
    {
        QTest::addColumn<double>("score");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("left");
        // Both colour limits belong to the outer bands: -0.3 itself is red and 0.3 itself is
        // green, while 0.29 either side of zero is amber.
        QTest::newRow("-0.3 is red") << -0.3 << QColor::fromRgba(0xFFEF4444) << 64;
        QTest::newRow("-0.29 is amber") << -0.29 << QColor::fromRgba(0xFFF59E0B) << 65;
        QTest::newRow("0.3 is green") << 0.3 << QColor::fromRgba(0xFF22C55E) << 124;
        QTest::newRow("0.29 is amber") << 0.29 << QColor::fromRgba(0xFFF59E0B) << 123;
        QTest::newRow("0 centres the marker") << 0.0 << QColor::fromRgba(0xFFF59E0B) << 94;
        QTest::newRow("-1 at the left edge") << -1.0 << QColor::fromRgba(0xFFEF4444) << 0;
        QTest::newRow("1 at the right edge") << 1.0 << QColor::fromRgba(0xFF22C55E) << 188;
        QTest::newRow("beyond 1 stays on the scale") << 3.0 << QColor::fromRgba(0xFF22C55E) << 188;
        // NaN is neither above nor below a limit, so it needs its own case: it is drawn as a
        // neutral 0, amber and centred. Converting NaN straight to an int would be undefined in
        // C++.
        QTest::newRow("not a number is amber") << std::nan("") << QColor::fromRgba(0xFFF59E0B) << 94;
    }
    void sentimentScale()
    {
        QFETCH(double, score);
        QFETCH(QColor, colour);
        QFETCH(int, left);
        QCOMPARE(aiSentimentColour(score), colour);
        QCOMPARE(aiSentimentMarkerLeft(score, 200), left);
        const AppLocalizations &l10n = AppLocalizations::current();
        // A label outside the known set, such as "mixed", falls back to the neutral text instead
        // of showing the raw word.
        QCOMPARE(aiSentimentLabel(l10n, QStringLiteral("mixed")), QStringLiteral("Neutral"));
        QCOMPARE(aiTrendLabel(l10n, QStringLiteral("stable")), QStringLiteral("Estable"));
        // Percentages are rounded, not cut off: 0.876 becomes 87.6 and then 88, and 0.005 becomes
        // 0.5 and then 1.
        QCOMPARE(panelPercent(0.876), 88);
        QCOMPARE(panelPercent(0.005), 1);
    }

    void aiInsightsAndUse()
    {
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        // The score and the label disagree on purpose. 0.1 lies in the amber band, yet the text
        // checked below is "Positivo", so the wording follows the server's label and not the
        // score. Seven emotions are sent and five are shown.
        f.standIn().on("POST", api("/ai/sentiment")).json(QJsonObject {{"score", 0.1}, {"label", "positive"},
            {"trend", "declining"}, {"emotions", QJsonArray {"a", "b", "c", "d", "e", "f", "g"}}});
        QString used;
        auto *panel = showPanel<AiPanel>(f, conversationOf(QStringLiteral("+5215512345678")),
            [&used](const QString &text) { used = text; }, [] { });
        QTRY_COMPARE(panel->body()->page(), SidePanelBody::Page::content);
        QCOMPARE(labelNamed(panel->content(), QStringLiteral("aiSentimentLabel"))->text(), QStringLiteral("Positivo"));
        QCOMPARE(labelNamed(panel->content(), QStringLiteral("aiTrendLabel"))->text(), QStringLiteral("Empeorando"));
        QCOMPARE(labelsNamed(panel->content(), QStringLiteral("aiEmotion")).size(), 5);
        QCOMPARE(labelsNamed(panel->content(), QStringLiteral("aiConfidence")),
            (QStringList {QStringLiteral("86%"), QStringLiteral("70%")}));
        QCOMPARE(panel->useButtons().size(), 2);
        // The second suggestion is used, so a handler wired to the first one for both buttons
        // would be caught by the text that reaches the callback.
        panel->useButtons().at(1)->click();
        QCOMPARE(used, QStringLiteral("¿Me compartes tu número de pedido?"));
        QVERIFY(!snapshot(panel, QStringLiteral("chat/panels/ai-light")).isEmpty());
    }

    void aiEmptyAndFailure()
    {
        ChatFixture f;
        QVERIFY(f.started());
        f.standIn().on("GET", api("/contact-center/conversations/conv-1/messages")).json(QJsonObject {{"data", QJsonArray {}}});
        f.standIn().on("GET", api("/contact-center/conversations/conv-1/messages")).status(500).json(QJsonObject {}).times(1);
        auto *panel = showPanel<AiPanel>(f, conversationOf(QStringLiteral("+5215512345678")), [](const QString &) { }, [] { });
        QTRY_COMPARE(panel->body()->page(), SidePanelBody::Page::failure);
        QVERIFY(panel->body()->failureText().startsWith(QStringLiteral("No se pudo cargar")));
        panel->refreshButton()->click();
        QTRY_COMPARE(panel->body()->page(), SidePanelBody::Page::empty);
        QCOMPARE(panel->body()->emptyView()->title(), QStringLiteral("Sin sugerencias por ahora"));
    }

    // Puts two banners in one host, one with a summary and one whose summary is only spaces. The
    // first appears once its answer arrives, with its details folded; the second has nothing to
    // say and must stay hidden.
    void transferBanner()
    {
        ChatFixture f;
        QVERIFY(f.started());
        f.standIn().on("GET", api("/ai/conversations/conv-1/summary")).json(QJsonObject {{"data", QJsonObject {
            {"summary", "El cliente pide un reembolso."}, {"topics", QJsonArray {"reembolso"}}, {"sentiment", "neutral"},
            {"key_facts", QJsonArray {"Pedido 123"}}}}});
        f.standIn().on("GET", api("/ai/conversations/conv-2/summary")).json(QJsonObject {{"data", QJsonObject {{"summary", "   "}}}});
        f.host = std::make_unique<QWidget>();
        auto *banner = new AiTransferBanner(QStringLiteral("conv-1"), f.host.get());
        auto *blank = new AiTransferBanner(QStringLiteral("conv-2"), f.host.get());
        f.host->show();
        QTRY_VERIFY(banner->isVisibleTo(f.host.get()));
        QVERIFY(!banner->details()->isVisibleTo(banner));
        banner->toggleButton()->click();
        QVERIFY(banner->isExpanded());
        QVERIFY(banner->details()->isVisibleTo(banner));
        QTRY_COMPARE(f.requests("GET", api("/ai/conversations/conv-2/summary")).size(), 1);
        // Hidden is also the starting state, so the check needs the answer to have had its chance.
        // The test waits for the request and then gives the event loop one more turn before
        // looking.
        QTest::qWait(0);
        QVERIFY(!blank->isVisibleTo(f.host.get()));
    }

    // ---- CRM

    void crmWithoutIdentifierAsksNothing()
    {
        ChatFixture f;
        QVERIFY(f.started());
        auto *panel = showPanel<CrmPanel>(f, conversationOf(QStringLiteral("  ")));
        QTRY_COMPARE(panel->body()->page(), SidePanelBody::Page::empty);
        QCOMPARE(panel->body()->emptyView()->title(), QStringLiteral("Sin contacto CRM"));
        QCOMPARE(f.standIn().requestCount(), 0);
    }

    // Separates "the CRM does not know this person" from "the CRM did not answer": a 404 leads to
    // the empty page, a 503 to the failure page. It also shows the choice of endpoint, by email
    // for an address with @ and by phone for a number, with the address trimmed.
    void crmLookupFailures()
    {
        ChatFixture f;
        QVERIFY(f.started());
        f.standIn().on("GET", api("/crm/contacts/by-email")).status(404).json(QJsonObject {{"message", "no"}});
        f.standIn().on("GET", api("/crm/contacts/by-phone")).status(503).json(QJsonObject {});
        auto *unknown = showPanel<CrmPanel>(f, conversationOf(QStringLiteral(" ana@example.test ")));
        QTRY_COMPARE(unknown->body()->page(), SidePanelBody::Page::empty);
        QCOMPARE(f.requests("GET", api("/crm/contacts/by-email")).constLast().queryValue("email"),
            QStringLiteral("ana@example.test"));
        // A server that cannot answer is not "no contact".
        auto *down = showPanel<CrmPanel>(f, conversationOf(QStringLiteral("+5215512345678")));
        QTRY_COMPARE(down->body()->page(), SidePanelBody::Page::failure);
        // The failure text has several lines; the first is the fixed heading, and the rest is left
        // out of the comparison.
        QCOMPARE(down->body()->failureText().section(QLatin1Char('\n'), 0, 0), QStringLiteral("No se pudo cargar"));
    }

    // Section 0 holds the deals, 1 the tickets and 2 the activities. Checks the records as drawn,
    // then three actions: a won deal that succeeds and reloads the records, a ticket taken by the
    // agent, and a lost deal that the server refuses.
    void crmRecordsAndActions()
    {
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installPanelsDemo(f.standIn());
        f.standIn().on("POST", api("/crm/deals/:id/lost")).status(500).json(QJsonObject {});
        auto *panel = showPanel<CrmPanel>(f, conversationOf(QStringLiteral("+5215512345678")));
        QTRY_COMPARE(panel->relatedBody()->page(), SidePanelBody::Page::content);
        QCOMPARE(panel->contactLabel()->toolTip(), QStringLiteral("Lucía Fernández"));
        QWidget *deals = panel->section(0);
        // Amounts are printed without needless decimals: 1500 stays "$1500" and 2500.5 keeps its
        // one digit.
        QCOMPARE(labelsNamed(deals, QStringLiteral("crmDealValue")),
            (QStringList {QStringLiteral("$1500 MXN"), QStringLiteral("$2500.5 MXN")}));
        QCOMPARE(labelsNamed(deals, QStringLiteral("crmStatusChip")),
            (QStringList {QStringLiteral("open"), QStringLiteral("Ganado")}));
        QCOMPARE(labelNamed(deals, QStringLiteral("crmSectionCount"))->text(), QStringLiteral("2"));
        QWidget *tickets = panel->section(1);
        QCOMPARE(labelsNamed(tickets, QStringLiteral("crmCardTitle")),
            QStringList {QStringLiteral("#42 No llega la factura de marzo")});
        QVERIFY(buttonWithText(tickets, QStringLiteral("Asignarme")) != nullptr);

        // Taken just before the action, so the + 1 below stands for the single reload that a
        // completed action causes.
        const int relatedLoads = int(f.requests("GET", api("/crm/contacts/crm-7/related")).size());
        buttonWithText(deals, QStringLiteral("Ganado"))->click();
        QTRY_COMPARE(snackText(f.host.get()), QStringLiteral("Acción completada"));
        QCOMPARE(f.requests("POST", api("/crm/deals/d1/won")).size(), 1);
        QTRY_COMPARE(f.requests("GET", api("/crm/contacts/crm-7/related")).size(), relatedLoads + 1);

        // The section is fetched again rather than kept in a variable, because the reload after
        // the won deal may have rebuilt the cards.
        buttonWithText(panel->section(1), QStringLiteral("Asignarme"))->click();
        QTRY_COMPARE(f.requests("POST", api("/crm/tickets/t1/assign")).size(), 1);
        // The panel sends the literal word "me" and does not need to know the agent's id.
        QCOMPARE(lastBody(f, "POST", api("/crm/tickets/t1/assign")).value("agent_id").toString(), QStringLiteral("me"));

        buttonWithText(panel->section(0), QStringLiteral("Perdido"))->click();
        QTRY_COMPARE(snackText(f.host.get()), QStringLiteral("No se pudo completar la acción"));
        QCOMPARE(lastBody(f, "POST", api("/crm/deals/d1/lost")).value("lost_reason").toString(), QString());
    }

    // Opens the create dialog from each section's add button and compares whole bodies, so an
    // extra or missing key fails as well. The contact id crm-7 comes from the loaded contact, not
    // from the dialog.
    void crmCreateDialogs()
    {
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installPanelsDemo(f.standIn());
        auto *panel = showPanel<CrmPanel>(f, conversationOf(QStringLiteral("+5215512345678")));
        QTRY_COMPARE(panel->relatedBody()->page(), SidePanelBody::Page::content);

        panel->section(0)->findChild<QToolButton *>(QStringLiteral("crmAdd"))->click();
        CrmRecordDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog<CrmRecordDialog>()) != nullptr);
        // The amount has a comma, which parseValue does not accept as a number, so the body
        // further down carries 0. The title is still empty, so this first save is stopped by the
        // required field and the dialog stays open.
        dialog->valueField()->setText(QStringLiteral("1,500"));
        dialog->saveButton()->click();
        QVERIFY(dialog->errorLabel()->isVisibleTo(dialog));
        QCOMPARE(dialog->errorLabel()->text(), QStringLiteral("Este campo es obligatorio"));
        // One typed letter is enough to take the error away. The setText that follows replaces
        // that letter, so it does not reach the title.
        QTest::keyClick(dialog->requiredField(), Qt::Key_A);
        QVERIFY(!dialog->errorLabel()->isVisibleTo(dialog));
        dialog->requiredField()->setText(QStringLiteral("  Licencias extra "));
        dialog->saveButton()->click();
        QTRY_COMPARE(f.requests("POST", api("/crm/deals")).size(), 1);
        QCOMPARE(lastBody(f, "POST", api("/crm/deals")),
            (QJsonObject {{"title", "Licencias extra"}, {"contact_id", "crm-7"}, {"value", 0}, {"currency", "MXN"}}));

        panel->section(1)->findChild<QToolButton *>(QStringLiteral("crmAdd"))->click();
        QTRY_VERIFY((dialog = openDialog<CrmRecordDialog>()) != nullptr);
        QCOMPARE(dialog->choiceBox()->currentText(), QStringLiteral("medium"));
        dialog->requiredField()->setText(QStringLiteral("Cobro doble"));
        dialog->textField()->setPlainText(QStringLiteral(" Se cobró dos veces "));
        dialog->choiceBox()->setCurrentText(QStringLiteral("urgent"));
        dialog->saveButton()->click();
        QTRY_COMPARE(f.requests("POST", api("/crm/tickets")).size(), 1);
        // The ticket carries the conversation id and channel as well as the contact, which ties it
        // back to this chat. The category is sent as an empty string, not left out.
        QCOMPARE(lastBody(f, "POST", api("/crm/tickets")),
            (QJsonObject {{"subject", "Cobro doble"}, {"description", "Se cobró dos veces"}, {"priority", "urgent"},
                {"category", ""}, {"contact_id", "crm-7"}, {"conversation_id", "conv-1"}, {"channel", "whatsapp"}}));

        panel->section(2)->findChild<QToolButton *>(QStringLiteral("crmAdd"))->click();
        QTRY_VERIFY((dialog = openDialog<CrmRecordDialog>()) != nullptr);
        dialog->reject();
        QTRY_VERIFY(openDialog<CrmRecordDialog>() == nullptr);
        QVERIFY(f.requests("POST", api("/crm/activities")).isEmpty());
        QCOMPARE(CrmRecordDialog::parseValue(QStringLiteral("2500.5")), 2500.5);
        QCOMPARE(CrmRecordDialog::parseValue(QStringLiteral("abc")), 0.0);
        QCOMPARE(CrmRecordDialog::parseValue(QStringLiteral("nan")), 0.0);
    }

    // ---- documents

    void documentsListEmptyAndFailure()
    {
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        auto *panel = showPanel<DocumentsPanel>(f, conversationOf(QStringLiteral("+5215512345678")), [] { });
        // The tester watches the model's signals and structure from before the first load and
        // reports a broken model contract as a test failure, which row counts alone would not
        // reveal.
        QAbstractItemModelTester tester(panel->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTRY_COMPARE(panel->body()->page(), SidePanelBody::Page::content);
        QCOMPARE(panel->model()->rowCount(), 2);
        QCOMPARE(panel->model()->index(0).data(DocumentListModel::SizeRole).toString(), QStringLiteral("2 KB"));
        QCOMPARE(f.requests("GET", api("/documents")).constLast().queryValue("contact_key"), QStringLiteral("+5215512345678"));

        auto *unlinked = showPanel<DocumentsPanel>(f, conversationOf(QString()), [] { });
        // Uploads are stored under the customer's identifier, so without one the button is
        // disabled. The empty page then gives that reason, unlike the subtitle at the end, which
        // invites an upload.
        QVERIFY(!unlinked->uploadButton()->isEnabled());
        f.standIn().on("GET", api("/documents")).json(QJsonObject {{"data", QJsonArray {}}});
        QTRY_COMPARE(unlinked->body()->page(), SidePanelBody::Page::empty);
        QCOMPARE(unlinked->body()->emptyView()->subtitle(), QStringLiteral("No hay un cliente asociado a esta conversación."));

        // A server error is said to be one, not shown as "no documents".
        f.standIn().on("GET", api("/documents")).status(500).json(QJsonObject {});
        auto *failed = showPanel<DocumentsPanel>(f, conversationOf(QStringLiteral("+5215512345678")), [] { });
        QTRY_COMPARE(failed->body()->page(), SidePanelBody::Page::failure);
        // A newer rule for the same path takes over from the lasting 500, so the retry button
        // finds a server that works again.
        f.standIn().on("GET", api("/documents")).json(QJsonObject {{"data", QJsonArray {}}});
        failed->body()->retryButton()->click();
        QTRY_COMPARE(failed->body()->page(), SidePanelBody::Page::empty);
        QCOMPARE(failed->body()->emptyView()->subtitle(), QStringLiteral("Sube archivos del cliente para tenerlos a mano."));
    }

    // The link comes from the server, so the rows fix which schemes may be handed to the system:
    // http and https. Others are refused with a message that gives the reason, and an empty link
    // gets the general one. The message column is blank for opened rows, as they must show no
    // message.
    void documentsOpenOnlyWebLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("message");
        QTest::newRow("https") << "https://storage.test/f?sig=1" << true << "";
        QTest::newRow("http") << "http://storage.test/f" << true << "";
        QTest::newRow("file") << "file:///etc/passwd" << false << "No se abrió el documento: su enlace no es una dirección web";
        QTest::newRow("custom scheme") << "ms-settings:privacy" << false << "No se abrió el documento: su enlace no es una dirección web";
        QTest::newRow("empty") << "" << false << "No se pudo abrir el documento";
    }
    void documentsOpenOnlyWebLinks()
    {
        QFETCH(QString, link);
        QFETCH(bool, opened);
        QFETCH(QString, message);
        // Declared before the fixture because the opener holds a reference to it; locals are
        // destroyed in reverse order, so the list outlives the fixture.
        QList<QUrl> launched;
        // The recorder takes the place of the system browser, so the test starts no program and
        // can show that a refused link was not launched. Returning true reports the launch as
        // done.
        ChatFixture f({browserOpenerProvider.overrideWithValue(BrowserOpener([&launched](const QUrl &url) {
            launched.append(url);
            return true;
        }))});
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        f.standIn().on("GET", api("/storage/files/:id/presigned")).json(QJsonObject {{"url", link}});
        auto *panel = showPanel<DocumentsPanel>(f, conversationOf(QStringLiteral("+5215512345678")), [] { });
        QTRY_COMPARE(panel->model()->rowCount(), 2);
        // A list view receives its mouse events on the viewport, and visualRect is in viewport
        // coordinates, so the click must be sent there and not to the list itself.
        QTest::mouseClick(panel->list()->viewport(), Qt::LeftButton, {}, panel->list()->visualRect(panel->model()->index(0)).center());
        QTRY_COMPARE(f.requests("GET", api("/storage/files/f-101/presigned")).size(), 1);
        if (opened) {
            QTRY_COMPARE(launched, QList<QUrl> {QUrl(link)});
            QVERIFY(snackText(f.host.get()).isEmpty());
        } else {
            QTRY_COMPARE(snackText(f.host.get()), message);
            QVERIFY(launched.isEmpty());
        }
    }

    // An upload has two steps: the file goes to storage, then a document record is created that
    // points to it. The test covers a cancelled file dialog, the busy state in between, both
    // requests and the reload of the list.
    void documentsUpload()
    {
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        QFile file(f.home->filePath(QStringLiteral("contrato firmado.pdf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The size is known, 1200 bytes, and returns as file_size in the record. The content is
        // plain filler, so the type "pdf" has to come from the file's name.
        file.write(QByteArray(1200, 'x'));
        file.close();
        auto *panel = showPanel<DocumentsPanel>(f, conversationOf(QStringLiteral("+5215512345678")), [] { });
        QTRY_COMPARE(panel->body()->page(), SidePanelBody::Page::content);
        // Cancelling the file dialog changes nothing.
        f.openAnswer.reset();
        panel->uploadButton()->click();
        QTest::qWait(0);
        QVERIFY(!panel->isUploading());
        const int lists = int(f.requests("GET", api("/documents")).size());
        // The delay keeps the upload under way long enough for the poll to see the busy state and
        // the disabled button; an immediate answer could finish between two polls.
        f.standIn().on("POST", api("/storage/upload")).delay(std::chrono::milliseconds(150))
            .json(QJsonObject {{"id", "file-9"}, {"size", 1200}});
        f.openAnswer = PickedFile {QStringLiteral("contrato firmado.pdf"), file.fileName()};
        panel->uploadButton()->click();
        QTRY_VERIFY(panel->isUploading());
        QVERIFY(!panel->uploadButton()->isEnabled());
        QTRY_COMPARE(snackText(f.host.get()), QStringLiteral("Documento subido"));
        QVERIFY(!panel->isUploading());
        // file_path holds the id that the storage answered with, "file-9", not the path on disk.
        QCOMPARE(lastBody(f, "POST", api("/documents")),
            (QJsonObject {{"name", "contrato firmado.pdf"}, {"type", "pdf"}, {"contact_key", "+5215512345678"},
                {"file_path", "file-9"}, {"file_size", 1200}}));
        QTRY_COMPARE(f.requests("GET", api("/documents")).size(), lists + 1);
    }

    // ---- knowledge base

    void knowledgeBaseSearchInsertAndVote()
    {
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        f.standIn().on("POST", api("/crm/knowledge-base/kb-2/feedback")).status(500).json(QJsonObject {});
        QString inserted;
        auto *panel = showPanel<KbPanel>(f, [&inserted](const QString &text) { inserted = text; }, [] { });
        QTRY_COMPARE(panel->cards().size(), 2);
        QCOMPARE(f.requests("GET", api("/crm/knowledge-base")).constLast().queryValue("limit"), QStringLiteral("50"));
        // Typing alone sends no search; it takes the Return key below. The spaces around the word
        // are there to show that the query is trimmed before it is sent.
        QTest::keyClicks(panel->searchField(), QStringLiteral("  reembolso "));
        QVERIFY(f.requests("POST", api("/crm/knowledge-base/search")).isEmpty());
        QVERIFY(panel->clearButton()->isVisibleTo(panel));
        // Slows the search by 300 ms so the loading page stays up long enough to be seen by the
        // next check.
        f.standIn().on("POST", api("/crm/knowledge-base/search")).delay(std::chrono::milliseconds(300))
            .fixture(QStringLiteral("conversations/kb_articles.json"));
        QTest::keyClick(panel->searchField(), Qt::Key_Return);
        // Another query is another list: the ring shows until it arrives.
        QTRY_COMPARE(panel->body()->page(), SidePanelBody::Page::loading);
        QTRY_COMPARE(f.requests("POST", api("/crm/knowledge-base/search")).size(), 1);
        QCOMPARE(lastBody(f, "POST", api("/crm/knowledge-base/search")), (QJsonObject {{"query", "reembolso"}}));
        QTRY_COMPARE(panel->cards().size(), 2);

        panel->cards().at(0)->tapHead();
        QTRY_VERIFY(panel->cards().at(0)->isExpanded());
        panel->cards().at(1)->tapHead();
        QTRY_VERIFY(panel->cards().at(1)->isExpanded());
        // Opening the second card closed the first: the panel keeps a single expanded id, which
        // clearing the search resets.
        QVERIFY(!panel->cards().at(0)->isExpanded());
        panel->cards().at(1)->insertButton()->click();
        QCOMPARE(inserted, QStringLiteral("Lunes a viernes de 9 a 18 h."));
        panel->cards().at(1)->copyButton()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Lunes a viernes de 9 a 18 h."));
        QTRY_COMPARE(snackText(f.host.get()), QStringLiteral("Artículo copiado"));

        // A refused vote is taken back: the two buttons return.
        panel->cards().at(1)->upButton()->click();
        QTRY_COMPARE(f.requests("POST", api("/crm/knowledge-base/kb-2/feedback")).size(), 1);
        QCOMPARE(lastBody(f, "POST", api("/crm/knowledge-base/kb-2/feedback")), (QJsonObject {{"helpful", true}}));
        QTRY_VERIFY(panel->cards().at(1)->upButton() != nullptr);
        // From here votes are accepted, with a 204 that has no body, so the panel must not expect
        // JSON in the answer.
        f.standIn().on("POST", api("/crm/knowledge-base/kb-2/feedback")).status(204);
        panel->cards().at(1)->downButton()->click();
        QTRY_COMPARE(snackText(f.host.get()), QStringLiteral("Gracias por tu feedback"));
        // Once a vote is accepted a mark takes the place of the buttons, and they no longer exist.
        // Calls to upButton and downButton need a card that has no vote on it.
        QTRY_VERIFY(panel->cards().at(1)->voteMark() != nullptr);
        QVERIFY(panel->cards().at(1)->upButton() == nullptr);

        panel->clearButton()->click();
        QVERIFY(!panel->expandedId());
        // One request came from opening the panel and the second comes from clearing the search,
        // which loads the full list again rather than repeating a query.
        QTRY_COMPARE(f.requests("GET", api("/crm/knowledge-base")).size(), 2);
    }

    void knowledgeBaseFailureAndEmpty()
    {
        ChatFixture f;
        QVERIFY(f.started());
        // The lasting answer is an empty list and the rule after it fails once, so the first load
        // shows the failure and the refresh reaches the empty page.
        f.standIn().on("GET", api("/crm/knowledge-base")).json(QJsonObject {{"data", QJsonObject {{"articles", QJsonArray {}}}}});
        f.standIn().on("GET", api("/crm/knowledge-base")).status(500).json(QJsonObject {}).times(1);
        auto *panel = showPanel<KbPanel>(f, [](const QString &) { }, [] { });
        QTRY_COMPARE(panel->body()->page(), SidePanelBody::Page::failure);
        panel->refreshButton()->click();
        QTRY_COMPARE(panel->body()->page(), SidePanelBody::Page::empty);
        QCOMPARE(panel->body()->emptyView()->title(), QStringLiteral("Sin artículos"));
    }

    // ---- forms

    void numberCoercion_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QJsonValue>("sent");
        QTest::newRow("integer") << "12" << QJsonValue(12);
        QTest::newRow("negative integer") << "-7" << QJsonValue(-7);
        QTest::newRow("decimal") << "12.5" << QJsonValue(12.5);
        QTest::newRow("decimal comma stays text") << "12,5" << QJsonValue(QStringLiteral("12,5"));
        QTest::newRow("words stay text") << "doce" << QJsonValue(QStringLiteral("doce"));
        QTest::newRow("infinity stays text") << "inf" << QJsonValue(QStringLiteral("inf"));
        // Twenty-one digits do not fit in 64 bits, whose largest signed value has nineteen, so the
        // number goes out as a double and loses its last digits.
        QTest::newRow("huge integer as decimal") << "123456789012345678901" << QJsonValue(123456789012345678901.0);
    }
    void numberCoercion()
    {
        QFETCH(QString, typed);
        QFETCH(QJsonValue, sent);
        QCOMPARE(formNumberValue(typed), sent);
    }

    // The first row leaves just the text missing and the second just the switch, so each required
    // field is tested alone. In the third the switch is clicked twice and ends off, which still
    // counts as an answer: false is sent.
    void formValidation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("toggles");
        QTest::addColumn<bool>("sent");
        QTest::newRow("blank required text") << "   " << 1 << false;
        QTest::newRow("switch never moved") << "hola" << 0 << false;
        QTest::newRow("switch moved on and off") << "hola" << 2 << true;
    }
    void formValidation()
    {
        QFETCH(QString, text);
        QFETCH(int, toggles);
        QFETCH(bool, sent);
        ConversationForm form;
        form.id = QStringLiteral("f1");
        form.name = QStringLiteral("Caso");
        FormField name {.name = "nombre", .label = "Nombre", .type = "text", .required = true};
        FormField agree {.name = "acepta", .label = "", .type = "boolean", .required = true};
        FormField amount {.name = "monto", .label = "Monto", .type = "number"};
        FormField tags {.name = "temas", .label = "Temas", .type = "multiselect", .options = {"a", "b", "c"}};
        // The default "z" is not one of the options, so the box can select nothing and its index
        // is -1. The stored answer is kept all the same and is sent as "z".
        FormField pick {.name = "canal", .label = "Canal", .type = "select", .options = {"x", "y"}, .defaultValue = "z"};
        form.fields = {name, agree, amount, tags, pick};
        std::optional<QJsonObject> submitted;
        // FormCard gets its work done through callbacks, so a bare widget is enough here. The
        // captured variable is declared before the host, and so outlives the card.
        QWidget host;
        auto *card = new FormCard(form, [&submitted](QString, QJsonObject answers) -> QCoro::Task<> {
            submitted = answers;
            co_return;
        }, [] { }, &host);
        host.show();
        card->setExpanded(true);
        qobject_cast<QLineEdit *>(card->control("nombre"))->setText(text);
        qobject_cast<QLineEdit *>(card->control("monto"))->setText(QStringLiteral("12"));
        for (int i = 0; i < toggles; ++i) {
            qobject_cast<QCheckBox *>(card->control("acepta"))->click();
        }
        const auto chips = card->control("temas")->findChildren<QToolButton *>();
        // The chips follow the option order, so the third is clicked before the first. The answer
        // keeps the order of the clicks and is sent as c, a.
        chips.at(2)->click();
        chips.at(0)->click();
        QCOMPARE(qobject_cast<QComboBox *>(card->control("canal"))->currentIndex(), -1);
        // submit is a coroutine; it is started here without waiting and its result is observed by
        // polling the snack bar and the captured answers.
        kit::fireAndForget(card->submit());
        if (!sent) {
            QTRY_COMPARE(snackText(&host), QStringLiteral("Completa los campos obligatorios"));
            // The refusal must happen before the submit callback is reached, so the missing field
            // costs no request.
            QVERIFY(!submitted);
            return;
        }
        QTRY_VERIFY(submitted.has_value());
        QCOMPARE(*submitted, (QJsonObject {{"nombre", "hola"}, {"acepta", false}, {"monto", 12},
                                 {"temas", QJsonArray {"c", "a"}}, {"canal", "z"}}));
        QTRY_COMPARE(snackText(&host), QStringLiteral("Formulario enviado"));
        QVERIFY(!card->isExpanded());
    }

    // The default date does not exist, as February 2024 has 29 days, so it cannot be read and the
    // picker needs another starting date. The picked date must then reach the stored value, the
    // label and the submitted answers in the same ISO form.
    void formDateField()
    {
        ConversationForm form;
        form.id = QStringLiteral("f2");
        form.name = QStringLiteral("Cita");
        FormField when {.name = "fecha", .label = "Fecha", .type = "date", .required = true, .defaultValue = "2024-02-30"};
        form.fields = {when};
        std::optional<QJsonObject> submitted;
        QList<QDate> initials;
        // Replaces the date dialog with a coroutine that notes the three dates it was given and
        // answers at once, so no window has to be operated.
        setFormDatePicker([&initials](QDate initial, QDate first, QDate last) -> QCoro::Task<std::optional<QDate>> {
            initials << initial << first << last;
            co_return QDate(2026, 3, 4);
        });
        QWidget host;
        auto *card = new FormCard(form, [&submitted](QString, QJsonObject answers) -> QCoro::Task<> {
            submitted = answers;
            co_return;
        }, [] { }, &host);
        host.show();
        card->pickDate(QStringLiteral("fecha"));
        QTRY_COMPARE(card->storedValue(QStringLiteral("fecha")).toString(), QStringLiteral("2026-03-04"));
        // The picker hook is shared beyond this card and holds a reference to the local list
        // above, so it must be cleared before the test returns.
        setFormDatePicker({});
        // An unreadable stored date opens the picker at today, within five years either side.
        const QDate today = QDate::currentDate();
        // The limits are the first of January five years back and five years on. A picker opened
        // during 2026 would run from 2021-01-01 to 2031-01-01.
        QCOMPARE(initials, (QList<QDate> {today, QDate(today.year() - 5, 1, 1), QDate(today.year() + 5, 1, 1)}));
        QCOMPARE(card->control("fecha")->findChild<QLabel *>(QStringLiteral("formDateText"))->text(),
            QStringLiteral("2026-03-04"));
        kit::fireAndForget(card->submit());
        QTRY_VERIFY(submitted.has_value());
        QCOMPARE(*submitted, (QJsonObject {{"fecha", "2026-03-04"}}));
    }

    // Sends a form that is refused once and then accepted, and checks that the card keeps its
    // state through both. A second panel then covers a failed load and its retry.
    void formsPanelLoadSubmitAndFailure()
    {
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        f.standIn().on("POST", api("/contact-center/conversations/conv-1/form-responses")).status(500).json(QJsonObject {}).times(1);
        auto *panel = showPanel<FormsPanel>(f, conversationOf(QStringLiteral("+5215512345678")), [] { });
        QTRY_COMPARE(panel->cards().size(), 1);
        QCOMPARE(f.requests("GET", api("/contact-center/forms/by-trigger")).constLast().query.size() > 0, true);
        // Each past response is one list: the form's name first, then "field: value" lines, with a
        // boolean written as true.
        QTRY_COMPARE(panel->submittedTexts(), (QList<QStringList> {{QStringLiteral("Cierre de caso"),
                                                 QStringLiteral("motivo: duda"), QStringLiteral("resuelto: true")}}));
        FormCard *card = panel->cards().at(0);
        QTest::mouseClick(card->header(), Qt::LeftButton);
        QVERIFY(card->isExpanded());
        auto *motivo = qobject_cast<QComboBox *>(card->control("motivo"));
        motivo->setCurrentIndex(1);
        // QComboBox emits activated for a choice made by the user and not for setCurrentIndex, so
        // the test emits it by hand to stand for the agent's choice.
        emit motivo->activated(1);
        card->submitButton()->click();
        QTRY_COMPARE(snackText(f.host.get()), QStringLiteral("No se pudo enviar el formulario"));
        // After a refusal the card stays open with its answers, so the second click can send the
        // same form without filling it in again.
        QVERIFY(card->isExpanded());
        card->submitButton()->click();
        QTRY_COMPARE(snackText(f.host.get()), QStringLiteral("Formulario enviado"));
        QCOMPARE(lastBody(f, "POST", api("/contact-center/conversations/conv-1/form-responses")),
            (QJsonObject {{"form_id", "f1"}, {"response_data", QJsonObject {{"motivo", "duda"}}}}));
        // One load from opening the panel and one after the accepted submission; the refused one
        // causes none.
        QTRY_COMPARE(f.requests("GET", api("/contact-center/conversations/conv-1/form-responses")).size(), 2);
        // Compares pointers: reloading the responses must not rebuild the form cards, or answers
        // being typed in another form would be lost.
        QCOMPARE(panel->cards().at(0), card);

        f.standIn().on("GET", api("/contact-center/forms/by-trigger")).status(500).json(QJsonObject {});
        // This panel gets another conversation and another team, so its load shares neither id
        // with the first panel's.
        AgentConversation other = conversationOf(QStringLiteral("+5215512345678"));
        other.id = QStringLiteral("conv-9");
        other.assignedTeamId = QStringLiteral("team-9");
        auto *failed = showPanel<FormsPanel>(f, other, [] { });
        QTRY_COMPARE(failed->body()->page(), SidePanelBody::Page::failure);
        // Both answers are replaced before the retry, the forms and the past responses, so the
        // panel has nothing to show from either and reaches the empty page.
        f.standIn().on("GET", api("/contact-center/forms/by-trigger")).json(QJsonObject {{"forms", QJsonArray {}}});
        f.standIn().on("GET", api("/contact-center/conversations/:id/form-responses")).json(QJsonObject {{"responses", QJsonArray {}}});
        failed->body()->retryButton()->click();
        QTRY_COMPARE(failed->body()->page(), SidePanelBody::Page::empty);
        QCOMPARE(failed->body()->emptyView()->title(), QStringLiteral("Sin formularios"));
    }

    // ---- pictures

    void pictures_data()
    {
        QTest::addColumn<AppBrightness>("mode");
        QTest::newRow("light") << AppBrightness::light;
        QTest::newRow("dark") << AppBrightness::dark;
    }
    // Takes one picture of each panel per theme, waiting before each shot until the content has
    // arrived, so that no loading ring is caught. The theme is applied before the widgets are
    // built.
    void pictures()
    {
        QFETCH(AppBrightness, mode);
        AppTheme::apply(mode);
        ChatFixture f;
        QVERIFY(f.started());
        testsupport::installConversationsDemo(f.standIn());
        testsupport::installPanelsDemo(f.standIn());
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const AgentConversation conversation = conversationOf(QStringLiteral("+5215512345678"));
        // The whole host is captured, with the strip around the panel, and the row tag ends the
        // name, as in "chat/panels/customer-dark". A failed check returns from the lambda alone,
        // so it is recorded while the remaining pictures are still taken.
        const auto picture = [&](QWidget *panel, const QString &name) {
            QVERIFY(!snapshot(f.host.get(), QStringLiteral("chat/panels/") + name + QLatin1Char('-') + tag).isEmpty());
            Q_UNUSED(panel);
        };
        auto *customer = showPanel<CustomerPanel>(f, conversation, [] { });
        QTRY_COMPARE(customer->historyTexts().size(), 4);
        picture(customer, QStringLiteral("customer"));
        auto *ai = showPanel<AiPanel>(f, conversation, [](const QString &) { }, [] { });
        QTRY_COMPARE(ai->body()->page(), SidePanelBody::Page::content);
        picture(ai, QStringLiteral("ai"));
        auto *crm = showPanel<CrmPanel>(f, conversation);
        QTRY_COMPARE(crm->relatedBody()->page(), SidePanelBody::Page::content);
        picture(crm, QStringLiteral("crm"));
        auto *documents = showPanel<DocumentsPanel>(f, conversation, [] { });
        QTRY_COMPARE(documents->body()->page(), SidePanelBody::Page::content);
        picture(documents, QStringLiteral("documents"));
        auto *kb = showPanel<KbPanel>(f, [](const QString &) { }, [] { });
        QTRY_COMPARE(kb->cards().size(), 2);
        kb->cards().at(0)->tapHead();
        QTRY_VERIFY(kb->cards().at(0)->isExpanded());
        picture(kb, QStringLiteral("kb"));
        auto *forms = showPanel<FormsPanel>(f, conversation, [] { });
        QTRY_COMPARE(forms->cards().size(), 1);
        forms->cards().at(0)->setExpanded(true);
        picture(forms, QStringLiteral("forms"));
        // Changed after the good documents picture, so the same panel can now be shown in its
        // failure state.
        f.standIn().on("GET", api("/documents")).status(500).json(QJsonObject {});
        auto *failed = showPanel<DocumentsPanel>(f, conversation, [] { });
        QTRY_COMPARE(failed->body()->page(), SidePanelBody::Page::failure);
        picture(failed, QStringLiteral("documents-failed"));
        // Drops the last panel before the dialog is drawn on its own. The dialog has no parent to
        // own it, so it is deleted by hand below.
        f.host.reset();
        auto *dialog = new CrmRecordDialog(CrmRecordDialog::Kind::ticket, nullptr);
        QVERIFY(!snapshot(dialog, QStringLiteral("chat/panels/crm-ticket-dialog-") + tag).isEmpty());
        delete dialog;
        AppTheme::apply(AppBrightness::light);
    }
};

// Supplies main with a QApplication, which widgets need, and runs the slots of the class. The moc
// output is included after it because a class with Q_OBJECT defined in a .cpp file has no header
// for the build to process.
QTEST_MAIN(TestSidePanels)
#include "tst_side_panels.moc"
