/*
 * Lays out the reply bar, passes its clicks on to the callbacks it was given, and paints the
 * typing indicator. The bar sends nothing itself: a click or Enter runs a callback, and setBusy
 * switches the controls between ready and sending. The indicator stays hidden until a refresh
 * finds its conversation id among the watched typing ones, and a looping animation then drives its
 * repaints.
 */
#include "features/chat/conversation_composer.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "features/chat/chat_icons.h"
#include "features/chat/send_button.h"
#include "services/realtime/typing_notifier.h"
#include "shared/emoji_picker.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVariantAnimation>

namespace tervanis {

namespace {

constexpr int conversationComposerIconSize = 20;
constexpr int typingHeight = 24;
constexpr int dotSize = 5;
constexpr int dotGap = 3;

QToolButton *iconButton(char16_t icon, const QColor &colour, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setProperty("tvRole", QStringLiteral("iconButton"));
    button->setIcon(AppIcons::icon(icon, colour, conversationComposerIconSize));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

ConversationComposer::ConversationComposer(Actions actions, QWidget *parent)
    : QFrame(parent)
    , m_actions(std::move(actions))
    , m_attach(iconButton(AppIcons::attachFile, AppColors::textMuted(), this))
    , m_quick(iconButton(AppIcons::bolt, AppColors::brand(), this))
    , m_note(iconButton(AppIcons::noteAdd, AppColors::textMuted(), this))
    , m_emoji(nullptr)
    , m_input(new QLineEdit(this))
    , m_send(nullptr)
    , m_ring(nullptr)
{
    // makeSendButton also fills m_ring, which setBusy dereferences later, so this has to run
    // before any setBusy call.
    m_send = makeSendButton(sendSize, &m_ring, this);
    m_emoji = new EmojiButton([this](const QString &emoji) { insertEmoji(m_input, emoji); }, AppLocalizations::emoji(),
        this);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 9, 10, 8);
    row->setSpacing(4);
    row->addWidget(m_attach);
    row->addWidget(m_quick);
    row->addWidget(m_note);
    row->addWidget(m_emoji);
    row->addWidget(m_input, 1);
    row->addSpacing(8);
    row->addWidget(m_send);
    m_attach->setVisible(false);

    connect(m_attach, &QToolButton::clicked, this, [this] {
        if (m_actions.attach) {
            m_actions.attach();
        }
    });
    // Unlike attach, these callbacks are called unchecked: an empty std::function would throw, so
    // send, quickReplies and note must be set.
    connect(m_quick, &QToolButton::clicked, this, [this] { m_actions.quickReplies(); });
    connect(m_note, &QToolButton::clicked, this, [this] { m_actions.note(); });
    connect(m_input, &QLineEdit::returnPressed, this, [this] { m_actions.send(); });
    // The button stays enabled during a send, so the flag is what stops a second one. Enter needs
    // no such test, because setBusy disables the field.
    connect(m_send, &QToolButton::clicked, this, [this] {
        if (!m_busy) {
            m_actions.send();
        }
    });
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] { retranslate(); });
    retranslate();
}

void ConversationComposer::retranslate()
{
    const AppLocalizations &l10n = AppLocalizations::current();
    const auto name = [](QToolButton *button, const QString &text) {
        setControlText(button, text);
    };
    name(m_attach, l10n.convAttachImageOrFile());
    name(m_quick, l10n.convQuickReplies());
    name(m_note, l10n.convInternalNote());
    m_input->setPlaceholderText(l10n.convWriteReply());
    m_send->setAccessibleName(l10n.convSend());
}

void ConversationComposer::setAttachAvailable(bool available)
{
    m_attach->setVisible(available && m_actions.attach);
}

void ConversationComposer::setBusy(bool busy)
{
    m_busy = busy;
    m_attach->setEnabled(!busy);
    m_input->setEnabled(!busy);
    // Changing a dynamic property repaints nothing by itself, hence the update() at the end.
    m_send->setProperty("busy", busy);
    m_ring->setVisible(busy);
    m_send->update();
}

void ConversationComposer::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), 1), AppColors::border());
}

TypingBar::TypingBar(QWidget *parent) : QWidget(parent), kit::Consumer(this), m_pulse(new QVariantAnimation(this))
{
    m_pulse->setStartValue(0.0);
    m_pulse->setEndValue(1.0);
    m_pulse->setDuration(1000);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this] { update(); });
    setFixedHeight(typingHeight);
    hide();
    startWatching();
}

void TypingBar::setConversation(const QString &id)
{
    // The same id again changes nothing; a new one needs a refresh, as the watched set may already
    // contain it.
    if (id != m_id) {
        m_id = id;
        widgetRef().scheduleRefresh();
    }
}

bool TypingBar::isAnimated() const
{
    return m_pulse->state() == QAbstractAnimation::Running;
}

// A triangle wave between 0.3 and 1.0, with each dot 0.2 of a cycle ahead of the one before. For i
// = 1 and t = 0.9, p is 1.1, wrapped to 0.1; w is 0.2 and the opacity 0.44.
double TypingBar::dotOpacity(int i, double t)
{
    double p = t + 0.2 * i;
    p -= std::floor(p);
    const double w = p < 0.5 ? 2 * p : 2 * (1 - p);
    return 0.3 + 0.7 * w;
}

void TypingBar::refresh(kit::WidgetRef &ref)
{
    const bool typing = !m_id.isEmpty() && ref.watch(typingConversationsProvider).contains(m_id);
    setVisible(typing);
    // With animations switched off on the desktop the dots stand still at full strength.
    const bool animate = typing && QApplication::isEffectEnabled(Qt::UI_General);
    // The state is compared first so that the pulse is touched only when it has to change, not on
    // every refresh.
    if (animate && !isAnimated()) {
        m_pulse->start();
    } else if (!animate && isAnimated()) {
        m_pulse->stop();
    }
    update();
}

void TypingBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = m_pulse->currentValue().toDouble();
    int x = 20;
    const int y = height() / 2 - dotSize / 2;
    for (int i = 0; i < 3; ++i) {
        QColor colour = AppColors::textMuted();
        colour.setAlphaF(isAnimated() ? dotOpacity(i, t) : 1.0);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QRect(x, y, dotSize, dotSize));
        x += dotSize + dotGap;
    }
    QFont font = themeFont(11.5);
    font.setItalic(true);
    p.setFont(font);
    p.setPen(AppColors::textMuted());
    // After three dots x is 20 + 3 * 8 = 44, which includes one trailing gap. Taking that gap off
    // starts the text at 49, 8 pixels past the last dot's edge at 41.
    p.drawText(QRect(x + 8 - dotGap, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
        AppLocalizations::current().convTyping());
}

} // namespace tervanis
