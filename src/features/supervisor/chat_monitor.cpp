/*
 * Polls the monitor endpoint of one conversation and shows the answers as a chat thread in a
 * dialog. The JSON of each answer goes through chatMonitorMessages into ChannelMsg values,
 * pollMonitor yields the lists as the stream of chatMonitorProvider, and
 * ChatMonitorDialog::refresh passes the provider's state to the ChannelThread. The thread's
 * callback invalidates the provider for that conversation. showChatMonitor ties it together: it
 * opens the dialog and completes once the dialog has its result.
 */
#include "features/supervisor/chat_monitor.h"

#include "core/i18n/app_localizations.h"
#include "core/network/api_client.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/repositories/repository_support.h"
#include "features/chat/panels/channel_chat_kit.h"
#include "features/supervisor/supervisor_style.h"
#include "kit/http/http_client.h"
#include "shared/dialog_result.h"
#include "shared/plain_label.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace tervanis {

namespace {

constexpr int monitorWidth = 480;
constexpr int monitorHeight = 600;
constexpr int monitorRadius = 14;

// Turns any scalar into text, so an id may arrive as "42" or as 42 and reads the same. Null,
// missing values, arrays and objects give an empty string.
QString monitorText(const QJsonValue &value)
{
    if (value.isString()) {
        return value.toString();
    }
    if (value.isDouble()) {
        // With the default of six digits an id of 1234567 would read "1.23457e+06". Seventeen
        // digits print whole numbers in full up to 2^53, the range in which a double holds each of
        // them exactly.
        return QString::number(value.toDouble(), 'g', 17);
    }
    if (value.isBool()) {
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    return {};
}

ChannelMsg monitorMessage(const QJsonObject &entry)
{
    ChannelMsg message;
    message.id = monitorText(entry.value("id"));
    const QJsonValue content = entry.value("content");
    // The body field counts only when content is null or missing; an empty string in content is
    // kept and does not fall back.
    message.text = !content.isNull() && !content.isUndefined() ? monitorText(content) : monitorText(entry.value("body"));
    const QString sender = monitorText(entry.value("sender_type")).toLower();
    // The type was lower-cased above, so "Agent" matches too. Other types, and a missing one,
    // leave the message inbound.
    message.outbound = sender == u"agent" || sender == u"bot" || sender == u"system";
    message.kind = ChannelMsgKind::text;
    message.senderName = monitorText(entry.value("sender_name"));
    message.time = chatMonitorTime(monitorText(entry.value("created_at")));
    return message;
}

// Takes the client and the path by value so that the coroutine frame owns them while the request
// is under way. A failed request is not handled here: its exception reaches pollMonitor, which
// treats the first fetch and later ones differently.
QCoro::Task<QList<ChannelMsg>> fetchMonitor(std::shared_ptr<kit::HttpClient> client, QString path)
{
    const kit::HttpResponse response = co_await client->get(path);
    co_return chatMonitorMessages(response.json);
}

// Yields one list per successful fetch and has no exit of its own. The sleep stands outside the
// try block, so an exception from it ends the stream, whereas one from a later fetch does not.
QCoro::AsyncGenerator<QList<ChannelMsg>> pollMonitor(
    kit::Ref &ref, std::shared_ptr<kit::HttpClient> client, QString path, std::chrono::milliseconds pause)
{
    // The first answer decides between the thread and its error page, so its failure ends the stream.
    QList<ChannelMsg> first = co_await fetchMonitor(client, path);
    co_yield first;
    for (;;) {
        co_await ref.sleep(pause);
        // The optional tells a failed fetch from a conversation without messages: an empty list is
        // still yielded and replaces the old one, a failure yields nothing.
        std::optional<QList<ChannelMsg>> next;
        try {
            next = co_await fetchMonitor(client, path);
        } catch (...) {
            // Silent: the supervisor keeps the last list until a fetch succeeds again.
        }
        if (next) {
            QList<ChannelMsg> messages = std::move(*next);
            co_yield messages;
        }
    }
}

// The red "live" pill of the header.
class MonitorLiveBadge : public QLabel
{
public:
    explicit MonitorLiveBadge(QWidget *parent) : QLabel(parent)
    {
        setObjectName(QStringLiteral("liveBadge"));
        setTextFormat(Qt::PlainText);
        setFont(themeFont(9.5, QFont::Bold));
        // The left margin makes room for the dot, which paintEvent draws from x = 8 to 14; the
        // text starts at 18.
        setContentsMargins(18, 3, 8, 3);
    }

protected:
    // Replaces QLabel's own painting, so the text has to be drawn here as well. A corner radius of
    // half the height gives fully round ends at whatever height the font leads to.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(AppColors::danger(), 0.12));
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setBrush(AppColors::danger());
        p.drawEllipse(QRectF(8, (height() - 6) / 2.0, 6, 6));
        p.setPen(AppColors::danger());
        p.setFont(font());
        p.drawText(contentsRect(), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

} // namespace

QString chatMonitorTime(const QString &isoDateTime)
{
    if (isoDateTime.isEmpty()) {
        return {};
    }
    QDateTime at = QDateTime::fromString(isoDateTime, Qt::ISODateWithMs);
    if (!at.isValid()) {
        at = QDateTime::fromString(isoDateTime, Qt::ISODate);
    }
    // Text that neither format can read gives an empty time, and the message itself is still
    // shown.
    if (!at.isValid()) {
        return {};
    }
    // A time of 10:05 in UTC reads "12:05" on a machine two hours ahead.
    return at.toLocalTime().toString(QStringLiteral("HH:mm"));
}

QList<ChannelMsg> chatMonitorMessages(const QJsonValue &answer)
{
    // An answer of another shape (no data object, or messages that are not an array) gives an
    // empty list instead of an error, so it looks the same as a conversation without messages.
    const QJsonValue data = answer.toObject().value("data");
    const QJsonValue entries = data.isObject() ? data.toObject().value("messages") : QJsonValue();
    QList<ChannelMsg> messages;
    if (!entries.isArray()) {
        return messages;
    }
    const QJsonArray list = entries.toArray();
    messages.reserve(list.size());
    // Walks backwards, turning [a, b, c] into c, b, a; the result is newest first only if the
    // answer lists the oldest first. The index has to be signed: for an empty list it starts at -1
    // and the loop never runs. Entries that are not objects are left out.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        const QJsonValue entry = list.at(i);
        if (entry.isObject()) {
            messages.append(monitorMessage(entry.toObject()));
        }
    }
    return messages;
}

const kit::Provider<std::chrono::milliseconds> chatMonitorPauseProvider {
    "chatMonitorPauseProvider", [](kit::Ref &) { return std::chrono::milliseconds(4000); }};

const kit::AutoDisposeStreamProviderFamily<QList<ChannelMsg>, QString> chatMonitorProvider {
    "chatMonitorProvider", [](kit::Ref &ref, const QString &conversationId) {
        const auto client = ref.watch(httpClientProvider);
        const QString path
            = QStringLiteral("/contact-center/supervisor/conversations/%1/monitor").arg(api::seg(conversationId));
        // The pause is handed over by value, so one run of the stream keeps the same pause
        // throughout.
        return pollMonitor(ref, client, path, ref.watch(chatMonitorPauseProvider));
    }};

ChatMonitorDialog::ChatMonitorDialog(QString conversationId, QString title, QWidget *parent)
    : QDialog(parent)
    , kit::Consumer(this)
    , m_conversationId(std::move(conversationId))
    , m_title(plainLabel({}, this))
    , m_subtitle(plainLabel({}, this))
    , m_live(new MonitorLiveBadge(this))
    , m_close(new QToolButton(this))
    , m_thread(nullptr)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    setObjectName(QStringLiteral("chatMonitor"));
    setWindowTitle(title);
    setFixedSize(monitorWidth, monitorHeight);
    // The id selector keeps the background and radius on the dialog; without a selector the child
    // widgets would take them on too.
    setStyleSheet(QStringLiteral("QDialog#chatMonitor { background: %1; border-radius: %2px; }")
                      .arg(AppColors::surface().name())
                      .arg(monitorRadius));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QFrame(this);
    header->setObjectName(QStringLiteral("monitorHeader"));
    header->setProperty("tvRole", QStringLiteral("panelHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 10, 10, 10);
    row->setSpacing(10);
    auto *eye = new QLabel(AppIcons::glyph(AppIcons::visibility), header);
    eye->setFont(AppIcons::font(17));
    setSupervisorLabelColour(eye, AppColors::brand());
    row->addWidget(eye);
    auto *titles = new QVBoxLayout();
    titles->setSpacing(1);
    m_title->setFont(themeFont(14, QFont::DemiBold));
    // Eliding once is enough because the dialog has a fixed width: the title gets 480 - 200 = 280
    // pixels, and the tooltip carries it in full.
    m_title->setText(QFontMetrics(m_title->font()).elidedText(title, Qt::ElideRight, monitorWidth - 200));
    m_title->setToolTip(title);
    m_subtitle->setFont(themeFont(10.5));
    m_subtitle->setProperty("tvRole", QStringLiteral("faint"));
    m_subtitle->setText(l10n.supReadOnly());
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    row->addLayout(titles, 1);
    m_live->setText(l10n.supLive());
    row->addWidget(m_live, 0, Qt::AlignVCenter);
    m_close->setObjectName(QStringLiteral("monitorClose"));
    m_close->setProperty("tvRole", QStringLiteral("iconButton"));
    m_close->setIcon(AppIcons::icon(AppIcons::close, AppColors::textMuted(), 18));
    m_close->setToolTip(l10n.supClose());
    m_close->setFixedSize(30, 30);
    m_close->setCursor(Qt::PointingHandCursor);
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    row->addWidget(m_close);
    column->addWidget(header);

    const QString id = m_conversationId;
    m_thread = new ChannelThread(
        l10n.supNoMessages(), [this, id] { widgetRef().invalidate(chatMonitorProvider(id)); }, this);
    m_thread->setObjectName(QStringLiteral("monitorThread"));
    column->addWidget(m_thread, 1);
    // Has to come last: refresh uses m_thread, which is null until it is created above.
    startWatching();
}

void ChatMonitorDialog::refresh(kit::WidgetRef &ref)
{
    m_thread->setMessages(m_conversationId, ref.watch(chatMonitorProvider(m_conversationId)), std::nullopt);
}

QCoro::Task<> showChatMonitor(QWidget *parent, QString conversationId, QString title)
{
    // The dialog deletes itself on closing, so it is held through a QPointer, which turns null
    // then instead of dangling.
    QPointer<ChatMonitorDialog> dialog = new ChatMonitorDialog(std::move(conversationId), std::move(title), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Unlike exec(), open() returns at once and runs no nested event loop; the waiting is done by
    // the co_await below.
    dialog->open();
    co_await DialogResult(dialog.data());
}

} // namespace tervanis
