#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "app/tervanis_app.h"
#include "core/network/api_client.h"
#include "data/providers/conversation_providers.h"
#include "data/providers/internal_chat_providers.h"
#include "data/providers/shell_selections.h"
#include "data/repositories/api_conversation_history_repository.h"
#include "data/repositories/api_crm_directory_repository.h"
#include "features/chat/chat_center.h"
#include "features/chat/conversation_inbox.h"
#include "features/contacts/contacts_providers.h"
#include "features/shell/app_shell.h"
#include "kit/http/http_client.h"
#include "services/session/auth_controller.h"
#include "support/demo_client.h"
#include "support/platform_standin.h"
#include "support/standin_app.h"
#include "support/standin_wait.h"

#include <memory>

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QSet>

using namespace tervanis;
using tervanis::testsupport::PlatformStandIn;
using tervanis::testsupport::StandInRequest;
using tervanis::testsupport::waitForTask;

namespace {

const QString kSentinel = QStringLiteral("/api/v1/test-sentinel");
// Answered late: asked for just before the sign-out, its answer comes after it.
const QString kInFlight = QStringLiteral("/api/v1/contact-center/conversations/me/active");
// Refused for a moment: its retry is still waiting when the user signs out.
const QString kRetrying = QStringLiteral("/api/v1/users");

// Numbers the requests of the shared client in the order it sends them (re-sends and retries included), last
// of its interceptors, so the stand-in's record tells which were sent after a moment, however late they arrive.
class SendOrder : public kit::HttpInterceptor
{
public:
    static constexpr auto kHeader = "X-Test-Send-Order";

    QCoro::Task<kit::HttpStep> onRequest(kit::HttpRequest request) override
    {
        request.setHeader(kHeader, QByteArray::number(++m_sent));
        co_return kit::HttpStep::next(std::move(request));
    }
    quint64 sent() const { return m_sent; }

private:
    quint64 m_sent = 0;
};

QCoro::Task<> getSentinel(QString url, QString caFile)
{
    kit::HttpClientOptions options;
    options.extraCaCertificates = kit::HttpClientOptions::loadCaFile(caFile);
    kit::HttpClient client(options);
    co_await client.get(url);
}

// The whole window on the demo platform, as a user meets it, its requests numbered as they are sent.
struct WholeApp : testsupport::StandInApp
{
    std::shared_ptr<SendOrder> order = std::make_shared<SendOrder>();

    bool start()
    {
        if (!wire()) {
            return false;
        }
        container->read(httpClientProvider)->addInterceptor(order);
        return openWindow();
    }

    bool signOut()
    {
        return !waitForTask(testsupport::completes(container->notifier(authControllerProvider).logout())).error;
    }
};

QString describe(const StandInRequest &request)
{
    const QByteArray order = request.header(SendOrder::kHeader);
    return QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path
        + (order.isEmpty() ? QString() : QStringLiteral(" #") + QString::fromLatin1(order))
        + (request.header("Authorization").isEmpty() ? QStringLiteral(" (sin token)") : QStringLiteral(" (con token)"));
}

} // namespace

// The whole application against the stand-in: after a sign-out nothing of that session reaches the platform.
class TestSignOutSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nothingOfTheSessionGoesOutAfterSignOut()
    {
        WholeApp app;
        QVERIFY(app.start());
        PlatformStandIn &standIn = app.standIn;
        kit::ProviderContainer &container = *app.container;
        // Outlasts the in-flight answer: once it is back, every late answer and waiting retry had its turn.
        standIn.on("GET", kSentinel).delay(std::chrono::milliseconds(1500)).json(QJsonObject {{"ok", true}});
        QVERIFY(app.signIn(QStringLiteral("supervisor@demo.tervanis.test")));
        QPointer<AppShell> shell = app.shell();
        {
            // Every section, the customer inbox and the internal chat included, has been open once.
            for (const NavSection section : allNavSections()) {
                if (container.read(navSectionProvider) == section) {
                    continue; // open already
                }
                QPointer<QWidget> before = shell->body()->centerView();
                container.set(navSectionProvider, section);
                QTRY_VERIFY(shell->body()->centerView() && shell->body()->centerView() != before.data());
            }
            container.set(navSectionProvider, NavSection::chat);
            container.set(channelFilterProvider, QString());
            QTRY_VERIFY(container.contains(inboxProvider) && container.read(inboxProvider).hasValue());
            container.set(channelFilterProvider, QStringLiteral("chat"));
            QTRY_VERIFY(container.contains(usersByIdProvider) && container.read(usersByIdProvider).hasValue());
            // The new-chat sheet's list of colleagues, read once.
            QTRY_VERIFY(container.read(internalUsersProvider).hasValue());

            // The colleagues are refused twice, so a retry is still waiting at the sign-out; the customer inbox is
            // asked for again and answered late, so that request is still out.
            standIn.on("GET", kRetrying).status(503).json(QJsonObject {}).times(2);
            const qsizetype retryingBefore = standIn.requestsTo(kRetrying).size();
            container.invalidate(tenantUsersProvider);
            QTRY_VERIFY(standIn.requestsTo(kRetrying).size() > retryingBefore);
            container.set(channelFilterProvider, QString());
            QTRY_VERIFY(qobject_cast<ChatCenter *>(shell->body()->centerView())
                && qobject_cast<ChatCenter *>(shell->body()->centerView())->inbox());
            standIn.on("GET", kInFlight).delay(std::chrono::milliseconds(800)).json(QJsonArray {});
            const qsizetype inFlightBefore = standIn.requestsTo(kInFlight).size();
            container.invalidate(conversationsProvider);
            QTRY_VERIFY(standIn.requestsTo(kInFlight).size() > inFlightBefore);

            // Every token the session held, refreshed ones included, and the sign-out moment: the token is gone.
            QSet<QByteArray> sessionTokens {
                "Bearer " + container.read(accessTokenProvider).value_or(QString()).toUtf8()};
            struct Moment
            {
                quint64 sent = 0;
                qsizetype received = 0;
                qsizetype handshakes = 0;
            };
            std::optional<Moment> moment;
            kit::Subscription tokenGone = container.listen(accessTokenProvider,
                [&](const std::optional<QString> &, const std::optional<QString> &next) {
                    if (next) {
                        sessionTokens.insert("Bearer " + next->toUtf8());
                    } else if (!moment) {
                        moment = Moment {app.order->sent(), standIn.requestCount(),
                            qsizetype(standIn.webSocketHandshakes().size())};
                    }
                });
            QVERIFY(app.signOut());
            QVERIFY(moment);
            QTRY_VERIFY(!shell || shell->isRetired());

            // Once the sentinel's late answer is back, every late answer and waiting retry had its turn.
            const auto sentinel = waitForTask(testsupport::completes(
                getSentinel(standIn.apiBaseUrl().toString() + "/test-sentinel", standIn.caFile())));
            QVERIFY(!sentinel.error);
            QStringList after;
            const QList<StandInRequest> all = standIn.requests();
            for (const StandInRequest &request : all) {
                const QByteArray order = request.header(SendOrder::kHeader);
                if (!order.isEmpty() && order.toULongLong() <= moment->sent
                    && !request.header("Authorization").isEmpty()) {
                    sessionTokens.insert(request.header("Authorization"));
                }
            }
            for (qsizetype i = 0; i < all.size(); ++i) {
                const StandInRequest &request = all.at(i);
                const QByteArray order = request.header(SendOrder::kHeader);
                if (!order.isEmpty()) {
                    // The session's own client sends nothing at all once it has ended, with a token or without.
                    if (order.toULongLong() > moment->sent) {
                        after << describe(request);
                    }
                } else if (i >= moment->received && sessionTokens.contains(request.header("Authorization"))) {
                    // Any other sender: nothing that arrives after the sign-out carries a token of the session.
                    after << describe(request);
                }
            }
            const QList<StandInRequest> handshakes = standIn.webSocketHandshakes();
            for (qsizetype i = moment->handshakes; i < handshakes.size(); ++i) {
                if (sessionTokens.contains(handshakes.at(i).header("Authorization"))) {
                    after << QStringLiteral("WebSocket ") + describe(handshakes.at(i));
                }
            }
            QVERIFY2(after.isEmpty(), qPrintable(after.join(QStringLiteral(", "))));
        }
    }

    // What one user typed is theirs: the next user to sign in on this machine finds none of it.
    void nextUserFindsNothingTyped()
    {
        WholeApp app;
        QVERIFY(app.start());
        kit::ProviderContainer &container = *app.container;
        TervanisApp &root = *app.root;
        QVERIFY(app.signIn(QStringLiteral("agente@demo.tervanis.test")));
        {
            container.set(navSectionProvider, NavSection::dialer);
            QLineEdit *number = nullptr;
            QTRY_VERIFY((number = root.findChild<QLineEdit *>(QStringLiteral("dialerNumber"))));
            QTest::keyClicks(number, QStringLiteral("600123456"));
            QCOMPARE(container.read(dialedProvider), QStringLiteral("600123456"));
            container.set(contactsQueryProvider, QStringLiteral("Lucía"));
            container.set(convSearchProvider, QStringLiteral("pedido 48213"));
            container.set(crmDirectoryQueryProvider, QStringLiteral("Andrés"));
            container.set(histSearchProvider, QStringLiteral("reclamo"));
            // A dialog with a half-written text, left open.
            QPointer<QDialog> draft = new QDialog(&root);
            auto *field = new QLineEdit(draft);
            field->setText(QStringLiteral("borrador de Ana"));
            draft->setAttribute(Qt::WA_DeleteOnClose);
            draft->show();

            QVERIFY(app.signOut());
            QTRY_VERIFY(!draft || !draft->isVisible());
            QVERIFY(app.signIn(QStringLiteral("supervisor@demo.tervanis.test")));
            QCOMPARE(container.read(navSectionProvider), NavSection::dialer);
            QTRY_VERIFY((number = root.findChild<QLineEdit *>(QStringLiteral("dialerNumber"))) && number->isVisible());
            QCOMPARE(number->text(), QString());
            QCOMPARE(container.read(dialedProvider), QString());
            QCOMPARE(container.read(contactsQueryProvider), QString());
            QCOMPARE(container.read(convSearchProvider), QString());
            QCOMPARE(container.read(crmDirectoryQueryProvider), QString());
            QCOMPARE(container.read(histSearchProvider), QString());
        }
    }
};

QTEST_MAIN(TestSignOutSession)
#include "tst_sign_out_session.moc"
