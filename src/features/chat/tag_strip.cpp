/*
 * Shows a conversation's tags as a row of chips and lets permitted users change them. The strip
 * watches the attached tags, the tag catalogue and the session, and rebuilds its chips from them
 * on refresh. Adding or removing does not touch the chips: the coroutine calls the repository and
 * then invalidates the providers, and the new data comes back through refresh. The conversation id
 * is the state that ties these together.
 */
#include "features/chat/tag_strip.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/providers/conversation_providers.h"
#include "data/providers/repository_providers.h"
#include "domain/contracts/repositories.h"
#include "kit/async/fire_and_forget.h"
#include "shared/async_status.h"
#include "services/session/auth_controller.h"
#include "shared/plain_label.h"
#include "shared/snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>

namespace tervanis {

namespace {

const QString kManage = QStringLiteral("contactcenter:conversations:manage");

QIcon dotIcon(const QColor &colour)
{
    QPixmap pixmap(10, 10);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(pixmap.rect());
    return QIcon(pixmap);
}

} // namespace

// Without a remove action no cross is made, m_remove stays null and the right margin is 9 instead
// of 4. The tag is kept because paintEvent() derives its colours from it.
TagChip::TagChip(const ConvTag &tag, std::function<void()> onRemove, QWidget *parent) : QFrame(parent), m_tag(tag)
{
    const QColor colour = QColor::fromRgba(tag.colorValue());
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(9, 3, onRemove ? 4 : 9, 3);
    row->setSpacing(3);
    auto *name = plainLabel({}, this);
    name->setText(tag.name);
    name->setFont(themeFont(11.5, QFont::DemiBold));
    name->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
    row->addWidget(name);
    if (onRemove) {
        m_remove = new QToolButton(this);
        m_remove->setAutoRaise(true);
        m_remove->setIcon(AppIcons::icon(AppIcons::close, colour, 12));
        m_remove->setFixedSize(16, 16);
        m_remove->setCursor(Qt::PointingHandCursor);
        connect(m_remove, &QToolButton::clicked, this, [onRemove] { onRemove(); });
        row->addWidget(m_remove);
    }
}

void TagChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor colour = QColor::fromRgba(m_tag.colorValue());
    QColor fill = colour;
    fill.setAlphaF(0.14);
    QColor line = colour;
    line.setAlphaF(0.5);
    p.setPen(QPen(line, 1));
    p.setBrush(fill);
    // Half a pixel of inset puts the 1 px outline on pixel centres, so it stays crisp and inside
    // the widget. A radius of half the height makes round ends: a 22 px high chip gives a 21 px
    // rectangle and a radius of 10.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

TagStrip::TagStrip(QWidget *parent)
    : QFrame(parent), kit::Consumer(this), m_row(new QHBoxLayout(this)), m_add(new QToolButton(this))
{
    m_row->setContentsMargins(16, 6, 16, 6);
    m_row->setSpacing(6);
    auto *icon = new QLabel(AppIcons::glyph(AppIcons::label), this);
    icon->setFont(AppIcons::font(15));
    icon->setProperty("tvRole", QStringLiteral("muted"));
    m_row->addWidget(icon);
    m_row->addWidget(m_add);
    m_row->addStretch(1);
    m_add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_add->setIcon(AppIcons::icon(AppIcons::add, AppColors::textMuted(), 14));
    m_add->setCursor(Qt::PointingHandCursor);
    m_add->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 11px; padding: 2px 8px; }")
                             .arg(AppColors::border().name()));
    connect(m_add, &QToolButton::clicked, this, [this] {
        QMenu *menu = buildAddMenu();
        // popup() returns at once, so the menu has to outlive this handler; it deletes itself when
        // closed.
        menu->popup(m_add->mapToGlobal(QPoint(0, m_add->height())));
    });
    // Comes last because refresh() works on the row and the add button set up above.
    startWatching();
}

void TagStrip::setConversation(const QString &id)
{
    if (id != m_id) {
        m_id = id;
        widgetRef().scheduleRefresh();
    }
}

void TagStrip::refresh(kit::WidgetRef &ref)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    m_add->setText(l10n.convTags());
    m_add->setToolTip(l10n.convAddTag());
    if (m_id.isEmpty()) {
        return;
    }
    const QList<ConvTag> attached = loadedOrEmpty(ref.watch(conversationTagsProvider(m_id)));
    const QList<ConvTag> catalogue = loadedOrEmpty(ref.watch(tagDefinitionsProvider));
    m_mayManage = SessionRbac::can(ref.watch(sessionProvider), kManage);
    QSet<QString> attachedIds;
    for (const ConvTag &tag : attached) {
        attachedIds.insert(tag.id);
    }
    // The menu offers the catalogue minus what is attached: with A, B and C defined and B
    // attached, A and C remain, in catalogue order.
    m_addable.clear();
    for (const ConvTag &tag : catalogue) {
        if (!attachedIds.contains(tag.id)) {
            m_addable.append(tag);
        }
    }
    m_attached = attached;
    // Deleting a chip also takes it out of the layout, so positions can be counted afresh below.
    // Pointers obtained earlier from chips() dangle after this.
    qDeleteAll(m_chips);
    m_chips.clear();
    // Position 0 holds the label glyph. Two tags go to 1 and 2, which pushes the add button to 3
    // and keeps it after the chips.
    int at = 1;
    for (const ConvTag &tag : attached) {
        std::function<void()> onRemove;
        if (m_mayManage) {
            // The id is captured by value because the loop's tag belongs to a list that ends with
            // this call.
            onRemove = [this, id = tag.id] { kit::fireAndForget(remove(id)); };
        }
        auto *chip = new TagChip(tag, onRemove, this);
        m_row->insertWidget(at++, chip);
        m_chips.append(chip);
    }
    m_add->setVisible(m_mayManage);
}

// The caller gets a menu that is deleted on close, so it must not be kept beyond that. With
// nothing to add, it holds one disabled entry in place of an empty popup.
QMenu *TagStrip::buildAddMenu()
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (m_addable.isEmpty()) {
        menu->addAction(AppLocalizations::current().convNoTags())->setEnabled(false);
    }
    for (const ConvTag &tag : std::as_const(m_addable)) {
        menu->addAction(dotIcon(QColor::fromRgba(tag.colorValue())), tag.name, this,
            [this, id = tag.id] { kit::fireAndForget(add(id)); });
    }
    return menu;
}

// Everything needed after the wait is taken before it, since the strip may be destroyed or show
// another conversation by then. The argument is passed by value for the same reason: the coroutine
// can outlive the caller's string.
QCoro::Task<> TagStrip::add(QString tagId)
{
    QPointer<TagStrip> self(this);
    const AppLocalizations l10n = AppLocalizations::current();
    const kit::WeakContainer container(widgetRef().container());
    const auto repository = widgetRef().read(conversationRepositoryProvider);
    const QString id = m_id;
    try {
        auto pending = repository->addTags(id, QStringList {tagId});
        co_await std::move(pending);
        if (auto *live = container.get()) {
            // Uses the id saved at the start, so the conversation that was changed is the one
            // reloaded, even if the strip has moved on.
            live->invalidate(conversationTagsProvider(id));
            live->invalidate(conversationsProvider);
        }
    } catch (...) {
        // A failure is reported only while the strip still exists and is visible.
        if (self && self->isVisible()) {
            SnackBar::show(self->window(), l10n.convAddTagFailed());
        }
    }
}

// Follows the same pattern as add(): copies first, then the wait, then invalidation or a message.
QCoro::Task<> TagStrip::remove(QString tagId)
{
    QPointer<TagStrip> self(this);
    const AppLocalizations l10n = AppLocalizations::current();
    const kit::WeakContainer container(widgetRef().container());
    const auto repository = widgetRef().read(conversationRepositoryProvider);
    const QString id = m_id;
    try {
        auto pending = repository->removeTag(id, tagId);
        co_await std::move(pending);
        if (auto *live = container.get()) {
            live->invalidate(conversationTagsProvider(id));
            live->invalidate(conversationsProvider);
        }
    } catch (...) {
        if (self && self->isVisible()) {
            SnackBar::show(self->window(), l10n.convRemoveTagFailed());
        }
    }
}

void TagStrip::paintEvent(QPaintEvent *event)
{
    // The frame is painted first so that the one-pixel line along the bottom edge ends up on top
    // of it.
    QFrame::paintEvent(event);
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), AppColors::border());
}

} // namespace tervanis
