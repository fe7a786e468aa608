#pragma once

// The e-mail views against the stand-in: a provider container over the shared client, an in-memory credential
// store for the signature, a window to host dialogs and notices.

#include "core/i18n/app_localizations.h"
#include "core/storage/app_secure_store.h"
#include "data/providers/provider_test_env.h"
#include "shared/snack_bar.h"
#include "kit/securestore/memory_secure_store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>

#include <memory>
#include <vector>

namespace tervanis::test {

struct EmailFixture
{
    explicit EmailFixture(std::vector<kit::Override> overrides = {}) : env(std::move(overrides))
    {
        secure = std::make_shared<kit::MemorySecureStore>();
        setAppSecureStore(secure);
        AppLocalizations::setLocale(QLocale(QLocale::Spanish));
        scope = std::make_unique<kit::ProviderScope>(*env.container);
        host.resize(1200, 820);
        host.show();
    }
    ~EmailFixture()
    {
        // Dialogs and panes go before the container they watch.
        const auto children = host.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        qDeleteAll(children);
        scope.reset();
    }

    kit::ProviderContainer &container() { return *env.container; }
    testsupport::PlatformStandIn &standIn() { return env.env.standIn; }

    // The notice showing at the foot of the window, or "" when none is.
    QString notice() const
    {
        for (const SnackBar *bar : host.findChildren<SnackBar *>(Qt::FindDirectChildrenOnly)) {
            if (bar->isVisible()) {
                return bar->text();
            }
        }
        return {};
    }

    testsupport::ProviderTestEnv env;
    std::shared_ptr<kit::MemorySecureStore> secure;
    std::unique_ptr<kit::ProviderScope> scope;
    QWidget host;
};

inline QJsonObject server(const QString &id, const QString &name, const QString &from, bool isDefault = false)
{
    return QJsonObject {{"id", id}, {"name", name}, {"smtp_from_email", from}, {"is_default", isDefault}};
}

inline QJsonObject mail(const QString &id, const QString &fromName, const QString &fromEmail, bool read,
    bool attachments = false, const QJsonArray &to = {})
{
    return QJsonObject {{"id", id}, {"from_name", fromName}, {"from_email", fromEmail}, {"is_read", read},
        {"has_attachments", attachments}, {"subject", QStringLiteral("Asunto ") + id}, {"to_emails", to},
        {"received_at", "2026-12-01T09:30:00"}};
}

inline QJsonObject mailbox(const QJsonArray &messages)
{
    return QJsonObject {{"data", QJsonObject {{"messages", messages}}}};
}

} // namespace tervanis::test
