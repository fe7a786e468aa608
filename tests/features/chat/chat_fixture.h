#pragma once

// The conversations section over the stand-in: a signed-in user "me" with a token, the shared client pointing at
// the stand-in, a download folder of its own, and the save and open dialogs answered by the test.

#include "core/i18n/app_localizations.h"
#include "data/providers/shell_selections.h"
#include "data/repositories/workspace_test_env.h"
#include "shared/snack_bar.h"
#include "features/chat/chat_file_picker.h"
#include "services/observability/crash_reporter.h"
#include "services/session/auth_controller.h"
#include "shared/media/media_download.h"
#include "support/container_settle.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tervanis::test {

inline const QString kToken = QStringLiteral("tok-123");

inline QString api(const QString &path)
{
    return QStringLiteral("/api/v1") + path;
}

inline QByteArray pngBytes(int width = 40, int height = 20)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct ChatFixture
{
    // extra: overrides beside the shared client and the session; adjust: changes the signed-in session.
    explicit ChatFixture(std::vector<kit::Override> extra = {}, std::function<void(Session &)> adjust = {})
    {
        home = std::make_unique<QTemporaryDir>();
        downloads = home->filePath(QStringLiteral("descargas"));
        QDir().mkpath(downloads);
        qputenv("XDG_DOWNLOAD_DIR", downloads.toUtf8());
        qputenv("APPDATA", home->path().toUtf8());
        CrashReporter::resetForTests();
        AppLocalizations::setLocale(QLocale(QStringLiteral("es")));
        Session session;
        session.userId = QStringLiteral("me");
        session.fullName = QStringLiteral("Yo Mismo");
        session.tokens.accessToken = kToken;
        if (adjust) {
            adjust(session);
        }
        std::vector<kit::Override> overrides {httpClientProvider.overrideWithValue(env.client),
            sessionProvider.overrideWithValue(std::optional<Session>(session))};
        for (auto &o : extra) {
            overrides.push_back(std::move(o));
        }
        container = std::make_unique<kit::ProviderContainer>(std::move(overrides));
        scope = std::make_unique<kit::ProviderScope>(*container);
        setSaveFileDialog([this](QString title, QString suggested) -> QCoro::Task<std::optional<QString>> {
            dialogTitles.append(title);
            suggestedNames.append(suggested);
            // A copy: returning the member itself lets the compiler move it out of the fixture.
            const std::optional<QString> answer = saveAnswer;
            co_return answer;
        });
        setOpenFileDialog([this]() -> QCoro::Task<std::optional<PickedFile>> {
            const std::optional<PickedFile> answer = openAnswer;
            co_return answer;
        });
    }
    ~ChatFixture()
    {
        host.reset();
        setSaveFileDialog({});
        setOpenFileDialog({});
        scope.reset();
        // Requests the views and streams left (a poll of the thread) end while the stand-in still answers, and
        // let the shared client go then; none may outlive its test, nor the process.
        testsupport::disposeAndSettle(container, env.client);
        qunsetenv("XDG_DOWNLOAD_DIR");
    }

    bool started() const { return env.started; }
    testsupport::PlatformStandIn &standIn() { return env.standIn; }

    void rooms(const QJsonArray &rooms) { standIn().on("GET", api("/chat/rooms")).json(QJsonObject {{"rooms", rooms}}); }
    void users(const QJsonArray &users) { standIn().on("GET", api("/users")).json(QJsonObject {{"users", users}}); }
    void messages(const QString &roomId, const QJsonArray &messages)
    {
        standIn()
            .on("GET", api("/conversations/") + roomId + QStringLiteral("/messages"))
            .json(QJsonObject {{"messages", messages}});
    }

    // Shows a view in a window of its own, sized like a pane.
    template<typename View>
    View *show()
    {
        host = std::make_unique<QWidget>();
        auto *view = new View(host.get());
        host->resize(520, 720);
        view->resize(520, 720);
        host->show();
        return view;
    }

    QList<testsupport::StandInRequest> requests(const QByteArray &method, const QString &path) const
    {
        QList<testsupport::StandInRequest> found;
        for (const auto &request : env.standIn.requests()) {
            if (request.method == method && request.path == path) {
                found.append(request);
            }
        }
        return found;
    }

    testsupport::WorkspaceTestEnv env;
    std::unique_ptr<QTemporaryDir> home;
    QString downloads;
    std::unique_ptr<kit::ProviderContainer> container;
    std::unique_ptr<kit::ProviderScope> scope;
    std::unique_ptr<QWidget> host;
    std::optional<QString> saveAnswer;
    std::optional<PickedFile> openAnswer;
    QStringList dialogTitles;
    QStringList suggestedNames;
};

// The text of the notice a view shows now, "" when none.
inline QString snackText(QWidget *host)
{
    const auto bars = host->findChildren<SnackBar *>(Qt::FindDirectChildrenOnly);
    return bars.isEmpty() ? QString() : bars.constLast()->text();
}

} // namespace tervanis::test
