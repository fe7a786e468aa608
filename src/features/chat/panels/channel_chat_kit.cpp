/*
 * Turns channel messages into bubble specs and supplies the parts a channel panel is assembled
 * from: a thread, a composer, a coloured strip and a shared send routine. A message list arrives
 * newest first with its load state; ChannelThread picks one of four pages from that state and
 * hands the reversed specs to its MessageThread. ChannelComposer reports a wish to send through a
 * callback and changes its look when its owner calls setSending. runChannelPanelAction gives the
 * order for one send: check the flag, set it, await the call, report the outcome, then clear the
 * flag if the panel still exists.
 */
#include "features/chat/panels/channel_chat_kit.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "features/chat/chat_icons.h"
#include "features/chat/media_download_action.h"
#include "kit/async/fire_and_forget.h"
#include "shared/media/media_download.h"
#include "shared/plain_label.h"
#include "shared/progress_ring.h"
#include "shared/snack_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

// Cap used by fitLines; a longer text scrolls inside the field instead of pushing the thread up.
constexpr int maxLines = 5;

struct ToneColours
{
    QColor back;
    QColor ink;
};

// Info takes its pair from AppColors at the time of the call, while warn and danger are fixed
// opaque colours written as alpha, red, green, blue.
ToneColours coloursOf(ChannelBannerTone tone)
{
    switch (tone) {
    case ChannelBannerTone::info:
        return {AppColors::brandSoft(), AppColors::brandDeep()};
    case ChannelBannerTone::warn:
        return {QColor::fromRgba(0xFFFCEBD2), QColor::fromRgba(0xFF8A5A00)};
    case ChannelBannerTone::danger:
        return {QColor::fromRgba(0xFFFDE7E7), QColor::fromRgba(0xFFB91C1C)};
    }
    // Reached only by a value outside the enum, which is then drawn like info.
    return {AppColors::brandSoft(), AppColors::brandDeep()};
}

} // namespace

QString channelDownloadName(const ChannelMsg &message)
{
    // Trimmed first, so a caption of nothing but spaces falls through to the URL.
    const QString caption = message.caption.trimmed();
    if (!caption.isEmpty()) {
        return caption;
    }
    // The last slash-separated piece is taken first, then what stands before its question mark:
    // "files/a.jpg?x=1" gives "a.jpg?x=1" and then "a.jpg". An empty URL or one ending in a slash
    // leaves nothing, which selects the fixed name.
    const QString last = message.mediaUrl.section(QLatin1Char('/'), -1).section(QLatin1Char('?'), 0, 0);
    return last.isEmpty() ? QStringLiteral("adjunto") : last;
}

// Fills the fields common to all kinds first and then lets one branch choose the content.
// Downloadable starts as "has a media URL", so the location and text branches must switch it off
// again after that line. The image test comes before the kind tests, so whatever isImage() accepts
// never reaches them.
BubbleSpec channelBubbleSpec(const ChannelMsg &message, const std::optional<QString> &token,
    const AppLocalizations &l10n, std::function<void()> download)
{
    BubbleSpec spec;
    spec.id = message.id;
    spec.outbound = message.outbound;
    spec.style = message.outbound ? BubbleSpec::Style::agent : BubbleSpec::Style::customer;
    if (!message.outbound) {
        spec.sender = message.senderName;
    }
    spec.badge = message.badge;
    spec.downloadable = !message.mediaUrl.isEmpty();
    spec.onDownload = std::move(download);
    if (message.isImage()) {
        spec.content = BubbleSpec::Content::image;
        // Without a URL nothing is resolved; the fallback text set below stands ready for the
        // bubble.
        spec.media = message.mediaUrl.isEmpty() ? ResolvedMedia {} : resolveMedia(message.mediaUrl, token);
        // A sticker gets a 120 by 120 placeholder, other pictures 240 by 160.
        spec.imageWidth = message.kind == ChannelMsgKind::sticker ? 120 : 240;
        spec.placeholderHeight = message.kind == ChannelMsgKind::sticker ? 120 : 160;
        spec.imageFallback = message.caption.isEmpty() ? l10n.convImage() : message.caption;
        spec.imageFallbackAsChip = true;
    } else if (message.kind == ChannelMsgKind::location) {
        spec.content = BubbleSpec::Content::location;
        spec.text = message.text.isEmpty() ? l10n.convLocation() : message.text;
        spec.downloadable = false;
    } else if (message.kind == ChannelMsgKind::file) {
        spec.content = BubbleSpec::Content::file;
        // The message text wins over the caption, and the localised word is used only when both
        // are empty.
        spec.text = !message.text.isEmpty() ? message.text : !message.caption.isEmpty() ? message.caption
                                                                                          : l10n.convFile();
    } else {
        spec.content = BubbleSpec::Content::text;
        // This branch also takes kinds not named above, so a caption still shows when there is no
        // text.
        spec.text = message.text.isEmpty() ? message.caption : message.text;
        spec.downloadable = false;
    }
    spec.timeLine = message.time;
    spec.failed = message.failed;
    return spec;
}

// Builds all four pages once and keeps them in the stack; later changes only switch the current
// one. The first widget added to a QStackedLayout becomes current, so adding m_loading first
// agrees with the initial value of m_page.
ChannelThread::ChannelThread(QString emptyText, std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent)
    , m_stack(new QStackedLayout(this))
    , m_loading(new QWidget(this))
    , m_failure(new QWidget(this))
    , m_retry(new QPushButton(m_failure))
    , m_empty(plainLabel({}, this))
    , m_thread(new MessageThread(this))
{
    auto *loadingBox = new QVBoxLayout(m_loading);
    loadingBox->addWidget(new ProgressRing(20, m_loading), 0, Qt::AlignCenter);
    auto *failureBox = new QVBoxLayout(m_failure);
    failureBox->addStretch(1);
    auto *cloud = new QLabel(AppIcons::glyph(AppIcons::cloudOff), m_failure);
    cloud->setFont(AppIcons::font(32));
    cloud->setProperty("tvRole", QStringLiteral("faint"));
    failureBox->addWidget(cloud, 0, Qt::AlignCenter);
    m_retry->setText(AppLocalizations::current().retry());
    m_retry->setProperty("tvRole", QStringLiteral("textButton"));
    failureBox->addWidget(m_retry, 0, Qt::AlignCenter);
    failureBox->addStretch(1);
    m_empty->setText(emptyText);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setProperty("tvRole", QStringLiteral("faint"));
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_failure);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_thread);
    connect(m_retry, &QPushButton::clicked, this, [onRetry = std::move(onRetry)] {
        // An empty callback is allowed and makes the button do nothing.
        if (onRetry) {
            onRetry();
        }
    });
}

// m_page and the visible widget change together here, so page() can be trusted only while every
// switch goes through this method.
void ChannelThread::setPage(Page page)
{
    m_page = page;
    switch (page) {
    case Page::loading:
        m_stack->setCurrentWidget(m_loading);
        break;
    case Page::failure:
        m_stack->setCurrentWidget(m_failure);
        break;
    case Page::empty:
        m_stack->setCurrentWidget(m_empty);
        break;
    case Page::messages:
        m_stack->setCurrentWidget(m_thread);
        break;
    }
}

void ChannelThread::setMessages(
    const QString &key, const kit::AsyncValue<QList<ChannelMsg>> &messages, const std::optional<QString> &token)
{
    // The value is tested before the error, so a state that still holds a list keeps showing it.
    // Failure and loading appear only when there is no list at all.
    if (!messages.hasValue()) {
        setPage(messages.hasError() ? Page::failure : Page::loading);
        return;
    }
    const QList<ChannelMsg> &newestFirst = messages.value();
    if (newestFirst.isEmpty()) {
        setPage(Page::empty);
        return;
    }
    const AppLocalizations &l10n = AppLocalizations::current();
    QList<BubbleSpec> specs;
    specs.reserve(newestFirst.size());
    // Walking backwards turns newest first into oldest first: messages 3, 2, 1 become bubbles 1,
    // 2, 3, with the newest at the bottom.
    for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it) {
        // Copied because the download callback keeps it beyond this loop, when the list behind the
        // reference may be gone.
        const ChannelMsg message = *it;
        QPointer<ChannelThread> self(this);
        specs.append(channelBubbleSpec(message, token, l10n, [self, message, token] {
            // The callback can outlive the thread widget, whose window the download needs, so a
            // dead pointer ends it quietly.
            if (self) {
                kit::fireAndForget(
                    downloadMessageMedia(self->window(), message.mediaUrl, channelDownloadName(message), token));
            }
        }));
    }
    // The thread is filled before its page is raised, so the old bubbles are not shown first.
    m_thread->setMessages(key, specs);
    setPage(Page::messages);
}

// Takes over the field passed in by moving it into its own row, so the field is destroyed with the
// composer. onSend must hold a function, as the button and the Enter key call it unchecked.
ChannelComposer::ChannelComposer(QPlainTextEdit *controller, std::function<void()> onSend, QWidget *parent)
    : QFrame(parent)
    , m_onSend(std::move(onSend))
    , m_stack(new QStackedLayout(this))
    , m_row(new QWidget(this))
    , m_leading(new QHBoxLayout)
    , m_field(controller)
    , m_send(new QToolButton(m_row))
    , m_ring(new ProgressRing(16, m_send))
{
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(6);
    m_leading->setSpacing(2);
    row->addLayout(m_leading);
    m_field->setParent(m_row);
    // Tab moves on to the next control instead of entering a tab character.
    m_field->setTabChangesFocus(true);
    // Needed for eventFilter to see Enter before the field turns it into a line break.
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1, Qt::AlignBottom);
    m_send->setFixedSize(40, 40);
    m_send->setIcon(AppIcons::icon(AppIcons::send, Qt::white, 20));
    m_send->setCursor(Qt::PointingHandCursor);
    m_send->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 20px; }")
                              .arg(AppColors::brand().name()));
    m_send->setAccessibleName(AppLocalizations::current().convSend());
    m_ring->setColour(Qt::white);
    // Centres the ring on the button: (40 - 16) / 2 = 12 on both axes.
    m_ring->move(12, 12);
    m_ring->hide();
    row->addWidget(m_send, 0, Qt::AlignBottom);
    m_stack->addWidget(m_row);
    connect(m_send, &QToolButton::clicked, this, [this] { m_onSend(); });
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] { fitLines(); });
    fitLines();
    update();
}

void ChannelComposer::setHint(const QString &hint)
{
    m_field->setPlaceholderText(hint);
}

// Appends to the row, so controls from an earlier call stay in front of the new ones.
void ChannelComposer::setLeading(const QList<QWidget *> &leading)
{
    for (QWidget *control : leading) {
        m_leading->addWidget(control, 0, Qt::AlignBottom);
    }
}

void ChannelComposer::setSending(bool sending)
{
    m_sending = sending;
    update();
}

void ChannelComposer::setEnabledState(bool enabled)
{
    m_enabled = enabled;
    update();
}

// The old replacement leaves the stack but is not deleted here. m_replacement is a guarded
// pointer, so one destroyed elsewhere reads as null and the composer row is shown at the next
// update().
void ChannelComposer::setReplacement(QWidget *replacement)
{
    if (m_replacement) {
        m_stack->removeWidget(m_replacement);
    }
    m_replacement = replacement;
    if (replacement) {
        m_stack->addWidget(replacement);
    }
    update();
}

bool ChannelComposer::showsReplacement() const
{
    return m_replacement && m_stack->currentWidget() == m_replacement;
}

// Derives the whole look from m_enabled, m_sending and m_replacement, so each setter stores its
// value and then calls this. It hides QWidget::update(), so a plain update() in this class does
// not request a repaint.
void ChannelComposer::update()
{
    const bool usable = m_enabled && !m_sending;
    m_field->setEnabled(usable);
    m_send->setEnabled(usable);
    // The icon is removed while sending because the ring occupies the same place on the button.
    m_send->setIcon(m_sending ? QIcon() : AppIcons::icon(AppIcons::send, Qt::white, 20));
    m_ring->setVisible(m_sending);
    // The replacement depends on m_enabled alone; a running send keeps the row visible with its
    // controls disabled.
    m_stack->setCurrentWidget(!m_enabled && m_replacement ? m_replacement.data() : m_row);
}

void ChannelComposer::fitLines()
{
    // A plain text document measures its height in lines, not pixels, wrapped lines included.
    // Eight lines are cut to 5, and an empty field still counts as 1.
    const int lines = qBound(1, int(m_field->document()->size().height()), maxLines);
    const int line = m_field->fontMetrics().lineSpacing();
    // The 14 extra pixels leave room around the text: at a line spacing of 16, three lines give
    // 62.
    m_field->setFixedHeight(line * lines + 14);
}

bool ChannelComposer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Key_Return is the main key and Key_Enter the one on the keypad; with Shift either goes
        // on to the field as a line break.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            if (m_enabled && !m_sending) {
                m_onSend();
            }
            // Swallowed even when sending is not possible, so Enter never adds a line break in
            // that state.
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void ChannelComposer::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    p.fillRect(rect(), AppColors::surface());
    p.fillRect(QRect(0, 0, width(), 1), AppColors::border());
}

ChannelInfoBanner::ChannelInfoBanner(char16_t icon, const QString &text, ChannelBannerTone tone, QWidget *parent)
    : QFrame(parent), m_icon(new QLabel(this)), m_text(plainLabel({}, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 7, 14, 7);
    row->setSpacing(8);
    m_icon->setFont(AppIcons::font(16));
    m_text->setWordWrap(true);
    m_text->setFont(themeFont(12, QFont::DemiBold));
    row->addWidget(m_icon);
    row->addWidget(m_text, 1);
    set(icon, text, tone);
}

// Also used to change an existing strip, so it sets everything that depends on icon, text or tone.
void ChannelInfoBanner::set(char16_t icon, const QString &text, ChannelBannerTone tone)
{
    const ToneColours colours = coloursOf(tone);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colours.back);
    palette.setColor(QPalette::WindowText, colours.ink);
    setPalette(palette);
    // The application style sheet colours labels; the tone's ink must win over it in both themes.
    const QString ink = QStringLiteral("color: %1;").arg(colours.ink.name());
    m_icon->setStyleSheet(ink);
    m_text->setStyleSheet(ink);
    m_icon->setText(AppIcons::glyph(icon));
    m_text->setText(text);
    setProperty("tone", int(tone));
}

// Both arguments are taken by value and so live in the coroutine frame. That matters for call:
// when it is a coroutine lambda, its captures must exist until the awaited task ends.
QCoro::Task<bool> runChannelPanelAction(ChannelPanelAction action, std::function<QCoro::Task<>()> call)
{
    // An empty sending function means no guard. A refused call leaves the flag alone, since it
    // belongs to the send already running.
    if (action.sending && action.sending()) {
        co_return false;
    }
    // Taken before the wait and held as a guarded pointer, since window and panel may both be gone
    // afterwards.
    const QPointer<QWidget> host = action.panel ? action.panel->window() : nullptr;
    // Set before call() starts, so a second click during the wait meets the guard above.
    action.setSending(true);
    bool done = false;
    try {
        auto running = call();
        co_await std::move(running);
        // Reached only if neither starting nor awaiting threw; any exception leaves done false and
        // goes no further.
        done = true;
    } catch (...) {
    }
    if (done && action.onSuccess) {
        action.onSuccess();
    }
    if (!done && action.panel && host) {
        SnackBar::show(host, action.failureText);
    }
    // Cleared last, so the controls stay disabled while onSuccess tidies up.
    if (action.panel) {
        action.setSending(false);
    }
    co_return done;
}

} // namespace tervanis
