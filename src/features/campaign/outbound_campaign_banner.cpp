/*
 * Shows the contact of the agent's current outbound call as a card with details, an optional
 * script and three actions. refresh() follows the active campaign, the outbound session, the
 * contact, the scripts and the signed-in session, and picks between the empty page, the loading or
 * failure view and the card. The card is rebuilt only when a key made from its contents changes,
 * with m_shownKey holding the key of the last one built. Each button hands a copy of the card's
 * data to a coroutine that checks the permission again, asks the agent in a dialog, calls the
 * repository and reports the outcome through done().
 */
#include "features/campaign/outbound_campaign_banner.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/repositories/outbound_agent_repository.h"
#include "domain/entities/session.h"
#include "features/campaign/outbound_dialogs.h"
#include "kit/async/fire_and_forget.h"
#include "services/session/auth_controller.h"
#include "shared/async_view.h"
#include "shared/plain_label.h"
#include "shared/snack_bar.h"
#include "shared/state_views.h"

#include <QHBoxLayout>

#include <cmath>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tervanis {

namespace {

// Side of the round avatar in pixels; build() halves it for the corner radius, 24, which turns the
// square into a circle.
constexpr int bannerAvatar = 48;

// Draws the icon as a character of the icon font, so its size is a font size and its colour a text
// colour.
QLabel *bannerGlyph(char16_t glyph, int size, const QColor &colour, QWidget *parent)
{
    auto *icon = new QLabel(AppIcons::glyph(glyph), parent);
    icon->setFont(AppIcons::font(size));
    icon->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(colour.name()));
    return icon;
}

// A small pill with an icon and a text.
QWidget *bannerChip(char16_t glyph, const QString &text, const char *name, QWidget *parent)
{
    auto *chip = new QFrame(parent);
    chip->setObjectName(QLatin1String(name));
    // QLabel derives from QFrame, so a bare QFrame rule would also paint the two labels inside the
    // pill. The object name in the selector limits it to the pill, which is why each chip needs a
    // name.
    chip->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 11px; }")
                            .arg(QLatin1String(name), AppColors::surfaceSunken().name()));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 3, 10, 3);
    row->setSpacing(4);
    row->addWidget(bannerGlyph(glyph, 14, AppColors::textMuted(), chip));
    auto *label = plainLabel(text, chip);
    label->setObjectName(QStringLiteral("text"));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppColors::text().name()));
    row->addWidget(label);
    return chip;
}

// The bordered details card: icon, label (one share) and the value right-aligned (two shares) per row.
QFrame *bannerInfoCard(const QList<std::tuple<char16_t, QString, QString>> &rows, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("contactInfo"));
    card->setProperty("tvRole", QStringLiteral("card"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 4, 12, 4);
    column->setSpacing(0);
    for (int i = 0; i < rows.size(); ++i) {
        const auto &[glyph, label, value] = rows.at(i);
        auto *line = new QFrame(card);
        line->setObjectName(QStringLiteral("infoRow"));
        line->setProperty("tvRole", QStringLiteral("infoRow"));
        // True for each row but the last: of three rows, the first two give 1 < 3 and 2 < 3, the
        // third 3 < 3.
        line->setProperty("tvDivider", i + 1 < rows.size());
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 8, 0, 8);
        row->setSpacing(8);
        row->addWidget(bannerGlyph(glyph, 16, AppColors::textMuted(), line));
        auto *caption = plainLabel(label, line);
        caption->setProperty("tvRole", QStringLiteral("muted"));
        auto *text = plainLabel(value, line);
        text->setObjectName(QStringLiteral("value"));
        text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(caption, 1);
        row->addWidget(text, 2);
        column->addWidget(line);
    }
    return card;
}

// A filled button takes its look from the primary role and uses a white icon; colour matters only
// for the outlined kind, where it sets the icon, the text and a half-transparent border.
QPushButton *bannerButton(const QString &text, char16_t glyph, bool filled, const QColor &colour, const char *name,
    QWidget *parent)
{
    auto *button = new QPushButton(AppIcons::icon(glyph, filled ? QColor(Qt::white) : colour, 16), text, parent);
    button->setObjectName(QLatin1String(name));
    button->setProperty("tvRole", filled ? QStringLiteral("primary") : QStringLiteral("outlined"));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(36);
    if (!filled) {
        QColor border = colour;
        border.setAlphaF(0.5);
        // The border needs HexArgb because the plain name() drops the alpha value. The :enabled
        // selector leaves a disabled button to the style of its role, so it does not keep the
        // strong colour.
        button->setStyleSheet(QStringLiteral("QPushButton:enabled { color: %1; border-color: %2; }")
                                  .arg(colour.name(), border.name(QColor::HexArgb)));
    }
    return button;
}

// The collapsible script box; the expanded flag lives as long as the card.
class ScriptSection : public QWidget
{
public:
    // Builds the header as a flat button with its own row of labels, and the script text below it.
    // The header shows the script's name, or the general heading when the name is empty.
    ScriptSection(const CampaignScript &script, QWidget *parent) : QWidget(parent)
    {
        const auto &l10n = AppLocalizations::current();
        setObjectName(QStringLiteral("scriptSection"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        column->addWidget(new Eyebrow(l10n.campScript(), this));
        auto *box = new QFrame(this);
        box->setProperty("tvRole", QStringLiteral("card"));
        auto *boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(12, 8, 12, 10);
        m_header = new QPushButton(box);
        m_header->setObjectName(QStringLiteral("scriptToggle"));
        m_header->setFlat(true);
        m_header->setCursor(Qt::PointingHandCursor);
        m_header->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; }"));
        auto *headerRow = new QHBoxLayout(m_header);
        headerRow->setContentsMargins(0, 4, 0, 4);
        headerRow->setSpacing(8);
        headerRow->addWidget(bannerGlyph(AppIcons::description, 16, AppColors::brand(), m_header));
        auto *name = plainLabel(script.name.isEmpty() ? l10n.campScript() : script.name, m_header);
        name->setObjectName(QStringLiteral("scriptName"));
        QFont nameFont = name->font();
        nameFont.setWeight(QFont::DemiBold);
        name->setFont(nameFont);
        headerRow->addWidget(name, 1);
        m_hint = plainLabel(QString(), m_header);
        m_hint->setObjectName(QStringLiteral("scriptHint"));
        m_hint->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::brand().name()));
        headerRow->addWidget(m_hint);
        m_chevron = bannerGlyph(AppIcons::expandMore, 18, AppColors::textMuted(), m_header);
        headerRow->addWidget(m_chevron);
        // A push button works out its size from its own text and icon, which are empty here, and
        // not from the layout placed on it; without a minimum the header row could be squeezed.
        m_header->setMinimumHeight(32);
        boxColumn->addWidget(m_header);
        m_content = new QLabel(box);
        m_content->setObjectName(QStringLiteral("scriptContent"));
        m_content->setTextFormat(Qt::RichText);
        // Shown exactly as stored: escaped, line breaks kept, with a line height of 1.5.
        m_content->setText(QStringLiteral("<div style='line-height:150%'>%1</div>")
                               .arg(script.content.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
        m_content->setWordWrap(true);
        m_content->setTextInteractionFlags(Qt::TextSelectableByMouse);
        boxColumn->addWidget(m_content);
        column->addWidget(box);
        connect(m_header, &QPushButton::clicked, this, [this] { setExpanded(!m_expanded); });
        // Starts folded. This call also fills in the hint, which was created empty, so it must
        // follow the creation of the hint, the chevron and the content.
        setExpanded(false);
    }

private:
    void setExpanded(bool expanded)
    {
        m_expanded = expanded;
        const auto &l10n = AppLocalizations::current();
        m_hint->setText(expanded ? l10n.campHideScript() : l10n.campShowScript());
        m_chevron->setText(AppIcons::glyph(expanded ? AppIcons::expandLess : AppIcons::expandMore));
        m_content->setVisible(expanded);
    }

    QPushButton *m_header;
    QLabel *m_hint;
    QLabel *m_chevron;
    QLabel *m_content;
    bool m_expanded = false;
};

// Turns the contact into one string for comparing cards. The separator character keeps
// neighbouring fields apart: "ab" and "c" differ from "a" and "bc". A contact field newly shown on
// the card or used by its actions has to be added here, or a change to it alone would not rebuild
// the card.
QString bannerContactKey(const CampaignContact &c)
{
    return QStringList {c.id, c.phoneNumber, c.firstName, c.lastName, c.name, c.email, c.company,
        QString::fromUtf8(QJsonDocument(c.customFields).toJson(QJsonDocument::Compact)), QString::number(c.attempts),
        c.dispositionCode}
        .join(QChar(0x1f));
}

} // namespace

// Gives a custom field of JSON type a readable text for the details card; null and undefined
// become empty text.
QString customFieldText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QString();
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // JSON numbers arrive as doubles. Whole ones below 1e15 in size are printed as integers,
        // so 42.0 reads "42", and the limit also keeps the cast within the range of qint64. Others
        // get up to 15 significant digits: 0.1 stays "0.1", and 1e15 itself reads "1e+15".
        if (number == std::trunc(number) && std::abs(number) < 1e15) {
            return QString::number(qint64(number));
        }
        return QString::number(number, 'g', 15);
    }
    // Nested values are shown as JSON on one line, such as [1,2].
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return QString();
}

// Sets up the two pages, the empty notice and the async view around the scroll area. The notice
// gets its texts in refresh(), so they follow the language.
OutboundCampaignBanner::OutboundCampaignBanner(QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_pages(new QStackedWidget(this))
    , m_empty(new EmptyDetail(AppIcons::campaign, QString(), QString(), m_pages))
    , m_scroll(new QScrollArea())
{
    setObjectName(QStringLiteral("outboundCampaignBanner"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    m_empty->setObjectName(QStringLiteral("noActiveCall"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_async = new AsyncView(m_scroll, m_pages);
    m_async->setKeepData(true);
    m_pages->addWidget(m_empty);
    m_pages->addWidget(m_async);
    // Texts and colours are fixed when a card is built, and neither language nor theme is part of
    // its key. Clearing m_shownKey makes the next refresh() build the card again although its data
    // is unchanged.
    const auto again = [this] {
        m_shownKey.clear();
        widgetRef().scheduleRefresh();
    };
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, again);
    connect(AppColors::notifier(), &AppColorsNotifier::modeChanged, this, again);
    startWatching();
}

OutboundCampaignBanner::~OutboundCampaignBanner() = default;

// The three button getters look the button up by object name in the card held by m_scroll, because
// each rebuild creates new buttons. They return null before the first card. A card stays in
// m_scroll when the empty page comes up, so a button found here does not prove that it is on
// screen; showsCard() tells that.
QPushButton *OutboundCampaignBanner::dispositionButton() const
{
    return m_scroll->findChild<QPushButton *>(QStringLiteral("outDisposition"));
}

QPushButton *OutboundCampaignBanner::transferButton() const
{
    return m_scroll->findChild<QPushButton *>(QStringLiteral("outTransfer"));
}

QPushButton *OutboundCampaignBanner::dncButton() const
{
    return m_scroll->findChild<QPushButton *>(QStringLiteral("outDnc"));
}

// Both tests are needed: the async view may be hidden behind the empty page, or be in front but
// showing something other than data.
bool OutboundCampaignBanner::showsCard() const
{
    return m_pages->currentWidget() == m_async && m_async->page() == AsyncView::Page::data;
}

// Works through the conditions from the outside in: campaign, session, contact, then the extras.
// Each early return leaves a fitting page in front, and only a contact that is present reaches
// build().
void OutboundCampaignBanner::refresh(kit::WidgetRef &ref)
{
    const auto &l10n = AppLocalizations::current();
    m_empty->setTitle(l10n.campNoActiveCall());
    m_empty->setSubtitle(l10n.campNoActiveCallText());
    const std::optional<QString> campaignId = ref.watch(activeCampaignProvider);
    std::optional<OutboundSession> session;
    if (campaignId) {
        // The session provider may hold no value yet, or a value that says there is no session.
        // value_or folds the two cases into one empty optional, so loading and failure end on the
        // empty page as well.
        session = ref.watch(outboundSessionProvider).valueOrNull().value_or(std::nullopt);
    }
    if (!campaignId || !session || session->currentContactId.isEmpty()) {
        m_pages->setCurrentWidget(m_empty);
        // With the key gone, the next contact gets a new card even if it is the same one as
        // before.
        m_shownKey.clear();
        return;
    }
    const QString contactId = session->currentContactId;
    const auto contact = ref.watch(campaignContactProvider(contactId));
    // Only a lookup that answered "none" without an error ends here. One that is still loading or
    // has failed goes on to the async view, which can show that state.
    if (contact.hasValue() && !contact.hasError() && !contact.value()) {
        // The platform does not know this contact.
        m_pages->setCurrentWidget(m_empty);
        m_shownKey.clear();
        return;
    }
    m_pages->setCurrentWidget(m_async);
    // Set on every pass with the id copied in, so a retry reloads the contact this pass was about
    // and not an earlier one.
    m_async->setRetry([this, contactId] { widgetRef().invalidate(campaignContactProvider(contactId)); });
    AsyncStatus status;
    status.loading = contact.isLoading();
    status.hasData = contact.hasValue();
    if (contact.hasError()) {
        status.failure = failureKindOf(contact.error());
    }
    m_async->setStatus(status);
    // Nothing to build yet; the status handed over above decides what the async view shows.
    if (!contact.hasValue() || !contact.value()) {
        return;
    }
    Card card;
    card.contact = *contact.value();
    card.campaignId = *campaignId;
    card.attemptId = session->currentAttemptId;
    const auto scripts = ref.watch(campaignScriptsProvider(*campaignId));
    // The script is optional: while the list is loading, failed or empty, the card appears without
    // one. Since the provider is watched, a list that arrives later triggers another refresh(),
    // the key changes and the card is rebuilt with the first script.
    if (scripts.hasValue() && !scripts.hasError() && !scripts.value().isEmpty()) {
        card.script = scripts.value().first();
    }
    const std::optional<Session> signedIn = ref.watch(sessionProvider);
    // The permissions only enable or disable the buttons here; each action asks for its own again
    // when it is clicked.
    card.canDispose = SessionRbac::can(signedIn, QStringLiteral("outbound:manage"));
    card.canTransfer = SessionRbac::can(signedIn, QStringLiteral("outbound:control"));
    card.canDnc = SessionRbac::can(signedIn, QStringLiteral("outbound:dnc_manage"));
    // Joined with a different separator than the one used inside the contact and the script, so
    // the parts cannot run into each other. The permissions count as "1" or "0", which means that
    // a changed permission alone rebuilds the card.
    card.key = QStringList {bannerContactKey(card.contact), card.campaignId, card.attemptId,
        card.script ? card.script->name + QChar(0x1f) + card.script->content : QString(),
        QString::number(card.canDispose), QString::number(card.canTransfer), QString::number(card.canDnc)}
                   .join(QChar(0x1e));
    // Rebuilding replaces the whole page, which would fold an opened script and drop selected
    // text. A refresh that brings the same data must therefore stop here.
    if (card.key == m_shownKey) {
        return;
    }
    m_shownKey = card.key;
    build(card);
}

// Creates the page without a parent, because the scroll area takes ownership of it at the end.
void OutboundCampaignBanner::build(const Card &card)
{
    const auto &l10n = AppLocalizations::current();
    const CampaignContact &contact = card.contact;
    auto *page = new QWidget();
    page->setObjectName(QStringLiteral("contactCard"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto *header = new QHBoxLayout();
    header->setSpacing(12);
    auto *avatar = bannerGlyph(AppIcons::person, 26, AppColors::brand(), page);
    avatar->setFixedSize(bannerAvatar, bannerAvatar);
    avatar->setAlignment(Qt::AlignCenter);
    // Replaces the style sheet set by bannerGlyph(), so the colour has to be given again along
    // with the background.
    avatar->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: %3px;")
                              .arg(AppColors::brand().name(), AppColors::brandSoft().name())
                              .arg(bannerAvatar / 2));
    header->addWidget(avatar);
    auto *names = new QVBoxLayout();
    names->setSpacing(2);
    auto *name = plainLabel(contact.displayName(), page);
    name->setObjectName(QStringLiteral("displayName"));
    QFont nameFont = AppTheme::titleLarge().font();
    nameFont.setBold(true);
    name->setFont(nameFont);
    // Ignoring the width hint lets the name take whatever width the layout has, so a long name
    // does not force the card wider.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    names->addWidget(name);
    if (!contact.phoneNumber.isEmpty()) {
        auto *phone = plainLabel(contact.phoneNumber, page);
        phone->setObjectName(QStringLiteral("phoneLine"));
        phone->setProperty("tvRole", QStringLiteral("muted"));
        names->addWidget(phone);
    }
    header->addLayout(names, 1);
    column->addLayout(header);

    auto *chips = new QHBoxLayout();
    chips->setSpacing(8);
    // The count is raised by one for display: 0 attempts on the contact show as 1, and 2 show as
    // 3.
    chips->addWidget(
        bannerChip(AppIcons::repeat, l10n.campAttempt() + QString::number(contact.attempts + 1), "attemptChip", page));
    if (!contact.dispositionCode.isEmpty()) {
        chips->addWidget(bannerChip(AppIcons::flag,
            l10n.campPreviousDisposition() + QStringLiteral(": ") + contact.dispositionCode, "previousChip", page));
    }
    chips->addStretch(1);
    column->addLayout(chips);

    QList<std::tuple<char16_t, QString, QString>> rows;
    if (!contact.company.isEmpty()) {
        rows.append({AppIcons::business, l10n.campContact(), contact.company});
    }
    if (!contact.email.isEmpty()) {
        rows.append({AppIcons::email, l10n.campEmail(), contact.email});
    }
    // QJsonObject iterates in key order, so the custom fields keep a stable order from one build
    // to the next. The keys are shown as they are, without translation.
    for (auto it = contact.customFields.begin(); it != contact.customFields.end(); ++it) {
        rows.append({AppIcons::infoOutline, it.key(), customFieldText(it.value())});
    }
    column->addWidget(new Eyebrow(l10n.campContact(), page));
    // A contact without details gets no card, as an empty bordered frame would be left otherwise.
    if (!rows.isEmpty()) {
        column->addWidget(bannerInfoCard(rows, page));
    }

    if (card.script) {
        column->addWidget(new ScriptSection(*card.script, page));
    }

    column->addWidget(new Eyebrow(l10n.campActions(), page));
    auto *actions = new QHBoxLayout();
    actions->setSpacing(10);
    auto *dispose
        = bannerButton(l10n.campDisposition(), AppIcons::flag, true, AppColors::brand(), "outDisposition", page);
    dispose->setEnabled(card.canDispose);
    auto *transfer = bannerButton(
        l10n.campTransfer(), AppIcons::phoneForwarded, false, AppColors::textMuted(), "outTransfer", page);
    transfer->setEnabled(card.canTransfer);
    actions->addWidget(dispose, 1);
    actions->addWidget(transfer, 1);
    column->addLayout(actions);
    auto *dnc = bannerButton(l10n.campAddDnc(), AppIcons::block, false, AppColors::danger(), "outDnc", page);
    // The number is what gets added to the list, so without one the button stays disabled whatever
    // the permission; dnc() tests the same two conditions.
    dnc->setEnabled(card.canDnc && !contact.phoneNumber.isEmpty());
    column->addWidget(dnc);
    column->addStretch(1);

    // Each handler holds its own copy of the card, so an action concerns the contact that was on
    // screen at the click, even if a refresh() brings another one while the dialog is open.
    connect(dispose, &QPushButton::clicked, this, [this, card] { kit::fireAndForget(disposition(card)); });
    // The local button pointers transfer and dnc hide the methods of the same name, hence the
    // explicit this-> in these two handlers.
    connect(transfer, &QPushButton::clicked, this, [this, card] { kit::fireAndForget(this->transfer(card)); });
    connect(dnc, &QPushButton::clicked, this, [this, card] { kit::fireAndForget(this->dnc(card)); });
    // QScrollArea deletes the widget it held before, and with it the old card, its buttons and
    // their connections.
    m_scroll->setWidget(page);
}

// Shared ending of the three actions. Invalidating the session and the contact makes the watched
// data load afresh, so the card can follow what the action changed; callers ask for that only
// after a success.
void OutboundCampaignBanner::done(const QString &message, const Card &card, bool refreshAfter)
{
    if (refreshAfter) {
        widgetRef().invalidate(outboundSessionProvider);
        widgetRef().invalidate(campaignContactProvider(card.contact.id));
    }
    SnackBar::show(window(), message);
}

// card is taken by value on purpose: the coroutine outlives the click, and a rebuild during the
// wait destroys the button and the handler that held the original.
QCoro::Task<> OutboundCampaignBanner::disposition(Card card)
{
    QPointer<OutboundCampaignBanner> self(this);
    kit::ProviderContainer *container = &widgetRef().container();
    // The container can go away while the dialog is open, so it is reached only through the weak
    // handle after the wait.
    const kit::WeakContainer weak(*container);
    // The permission is read anew, because it may have changed since the button was enabled.
    if (!SessionRbac::can(container->read(sessionProvider), QStringLiteral("outbound:manage"))) {
        co_return;
    }
    const auto &l10n = AppLocalizations::current();
    // The messages are fetched as strings before the wait, so nothing after it depends on the l10n
    // reference.
    const QString saved = l10n.campDispositionSaved();
    const QString failed = l10n.campActionFailed();
    const std::optional<QString> code = co_await DispositionSheet::pick(this);
    // Stops without a message when the banner or the container is gone, or when the agent closed
    // the sheet or gave an empty code.
    if (!self || !code || code->isEmpty() || !weak.get()) {
        co_return;
    }
    bool ok = true;
    try {
        const auto repository = weak.get()->read(outboundAgentRepositoryProvider);
        co_await repository->setDisposition(card.attemptId, *code, card.contact.id);
    } catch (...) {
        // An exception ends as the general failure message; it does not leave the coroutine, which
        // the click handler started without waiting for it.
        ok = false;
    }
    // self is tested again because the banner may have been destroyed during the repository call.
    // The request has run by then; only its message is dropped.
    if (self) {
        done(ok ? saved : failed, card, ok);
    }
}

// Follows the same steps as disposition(), with its own permission and a dialog that yields a
// destination and a transfer type.
QCoro::Task<> OutboundCampaignBanner::transfer(Card card)
{
    QPointer<OutboundCampaignBanner> self(this);
    kit::ProviderContainer *container = &widgetRef().container();
    const kit::WeakContainer weak(*container);
    if (!SessionRbac::can(container->read(sessionProvider), QStringLiteral("outbound:control"))) {
        co_return;
    }
    const auto &l10n = AppLocalizations::current();
    // The transfer is addressed by the attempt id, so without one the agent is told that there is
    // no active call before the dialog is opened.
    if (card.attemptId.isEmpty()) {
        done(l10n.campNoActiveCall(), card, false);
        co_return;
    }
    const QString sent = l10n.campTransferSent();
    const QString failed = l10n.campActionFailed();
    const std::optional<OutboundTransferChoice> choice = co_await OutboundTransferDialog::ask(this);
    if (!self || !choice || choice->destination.isEmpty() || !weak.get()) {
        co_return;
    }
    bool ok = true;
    try {
        const auto repository = weak.get()->read(outboundAgentRepositoryProvider);
        co_await repository->transferCall(card.attemptId, card.campaignId, choice->destination, choice->transferType);
    } catch (...) {
        ok = false;
    }
    if (self) {
        done(ok ? sent : failed, card, ok);
    }
}

QCoro::Task<> OutboundCampaignBanner::dnc(Card card)
{
    QPointer<OutboundCampaignBanner> self(this);
    kit::ProviderContainer *container = &widgetRef().container();
    const kit::WeakContainer weak(*container);
    // Both conditions match those that enable the button, and failing either ends the action
    // silently.
    if (!SessionRbac::can(container->read(sessionProvider), QStringLiteral("outbound:dnc_manage"))
        || card.contact.phoneNumber.isEmpty()) {
        co_return;
    }
    const auto &l10n = AppLocalizations::current();
    const QString added = l10n.campAddedDnc();
    const QString failed = l10n.campActionFailed();
    const std::optional<QString> reason = co_await OutboundReasonDialog::ask(l10n.campAddDnc(),
        l10n.campDncMessage(card.contact.phoneNumber), l10n.campAddDnc(), l10n.campReasonHint(), this);
    // Only a cancelled dialog stops here. An empty reason is passed on, unlike the empty code and
    // the empty destination in the other two actions.
    if (!self || !reason || !weak.get()) {
        co_return;
    }
    bool ok = true;
    try {
        const auto repository = weak.get()->read(outboundAgentRepositoryProvider);
        co_await repository->addToDnc(card.contact.phoneNumber, *reason);
    } catch (...) {
        ok = false;
    }
    if (self) {
        // Never asks for a reload, even after a success: the card shows nothing about the list, so
        // there is nothing on it to bring up to date.
        done(ok ? added : failed, card, false);
    }
}

} // namespace tervanis
