/*
 * Lays out the message input row and passes its actions to two callbacks given at construction; it
 * sends nothing itself. The owner reports progress through setBusy(), which locks the field and
 * the attach button and shows the ring. Translated texts are set once at construction and again on
 * each locale change.
 */
#include "features/chat/internal_composer.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "features/chat/chat_icons.h"
#include "features/chat/send_button.h"
#include "shared/emoji_picker.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

namespace tervanis {

namespace {

constexpr int iconSize = 20;


} // namespace

InternalComposer::InternalComposer(std::function<void()> onSend, std::function<void()> onAttach, QWidget *parent)
    : QFrame(parent)
    , m_onSend(std::move(onSend))
    , m_attach(new QToolButton(this))
    , m_emoji(nullptr)
    , m_input(new QLineEdit(this))
    , m_send(nullptr)
    , m_ring(nullptr)
{
    // Also fills m_ring through the out parameter, so this must run before setBusy() touches the
    // ring.
    m_send = makeSendButton(sendSize, &m_ring, this);
    m_attach->setProperty("tvRole", QStringLiteral("iconButton"));
    m_attach->setIcon(AppIcons::icon(AppIcons::attachFile, AppColors::textMuted(), iconSize));
    m_attach->setCursor(Qt::PointingHandCursor);
    // The lambda reads m_input when an emoji is picked, not now.
    m_emoji = new EmojiButton([this](const QString &emoji) { insertEmoji(m_input, emoji); }, AppLocalizations::emoji(),
        this);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 9, 10, 8);
    row->setSpacing(6);
    row->addWidget(m_attach);
    row->addWidget(m_emoji);
    row->addWidget(m_input, 1);
    row->addWidget(m_send);

    // The attach callback has one user and moves into its connection, while m_onSend stays a
    // member because Enter and the button both call it.
    connect(m_attach, &QToolButton::clicked, this, [action = std::move(onAttach)] { action(); });
    connect(m_input, &QLineEdit::returnPressed, this, [this] { m_onSend(); });
    // The button stays enabled while busy, so the click has to check m_busy. Enter needs no such
    // check, as setBusy() disables the field.
    connect(m_send, &QToolButton::clicked, this, [this] {
        if (!m_busy) {
            m_onSend();
        }
    });
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] { retranslate(); });
    retranslate();
}

void InternalComposer::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    setControlText(m_attach, l10n.ichatAttachFile());
    m_input->setPlaceholderText(l10n.ichatTypeMessage());
    m_send->setAccessibleName(l10n.ichatSend());
}

void InternalComposer::setBusy(bool busy)
{
    m_busy = busy;
    m_attach->setEnabled(!busy);
    m_input->setEnabled(!busy);
    m_send->setProperty("busy", busy);
    m_ring->setVisible(busy);
    // Changing a dynamic property does not repaint by itself, so the button is asked to redraw.
    m_send->update();
}

void InternalComposer::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    // Drawn after the frame so that the one-pixel top line lies over its background.
    p.fillRect(QRect(0, 0, width(), 1), AppColors::border());
}

} // namespace tervanis
