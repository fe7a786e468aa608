/*
 * Shows past conversations in two panes that are linked through providers. In the list pane the
 * chips, search field and pager write the filter and page providers; refresh() watches them
 * together with the result and picks the loading, failure, empty or list page. A filter change
 * sets the page back to 1 before the filter itself. A tapped row goes into
 * selectedHistoryConvProvider, which the detail pane watches to fill its header and get that
 * conversation's messages. Channel and range chips are matched to the arrays below by position, so
 * arrays, chips and labels must keep one order.
 */
#include "features/recents/omni_history.h"

#include "core/i18n/app_localizations.h"
#include "core/network/api_client.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/providers/shell_selections.h"
#include "data/repositories/api_conversation_history_repository.h"
#include "features/chat/channel_keys.h"
#include "features/chat/panels/channel_chat_kit.h"
#include "features/recents/filter_chip.h"
#include "features/recents/omni_history_list.h"
#include "shared/painted_list.h"
#include "shared/plain_label.h"
#include "shared/progress_ring.h"
#include "shared/search_field.h"
#include "shared/state_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tervanis {

namespace {

// Chips are 28 px high, so with the padding of 3 above and below, 10 of the 44 px remain for the
// sideways bar.
constexpr int historyStripHeight = 44;
constexpr int historyChipGap = 6;
constexpr int historyStripMargin = 12;
// Above and below the chips: small enough to leave room for the sideways bar within the strip's height. Without the
// bar the chips sit centred in the strip.
constexpr int historyStripPadding = 3;
constexpr int historySpinner = 22;
constexpr int historyCloudIcon = 34;
constexpr int historyPagerIcon = 18;
constexpr int historyHeaderHeight = 52;
constexpr int historyHeaderDisc = 30;
constexpr int historyHeaderIcon = 17;
constexpr int historyPillBox = 120;

// The channel keys of the chips, the empty key standing for every channel.
const char *const historyChannels[] = {"", "voice", "whatsapp", "webchat", "sms", "email", "telegram", "facebook"};
// In days. retranslate() labels these by position, so a new or moved entry needs the matching
// change there.
const qint64 historyRanges[] = {1, 7, 30};

// The glyph is kept as a property because the icon is drawn in one fixed colour:
// paintHistoryIconButton() reads it back to draw the icon again in another. A new button has no
// icon until that call.
QToolButton *historyIconButton(char16_t glyph, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setProperty("tvRole", QStringLiteral("iconButton"));
    button->setProperty("glyph", int(glyph));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The colour is chosen from the enabled state at the time of the call, so this has to run again
// after a setEnabled() and after a change of colour mode.
void paintHistoryIconButton(QToolButton *button)
{
    const auto glyph = char16_t(button->property("glyph").toInt());
    const QColor colour = button->isEnabled() ? AppColors::text() : AppColors::textFaint();
    button->setIcon(AppIcons::icon(glyph, colour, historyPagerIcon));
}

// The status pill of the detail header.
class HistoryStatusPill : public QWidget
{
public:
    explicit HistoryStatusPill(QWidget *parent) : QWidget(parent) { setFixedSize(historyPillBox, historyHeaderDisc); }

    void setStatus(const QString &status)
    {
        m_status = status;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintHistoryStatus(&p, rect(), m_status);
    }

private:
    QString m_status;
};

} // namespace

// Builds all widgets once; later changes only switch pages, fill texts and rows and set the state
// of chips and buttons. Some handlers use members assigned further down, which works because they
// run only on later signals.
OmniHistoryCenter::OmniHistoryCenter(QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_model(new OmniHistoryModel(this))
    , m_delegate(new OmniHistoryDelegate(this))
{
    setObjectName(QStringLiteral("omniHistoryCenter"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *strip = new QScrollArea(this);
    strip->setObjectName(QStringLiteral("historyChannels"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setFixedHeight(historyStripHeight);
    // When the chips overflow the pane, a sideways bar shows that there are more (the wheel scrolls the strip too,
    // and the keyboard's focus brings a chip into view); the chips stay whole above it.
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setWidgetResizable(true);
    auto *chipsBox = new QWidget(strip);
    chipsBox->setAutoFillBackground(false);
    auto *chips = new QHBoxLayout(chipsBox);
    chips->setContentsMargins(historyStripMargin, historyStripPadding, historyStripMargin, historyStripPadding);
    chips->setSpacing(historyChipGap);
    // Chips are appended in the array's order; refresh(), retranslate() and the loop near the end
    // of this constructor pair them with their key by index.
    for (const char *key : historyChannels) {
        const QString channel = QString::fromLatin1(key);
        auto *chip = new FilterChip(chipsBox);
        chip->setObjectName(QStringLiteral("channel-") + (channel.isEmpty() ? QStringLiteral("all") : channel));
        connect(chip, &FilterChip::clicked, this, [this, chip, channel] {
            // A chip cut by the strip's edge comes into view whole when picked, showing the next one too.
            m_strip->ensureWidgetVisible(chip, historyStripMargin, 0);
            setChannel(channel);
        });
        chips->addWidget(chip);
        m_channelChips.append(chip);
    }
    chips->addStretch(1);
    strip->setWidget(chipsBox);
    strip->viewport()->setAutoFillBackground(false);
    strip->viewport()->installEventFilter(this);
    // eventFilter() dereferences m_strip for each event it gets, so the member is set right after
    // the filter is installed, before the viewport can receive one.
    m_strip = strip;
    column->addWidget(strip);

    m_search = new SearchField(
        QString(),
        [this](const QString &text) {
            // Page first: a new filter never goes out with the old page.
            widgetRef().set(histPageProvider, qint64(1));
            widgetRef().set(histSearchProvider, text);
        },
        this);
    m_search->setObjectName(QStringLiteral("historySearch"));
    auto *searchBox = new QHBoxLayout();
    searchBox->setContentsMargins(12, 2, 12, 6);
    searchBox->addWidget(m_search);
    column->addLayout(searchBox);

    auto *ranges = new QHBoxLayout();
    ranges->setContentsMargins(12, 0, 12, 8);
    ranges->setSpacing(historyChipGap);
    for (const qint64 days : historyRanges) {
        auto *chip = new FilterChip(this);
        chip->setObjectName(QStringLiteral("range-%1").arg(days));
        connect(chip, &FilterChip::clicked, this, [this, days] { setRange(days); });
        ranges->addWidget(chip);
        m_rangeChips.append(chip);
    }
    ranges->addStretch(1);
    column->addLayout(ranges);

    // refresh() shows one of four pages here. The filters sit outside the stack and stay usable on
    // each of them, so a search that failed or found nothing can be changed.
    m_content = new QStackedWidget(this);
    column->addWidget(m_content, 1);

    m_loading = new QWidget(m_content);
    auto *loading = new QVBoxLayout(m_loading);
    loading->addWidget(new ProgressRing(historySpinner, m_loading), 0, Qt::AlignCenter);
    m_content->addWidget(m_loading);

    m_failure = new QWidget(m_content);
    m_failure->setObjectName(QStringLiteral("historyFailure"));
    auto *failure = new QVBoxLayout(m_failure);
    failure->addStretch(1);
    auto *cloud = new QLabel(AppIcons::glyph(AppIcons::cloudOff), m_failure);
    cloud->setFont(AppIcons::font(historyCloudIcon));
    cloud->setProperty("tvRole", QStringLiteral("faint"));
    cloud->setAlignment(Qt::AlignCenter);
    failure->addWidget(cloud);
    m_retry = new QToolButton(m_failure);
    m_retry->setObjectName(QStringLiteral("historyRetry"));
    m_retry->setProperty("tvRole", QStringLiteral("iconButton"));
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::brand().name()));
    // Only the result is invalidated; channel, range, search and page stay as they are, so the
    // retry is for the same query.
    connect(m_retry, &QToolButton::clicked, this, [this] { widgetRef().invalidate(histResultProvider); });
    failure->addWidget(m_retry, 0, Qt::AlignHCenter);
    failure->addStretch(1);
    m_content->addWidget(m_failure);

    m_empty = new ListEmpty(AppIcons::history, QString(), m_content);
    m_empty->setObjectName(QStringLiteral("historyEmpty"));
    m_content->addWidget(m_empty);

    m_listPage = new QWidget(m_content);
    auto *listColumn = new QVBoxLayout(m_listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    m_list = new QListView(m_listPage);
    m_list->setObjectName(QStringLiteral("historyList"));
    setUpPaintedList(m_list, m_model, m_delegate);
    listColumn->addWidget(m_list, 1);

    auto *pager = new QFrame(m_listPage);
    pager->setObjectName(QStringLiteral("historyPager"));
    pager->setProperty("tvRole", QStringLiteral("panelHeader"));
    pager->setStyleSheet(QStringLiteral("QFrame#historyPager { border: none; border-top: 1px solid %1; }")
            .arg(AppColors::border().name()));
    auto *pagerRow = new QHBoxLayout(pager);
    pagerRow->setContentsMargins(12, 4, 8, 4);
    m_total = plainLabel({}, pager);
    m_total->setObjectName(QStringLiteral("historyTotal"));
    m_total->setProperty("tvRole", QStringLiteral("muted"));
    pagerRow->addWidget(m_total, 1);
    m_previous = historyIconButton(AppIcons::chevronLeft, pager);
    m_previous->setObjectName(QStringLiteral("historyPrevious"));
    // Counts from the page last shown, which refresh() records along with the rows, so the step
    // matches what the user sees.
    connect(m_previous, &QToolButton::clicked, this, [this] { go(m_shownPage - 1); });
    pagerRow->addWidget(m_previous);
    m_page = plainLabel({}, pager);
    m_page->setObjectName(QStringLiteral("historyPage"));
    pagerRow->addWidget(m_page);
    m_next = historyIconButton(AppIcons::chevronRight, pager);
    m_next->setObjectName(QStringLiteral("historyNext"));
    connect(m_next, &QToolButton::clicked, this, [this] { go(m_shownPage + 1); });
    pagerRow->addWidget(m_next);
    listColumn->addWidget(pager);
    m_content->addWidget(m_listPage);

    connect(m_delegate, &OmniHistoryDelegate::rowTapped, this, &OmniHistoryCenter::select);
    connect(AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, &OmniHistoryCenter::retranslate);
    // The chips' accents and the pager icons hold colours worked out earlier, so they are set
    // again, while the list is just repainted.
    connect(AppColors::notifier(), &AppColorsNotifier::modeChanged, this, [this] {
        for (FilterChip *chip : m_channelChips) {
            const QString key = chip->property("channelKey").toString();
            chip->setAccent(key.isEmpty() ? std::nullopt : std::optional<QColor>(channelColor(key)));
        }
        paintHistoryIconButton(m_previous);
        paintHistoryIconButton(m_next);
        m_list->viewport()->update();
    });
    // The empty key stands for no single channel: it gets the apps glyph and no accent, so its
    // chip takes the brand look when selected.
    for (int i = 0; i < m_channelChips.size(); ++i) {
        const QString key = QString::fromLatin1(historyChannels[i]);
        FilterChip *chip = m_channelChips.at(i);
        chip->setProperty("channelKey", key);
        chip->setGlyph(key.isEmpty() ? AppIcons::apps : channelIcon(key));
        chip->setAccent(key.isEmpty() ? std::nullopt : std::optional<QColor>(channelColor(key)));
    }
    retranslate();
    startWatching();
}

OmniHistoryCenter::~OmniHistoryCenter() = default;

// Turns the wheel sideways over the chips. A chip does not handle the wheel, so the event climbs
// to the viewport and is caught here.
bool OmniHistoryCenter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_strip->viewport() && event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint delta = wheel->angleDelta();
        QScrollBar *bar = m_strip->horizontalScrollBar();
        // A sideways delta wins when there is one. A usual notch down is -120, which moves the
        // strip 60 to the right; the bar itself limits the value at both ends.
        bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()) / 2);
        // Stops the event here, so the scroll area does not handle it a second time.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void OmniHistoryCenter::retranslate()
{
    const auto &l10n = AppLocalizations::current();
    for (int i = 0; i < m_channelChips.size(); ++i) {
        const QString key = QString::fromLatin1(historyChannels[i]);
        m_channelChips.at(i)->setLabel(key.isEmpty() ? l10n.historyAll() : channelLabel(l10n, key));
    }
    m_rangeChips.at(0)->setLabel(l10n.historyToday());
    m_rangeChips.at(1)->setLabel(l10n.historySevenDays());
    m_rangeChips.at(2)->setLabel(l10n.historyThirtyDays());
    m_search->setPlaceholderText(l10n.historySearchHint());
    m_retry->setText(l10n.historyRetry());
    m_empty->setTitle(l10n.historyNoResults());
    widgetRef().scheduleRefresh();
}

// The providers are all watched before the first return, so the dependencies are the same
// whichever page ends up shown.
void OmniHistoryCenter::refresh(kit::WidgetRef &ref)
{
    const auto &l10n = AppLocalizations::current();
    const QString channel = ref.watch(histChannelProvider);
    const qint64 range = ref.watch(histRangeProvider);
    const qint64 page = ref.watch(histPageProvider);
    // Watched so the search keeps its value while the view lives; the field itself holds what is typed.
    (void)ref.watch(histSearchProvider);
    const std::optional<AgentConversation> selected = ref.watch(selectedHistoryConvProvider);
    const auto result = ref.watch(histResultProvider);

    // The chips are marked before the result is looked at, so a new choice shows while its result
    // is still loading.
    for (int i = 0; i < m_channelChips.size(); ++i) {
        m_channelChips.at(i)->setSelected(channel == QLatin1String(historyChannels[i]));
    }
    for (int i = 0; i < m_rangeChips.size(); ++i) {
        m_rangeChips.at(i)->setSelected(range == historyRanges[i]);
    }
    // Tested before the value, so a reload shows the spinner in place of the older rows.
    if (result.isLoading()) {
        m_content->setCurrentWidget(m_loading);
        return;
    }
    if (result.hasError() || !result.hasValue()) {
        m_content->setCurrentWidget(m_failure);
        return;
    }
    const HistoryPage &data = result.value();
    if (data.items.isEmpty()) {
        m_content->setCurrentWidget(m_empty);
        return;
    }
    m_model->setItems(data.items, selected ? std::optional<QString>(selected->id) : std::nullopt);
    m_shownPage = page;
    // Nothing is put between the number and the word here; any space comes from the translated
    // text.
    m_total->setText(QString::number(data.total) + l10n.historyResults());
    m_page->setText(l10n.historyPage() + QString::number(page));
    m_previous->setEnabled(page > 1);
    // There is a next page only if the rows up to the end of this page fall short of the total
    // over all pages. With exactly two full pages, page 2 gives equality and the button goes off.
    m_next->setEnabled(page * ApiConversationHistoryRepository::pageSize < data.total);
    paintHistoryIconButton(m_previous);
    paintHistoryIconButton(m_next);
    m_content->setCurrentWidget(m_listPage);
}

// The page goes back to 1 first, as in the search handler. From page 4 of a long list, a channel
// with few results would otherwise be asked for a page it may not have.
void OmniHistoryCenter::setChannel(const QString &key)
{
    widgetRef().set(histPageProvider, qint64(1));
    widgetRef().set(histChannelProvider, key);
}

void OmniHistoryCenter::setRange(qint64 days)
{
    widgetRef().set(histPageProvider, qint64(1));
    widgetRef().set(histRangeProvider, days);
}

// Does no range check; it relies on refresh() turning off the previous button on page 1 and the
// next button on the last page.
void OmniHistoryCenter::go(qint64 page)
{
    widgetRef().set(histPageProvider, page);
}

void OmniHistoryCenter::select(const QModelIndex &index)
{
    const AgentConversation *item = m_model->itemAt(index.row());
    if (!item) {
        return;
    }
    // Copied before anything is set: the pointer comes from the model, whose items refresh()
    // replaces, and a change of selection leads to a refresh.
    const AgentConversation conversation = *item;
    widgetRef().set(selectedHistoryConvProvider, std::optional<AgentConversation>(conversation));
    // Set last, so that the conversation is already chosen when watchers of drillInProvider react.
    widgetRef().set(drillInProvider, true);
}

// m_pages is the parent of the other two, so the class has to declare it before them: members are
// initialised in order of declaration.
OmniHistoryDetail::OmniHistoryDetail(QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_pages(new QStackedWidget(this))
    , m_empty(new EmptyDetail(AppIcons::history, QString(), QString(), m_pages))
    , m_conversation(new QWidget(m_pages))
{
    setObjectName(QStringLiteral("omniHistoryDetail"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    m_empty->setObjectName(QStringLiteral("historyDetailEmpty"));
    m_pages->addWidget(m_empty);

    auto *column = new QVBoxLayout(m_conversation);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QFrame(m_conversation);
    header->setObjectName(QStringLiteral("historyHeader"));
    header->setProperty("tvRole", QStringLiteral("panelHeader"));
    header->setFixedHeight(historyHeaderHeight);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 0, 14, 0);
    headerRow->setSpacing(10);
    m_disc = new QLabel(header);
    m_disc->setFixedSize(historyHeaderDisc, historyHeaderDisc);
    m_disc->setAlignment(Qt::AlignCenter);
    m_disc->setFont(AppIcons::font(historyHeaderIcon));
    headerRow->addWidget(m_disc);
    auto *names = new QVBoxLayout();
    names->setSpacing(0);
    m_name = plainLabel({}, header);
    m_name->setObjectName(QStringLiteral("historyName"));
    QFont nameFont = AppTheme::labelLarge().font();
    nameFont.setPixelSize(14);
    nameFont.setWeight(QFont::DemiBold);
    m_name->setFont(nameFont);
    names->addWidget(m_name);
    m_channel = plainLabel({}, header);
    m_channel->setObjectName(QStringLiteral("historyChannel"));
    m_channel->setProperty("tvRole", QStringLiteral("muted"));
    QFont channelFont = AppTheme::bodySmall().font();
    channelFont.setPixelSize(11);
    m_channel->setFont(channelFont);
    names->addWidget(m_channel);
    headerRow->addLayout(names, 1);
    m_status = new HistoryStatusPill(header);
    headerRow->addWidget(m_status);
    column->addWidget(header);
    // One thread widget serves every conversation, so its callback reads the selection when called
    // and not when built; with none selected it does nothing.
    m_thread = new ChannelThread(QString(), [this] {
        const auto selected = widgetRef().read(selectedHistoryConvProvider);
        if (selected) {
            widgetRef().container().invalidate(histMessagesProvider(selected->id));
        }
    }, m_conversation);
    column->addWidget(m_thread, 1);
    m_pages->addWidget(m_conversation);
    // Texts and colours are written into the widgets by refresh(), so a change of language or
    // colour mode just has it run again.
    connect(
        AppLocalizations::notifier(), &LocaleNotifier::localeChanged, this, [this] { widgetRef().scheduleRefresh(); });
    connect(AppColors::notifier(), &AppColorsNotifier::modeChanged, this, [this] { widgetRef().scheduleRefresh(); });
    startWatching();
}

OmniHistoryDetail::~OmniHistoryDetail() = default;

void OmniHistoryDetail::refresh(kit::WidgetRef &ref)
{
    const auto &l10n = AppLocalizations::current();
    const std::optional<AgentConversation> selected = ref.watch(selectedHistoryConvProvider);
    // With nothing selected there is no id to get messages for, so the function returns before
    // watching them.
    if (!selected) {
        m_empty->setTitle(l10n.historySelect());
        m_pages->setCurrentWidget(m_empty);
        return;
    }
    const QString channel = normChannel(selected->channel);
    const QColor colour = channelColor(channel);
    QColor tint = colour;
    tint.setAlphaF(0.12f);
    m_disc->setText(AppIcons::glyph(channelIcon(channel)));
    // HexArgb keeps the 0.12 alpha that a plain name() would drop. The radius is half the disc, 30
    // / 2 = 15, which makes it round.
    m_disc->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: %3px;")
            .arg(colour.name(), tint.name(QColor::HexArgb))
            .arg(historyHeaderDisc / 2));
    m_name->setText(selected->displayName());
    m_channel->setText(channelLabel(l10n, channel));
    // The cast holds because the constructor puts a HistoryStatusPill into m_status; giving it
    // another type would break this line.
    static_cast<HistoryStatusPill *>(m_status)->setStatus(selected->status);
    const auto messages = ref.watch(histMessagesProvider(selected->id));
    const auto token = ref.watch(accessTokenProvider);
    m_thread->emptyLabel()->setText(l10n.historyNoMessages());
    // The messages are handed over as they come, loading or failed states included, so the thread
    // has to deal with those. The header above is filled from the selection alone and does not
    // wait for them.
    m_thread->setMessages(selected->id, messages, token);
    m_pages->setCurrentWidget(m_conversation);
}

} // namespace tervanis
