/*
 * Connects a Telegram conversation to the channel chat hooks and adds sending a location. Messages
 * are watched and invalidated under the same conversation key, and text and files go straight to
 * the repository. A location takes a longer path: the dialog returns two raw strings,
 * sendLocation() parses them, sends the numbers and then invalidates the messages. That coroutine
 * can outlive the panel, so it takes what it needs from the panel before the send begins.
 */
#include "features/chat/panels/telegram_chat_panel.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/repositories/api_telegram_repository.h"
#include "features/chat/panels/channel_chat_kit.h"
#include "kit/async/fire_and_forget.h"

#include <QToolButton>
#include "features/chat/panels/side_panel_kit.h"
#include "shared/dialog_result.h"
#include "shared/snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tervanis {

TelegramLocationDialog::TelegramLocationDialog(QWidget *parent)
    : QDialog(parent), m_latitude(new QLineEdit(this)), m_longitude(new QLineEdit(this)), m_send(new QPushButton(this))
{
    const AppLocalizations &l10n = AppLocalizations::current();
    setWindowTitle(l10n.pnlSendLocation());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(6);
    column->addWidget(panelText(l10n.pnlSendLocation(), 15, this, QFont::DemiBold));
    column->addSpacing(6);
    for (auto [field, label] : {std::pair(m_latitude, l10n.pnlLatitude()), std::pair(m_longitude, l10n.pnlLongitude())}) {
        column->addWidget(panelText(label, 12, this, QFont::DemiBold));
        // This only steers an input method such as an on-screen keyboard; other text can still be
        // typed, so sendLocation() has to parse and check it.
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        column->addWidget(field);
        column->addSpacing(4);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(l10n.convCancel(), this);
    cancel->setProperty("tvRole", QStringLiteral("textButton"));
    m_send->setText(l10n.convSend());
    m_send->setProperty("tvRole", QStringLiteral("primary"));
    buttons->addWidget(cancel);
    buttons->addWidget(m_send);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_send, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumWidth(320);
    m_latitude->setFocus();
}

// Opens the dialog without blocking and resumes when it finishes. Cancelling gives nullopt;
// accepting gives both texts exactly as typed, possibly empty.
QCoro::Task<std::optional<std::pair<QString, QString>>> TelegramLocationDialog::ask(QWidget *parent)
{
    QPointer<TelegramLocationDialog> dialog = new TelegramLocationDialog(parent);
    dialog->open();
    const int result = co_await DialogResult(dialog.data());
    // The dialog is a child of parent and is destroyed with it, which may happen during the wait;
    // the QPointer is then null.
    if (!dialog) {
        co_return std::nullopt;
    }
    std::optional<std::pair<QString, QString>> answer;
    if (result == QDialog::Accepted) {
        answer = std::pair(dialog->m_latitude->text(), dialog->m_longitude->text());
    }
    dialog->deleteLater();
    co_return answer;
}

TelegramChatPanel::TelegramChatPanel(AgentConversation conversation, QWidget *parent)
    : NativeChatPanel(std::move(conversation), AppLocalizations::current().pnlNoMessages(), parent)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    buildComposer(l10n.pnlTypeMessage());
    if (composer()) {
        m_location = leadingButton(
            AppIcons::locationOn, l10n.pnlSendLocation(), [this] { kit::fireAndForget(sendLocation()); });
        composer()->setLeading({static_cast<QWidget *>(addAttachButton()), m_location});
    }
    startWatching();
}

// Prefers the user name and falls back to the chat id: "Telegram · @ann", or "Telegram · chat 42"
// when the name is empty.
QString TelegramChatPanel::caption() const
{
    const QString user = m_conversation.tgUsername();
    return user.isEmpty() ? QStringLiteral("Telegram · chat ") + m_conversation.tgChatId()
                          : QStringLiteral("Telegram · @") + user;
}

QCoro::Task<> TelegramChatPanel::sendLocation()
{
    QPointer<TelegramChatPanel> self(this);
    // A copy in the coroutine frame, since the failure text is needed after both waits.
    const AppLocalizations l10n = AppLocalizations::current();
    auto asking = TelegramLocationDialog::ask(window());
    const std::optional<std::pair<QString, QString>> answer = co_await std::move(asking);
    if (!self || !answer || !widgetRef().hasContainer()) {
        co_return;
    }
    bool latitudeOk = false;
    bool longitudeOk = false;
    const double latitude = answer->first.trimmed().toDouble(&latitudeOk);
    const double longitude = answer->second.trimmed().toDouble(&longitudeOk);
    // No range check; only a number that JSON can carry goes out.
    if (!latitudeOk || !longitudeOk || !std::isfinite(latitude) || !std::isfinite(longitude)) {
        co_return;
    }
    // Held weakly, so a send in progress does not keep the container alive. Container,
    // conversation and repository are all taken now because the panel may be gone after the next
    // wait.
    const kit::WeakContainer container(widgetRef().container());
    const AgentConversation conversation = m_conversation;
    const auto repository = widgetRef().read(telegramRepositoryProvider);
    bool sent = false;
    try {
        auto sending = repository->sendLocation(conversation.tgChatId(), latitude, longitude);
        co_await std::move(sending);
        sent = true;
    } catch (...) {
    }
    // Refreshing needs only the container, so it happens even if the panel has closed; the failure
    // notice needs the panel's window and is skipped without it.
    if (sent) {
        if (auto *live = container.get()) {
            live->invalidate(telegramMessagesProvider(conversation));
        }
    } else if (self) {
        SnackBar::show(window(), l10n.pnlCouldntSend());
    }
}

kit::AsyncValue<QList<ChannelMsg>> TelegramChatPanel::watchMessages(kit::WidgetRef &ref)
{
    return ref.watch(telegramMessagesProvider(m_conversation));
}

void TelegramChatPanel::invalidateMessages(kit::ProviderContainer &container)
{
    container.invalidate(telegramMessagesProvider(m_conversation));
}

QCoro::Task<> TelegramChatPanel::sendText(QString text)
{
    return widgetRef().read(telegramRepositoryProvider)->sendText(m_conversation.tgBotId(), m_conversation.tgChatId(), text);
}

QCoro::Task<> TelegramChatPanel::sendAttachment(QString caption, QString fileName, QString filePath)
{
    // The caption goes between the bot id and the chat id; it is a QString like the file name and
    // path, so swapping those would still compile.
    return widgetRef().read(telegramRepositoryProvider)
        ->sendAttachment(m_conversation.tgBotId(), caption, m_conversation.tgChatId(), fileName, filePath);
}

} // namespace tervanis
