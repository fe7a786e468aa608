/*
 * Draws AI results about a conversation in two independent widgets, each watching its own
 * provider. AiPanel::refresh() turns the state of the insights into a loading, failure, empty or
 * content view, and its fill() builds the cards for sentiment, suggested replies and articles; the
 * button on a suggestion hands the text to m_onUse. AiTransferBanner::refresh() keeps the summary
 * in m_shown and shows the banner only when that has text, so the toggle can redraw it without
 * asking the provider. Both fill() methods delete the earlier widgets before they add new ones.
 */
#include "features/chat/panels/ai_panel.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "data/providers/conversation_providers.h"
#include "features/chat/panels/side_panel_kit.h"
#include "shared/flow_layout.h"
#include "shared/plain_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace tervanis {

namespace {

// Shared by the scale's gradient and aiSentimentColour(), so the dot, the label and the marker's
// ring use the same colours as the bar.
const QColor sentimentRed = QColor::fromRgba(0xFFEF4444);
const QColor sentimentAmber = QColor::fromRgba(0xFFF59E0B);
const QColor sentimentGreen = QColor::fromRgba(0xFF22C55E);
// The banner colours are functions, not constants, so AppColors::c is asked at each use and not
// once at startup.
QColor bannerViolet()
{
    return AppColors::c(0xFF6D28D9, 0xFFC4B5FD);
}
QColor bannerInk()
{
    return AppColors::c(0xFF3B0764, 0xFFE9D5FF);
}
QColor bannerBack()
{
    return AppColors::c(0xFFF3EEFF, 0xFF241B3A);
}
constexpr int scaleHeight = 8;
constexpr int markerSize = 12;
constexpr int maxEmotions = 5;

// Puts the glyph and the title into one rich-text label, because the two need different fonts.
QLabel *aiSectionTitle(char16_t icon, const QString &title, QWidget *parent)
{
    auto *label = panelText(AppIcons::glyph(icon), 10.5, parent);
    label->setTextFormat(Qt::RichText);
    // The title is upper-cased before it is escaped; the other way round toUpper() would also
    // change the entities, such as &amp;amp; in the markup. The three values go into one arg()
    // call, which replaces them in a single pass, so a %1 inside a title stays as it is.
    label->setText(QStringLiteral("<span style=\"font-family:'%1'; font-size:14px;\">%2</span>&nbsp;&nbsp;%3")
                       .arg(AppIcons::font(14).family(), AppIcons::glyph(icon), title.toUpper().toHtmlEscaped()));
    QFont font = themeFont(10.5, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    label->setFont(font);
    label->setProperty("tvRole", QStringLiteral("muted"));
    label->setObjectName(QStringLiteral("aiSectionTitle"));
    return label;
}

// The wording comes from sentiment.label and the colour from sentiment.score, and nothing here
// makes them agree: the label "positive" with a score of 0.1 is written in amber.
QWidget *aiSentimentCard(const AiSentiment &sentiment, QWidget *parent)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    auto *card = new SidePanelCard(parent, AppColors::surfaceSunken());
    card->setObjectName(QStringLiteral("aiSentimentCard"));
    card->column()->setSpacing(0);
    const QColor colour = aiSentimentColour(sentiment.score);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *dot = new QLabel(card);
    dot->setFixedSize(10, 10);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(colour.name()));
    auto *label = panelText(aiSentimentLabel(l10n, sentiment.label), 13, card, QFont::Bold);
    label->setObjectName(QStringLiteral("aiSentimentLabel"));
    setTextColour(label, colour);
    // An unknown trend gets the flat arrow, in step with aiTrendLabel(), which calls it stable. A
    // new trend value has to be added in both places.
    const char16_t trendIcon = sentiment.trend == u"improving" ? AppIcons::trendingUp
        : sentiment.trend == u"declining"                      ? AppIcons::trendingDown
                                                               : AppIcons::trendingFlat;
    auto *trendGlyph = new QLabel(AppIcons::glyph(trendIcon), card);
    trendGlyph->setFont(AppIcons::font(14));
    trendGlyph->setProperty("tvRole", QStringLiteral("muted"));
    auto *trend = panelText(aiTrendLabel(l10n, sentiment.trend), 11, card);
    trend->setObjectName(QStringLiteral("aiTrendLabel"));
    trend->setProperty("tvRole", QStringLiteral("muted"));
    row->addWidget(dot);
    row->addWidget(label);
    row->addStretch(1);
    row->addWidget(trendGlyph);
    row->addWidget(trend);
    card->column()->addLayout(row);
    card->column()->addSpacing(10);
    card->column()->addWidget(new SentimentScale(sentiment.score, card));
    if (!sentiment.emotions.isEmpty()) {
        card->column()->addSpacing(12);
        auto *chips = new QWidget(card);
        auto *flow = new FlowLayout(chips, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        // Takes the first five emotions in the order given; mid() copes with a shorter list.
        for (const QString &emotion : sentiment.emotions.mid(0, maxEmotions)) {
            auto *chip = panelText(emotion, 10.5, chips);
            chip->setObjectName(QStringLiteral("aiEmotion"));
            chip->setStyleSheet(QStringLiteral("color: %1; border: 1px solid %2; border-radius: 9px; padding: 1px 8px;")
                                    .arg(AppColors::textMuted().name(), AppColors::border().name()));
            flow->addWidget(chip);
        }
        card->column()->addWidget(chips);
    }
    return card;
}

QWidget *aiKbCard(const AiKbArticle &article, QWidget *parent)
{
    auto *card = new SidePanelCard(parent, AppColors::surfaceSunken());
    card->setObjectName(QStringLiteral("aiKbCard"));
    auto *row = new QHBoxLayout;
    auto *title = panelText(article.title, 12.5, card, QFont::DemiBold);
    title->setWordWrap(true);
    // Caps the wrapped title at two lines plus 2 pixels of slack: with a line spacing of 17 that
    // is 36 pixels. Longer text is cut off there without an ellipsis. The excerpt below works the
    // same way with three lines.
    title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
    auto *relevance = panelText(QString::number(panelPercent(article.relevanceScore)) + QLatin1Char('%'), 10, card);
    relevance->setProperty("tvRole", QStringLiteral("muted"));
    row->addWidget(title, 1, Qt::AlignTop);
    row->addWidget(relevance, 0, Qt::AlignTop);
    card->column()->addLayout(row);
    if (!article.excerpt.isEmpty()) {
        auto *excerpt = panelText(article.excerpt, 11.5, card);
        excerpt->setWordWrap(true);
        excerpt->setMaximumHeight(excerpt->fontMetrics().lineSpacing() * 3 + 4);
        card->column()->addWidget(excerpt);
    }
    return card;
}

} // namespace

// Both limits belong to the strong colours: -0.3 is red and 0.3 is green, while 0.29 is still
// amber. NaN would fail both comparisons and end as amber anyway; the first test makes that
// explicit.
QColor aiSentimentColour(double score)
{
    if (std::isnan(score)) {
        return sentimentAmber;
    }
    if (score <= -0.3) {
        return sentimentRed;
    }
    if (score >= 0.3) {
        return sentimentGreen;
    }
    return sentimentAmber;
}

// Maps a score from -1 to 1 onto the bar and returns the left edge of the marker, whose centre
// sits on the score. At width 200 a score of 0.5 gives p = 0.75 and 150 - 6 = 144. Scores beyond
// the range count as its ends, and NaN as the middle, which gives 94.
int aiSentimentMarkerLeft(double score, int width)
{
    const double p = std::isnan(score) ? 0.5 : std::clamp((score + 1) / 2, 0.0, 1.0);
    const double left = p * width - markerSize / 2.0;
    // Keeps the whole marker inside the widget: at width 200 a score of 1 would give 194 and is
    // held at 188, and -1 would give -6 and is held at 0. The max() keeps the upper bound from
    // falling below 0 in a widget narrower than the marker, since std::clamp needs ordered bounds.
    return int(std::lround(std::clamp(left, 0.0, double(std::max(0, width - markerSize)))));
}

// The match is exact and case-sensitive; an empty or unknown label reads as neutral.
QString aiSentimentLabel(const AppLocalizations &l10n, const QString &label)
{
    if (label == u"very_negative") {
        return l10n.pnlVeryNegative();
    }
    if (label == u"negative") {
        return l10n.pnlNegative();
    }
    if (label == u"positive") {
        return l10n.pnlPositive();
    }
    if (label == u"very_positive") {
        return l10n.pnlVeryPositive();
    }
    return l10n.pnlNeutral();
}

// An empty or unknown trend reads as stable.
QString aiTrendLabel(const AppLocalizations &l10n, const QString &trend)
{
    if (trend == u"improving") {
        return l10n.pnlImproving();
    }
    if (trend == u"declining") {
        return l10n.pnlDeclining();
    }
    return l10n.pnlStable();
}

// The height is that of the marker, which is taller than the bar, so the marker is not clipped.
// The least width leaves room for two markers.
SentimentScale::SentimentScale(double score, QWidget *parent) : QWidget(parent), m_score(score)
{
    setFixedHeight(markerSize);
    setMinimumWidth(markerSize * 2);
}

void SentimentScale::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centres the bar on the marker's height: (12 - 8) / 2 leaves 2 pixels above and below. The
    // corner radius of 4 is half the bar's height, which makes its ends round.
    const QRectF bar(0, (height() - scaleHeight) / 2.0, width(), scaleHeight);
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    gradient.setColorAt(0, sentimentRed);
    gradient.setColorAt(0.5, sentimentAmber);
    gradient.setColorAt(1, sentimentGreen);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(bar, 4, 4);
    const qreal border = 2.5;
    // A pen is drawn half inside and half outside the outline, so the ellipse is inset by 1.25 and
    // made 9.5 wide; with its ring of 2.5 it fills exactly the 12 pixels of the marker.
    const QRectF marker(markerLeft() + border / 2, border / 2, markerSize - border, markerSize - border);
    p.setBrush(AppColors::surface());
    p.setPen(QPen(aiSentimentColour(m_score), border));
    p.drawEllipse(marker);
}

// m_body starts as null because its scroll area needs m_content first. refresh() uses m_body
// without a test, so startWatching() has to come after it is created.
AiPanel::AiPanel(AgentConversation conversation, std::function<void(const QString &)> onUse,
    std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_conversation(std::move(conversation))
    , m_onUse(std::move(onUse))
    , m_content(new QWidget(this))
    , m_column(new QVBoxLayout(m_content))
    , m_body(nullptr)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new SidePanelHeader(AppIcons::autoAwesome, l10n.convAiAssistant(), this);
    // Used by both the header's button and the body. It only marks the provider as out of date;
    // the new answer comes back through refresh(). It reads the member, because the constructor's
    // parameter has already been moved from.
    const auto reload = [this] { widgetRef().invalidate(conversationAiInsightsProvider(m_conversation)); };
    m_refresh = header->addButton(AppIcons::refresh, l10n.convRefresh(), reload);
    header->addButton(AppIcons::close, l10n.convClose(), std::move(onClose));
    column->addWidget(header);
    m_column->setContentsMargins(14, 14, 14, 14);
    m_column->setSpacing(8);
    auto *scroll = sidePanelScroll(m_content, this);
    m_body = new SidePanelBody(AppIcons::autoAwesome, scroll, reload, this);
    m_body->setLoadingText(l10n.pnlAnalyzing());
    column->addWidget(m_body, 1);
    startWatching();
}

// The order of the tests matters: loading is settled before the error and the value are looked at,
// and value() is read only when there is no error.
void AiPanel::refresh(kit::WidgetRef &ref)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    const auto insights = ref.watch(conversationAiInsightsProvider(m_conversation));
    // A refresh keeps what is shown until the new answer arrives.
    if (insights.isLoading() && !insights.isRefreshing()) {
        m_body->showLoading();
        return;
    }
    // Reached only during a refresh. Whatever the body shows stays, be it cards, the empty text or
    // an earlier failure.
    if (insights.isLoading()) {
        return;
    }
    if (insights.hasError()) {
        m_body->showFailure(insights.error());
        return;
    }
    if (insights.value().isEmpty()) {
        m_body->showEmpty(l10n.pnlNoSuggestions(), l10n.pnlAiWillAnalyze());
        return;
    }
    // The cards are rebuilt before the content is shown, because those of an earlier answer stay
    // in m_column while a failure or the empty text is up.
    fill(insights.value());
    m_body->showContent();
}

// Sections without data are left out together with their title, so the panel has no empty
// headings.
void AiPanel::fill(const AiInsights &insights)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    // takeAt() hands over the layout item but not its widget, so both are deleted here. Spacings
    // and the final stretch have no widget; widget() is null for them, and deleting null does
    // nothing.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The buttons were deleted along with their cards, so the old pointers must go before new ones
    // are added.
    m_useButtons.clear();
    if (insights.sentiment) {
        m_column->addWidget(aiSentimentCard(*insights.sentiment, m_content));
        m_column->addSpacing(8);
    }
    if (!insights.suggestions.isEmpty()) {
        m_column->addWidget(aiSectionTitle(AppIcons::chatBubbleOutline, l10n.pnlSuggestedReplies(), m_content));
        for (const AiSuggestion &suggestion : insights.suggestions) {
            auto *card = new SidePanelCard(m_content);
            card->setObjectName(QStringLiteral("aiSuggestionCard"));
            auto *text = panelText(suggestion.text, 12.5, card);
            text->setWordWrap(true);
            card->column()->addWidget(text);
            auto *row = new QHBoxLayout;
            row->setSpacing(4);
            auto *badge = new QLabel(AppIcons::glyph(AppIcons::verifiedUser), card);
            badge->setFont(AppIcons::font(13));
            badge->setProperty("tvRole", QStringLiteral("muted"));
            auto *confidence
                = panelText(QString::number(panelPercent(suggestion.confidence)) + QLatin1Char('%'), 10.5, card,
                    QFont::DemiBold);
            confidence->setObjectName(QStringLiteral("aiConfidence"));
            confidence->setProperty("tvRole", QStringLiteral("muted"));
            auto *use = new QToolButton(card);
            use->setText(l10n.pnlUse());
            use->setIcon(AppIcons::icon(AppIcons::callMade, AppColors::brand(), 14));
            use->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            // With the icon beside the text, right-to-left puts the icon on the right of the word.
            use->setLayoutDirection(Qt::RightToLeft);
            use->setCursor(Qt::PointingHandCursor);
            use->setAutoRaise(true);
            use->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; font-weight: 600; }")
                                   .arg(AppColors::brand().name()));
            // The text is captured by value, because the click comes long after the reference to
            // insights has ended.
            connect(use, &QToolButton::clicked, this, [this, text = suggestion.text] {
                // Calling an empty std::function would throw, so a panel made without a handler
                // ignores the click.
                if (m_onUse) {
                    m_onUse(text);
                }
            });
            m_useButtons.append(use);
            row->addWidget(badge);
            row->addWidget(confidence);
            row->addStretch(1);
            row->addWidget(use);
            card->column()->addLayout(row);
            m_column->addWidget(card);
        }
        m_column->addSpacing(8);
    }
    if (!insights.articles.isEmpty()) {
        m_column->addWidget(aiSectionTitle(AppIcons::menuBook, l10n.convKnowledgeBase(), m_content));
        for (const AiKbArticle &article : insights.articles) {
            m_column->addWidget(aiKbCard(article, m_content));
        }
    }
    // The stretch takes the spare height and keeps the cards at the top. It is an item of the
    // layout too, so the next fill() removes it with the rest.
    m_column->addStretch(1);
}

// Starts hidden and collapsed, and appears only when refresh() finds a summary with text. The
// explicit hide() matters: without it the banner would be shown together with its parent, before
// there is anything to read.
AiTransferBanner::AiTransferBanner(QString conversationId, QWidget *parent)
    : QWidget(parent)
    , kit::Consumer(this)
    , m_conversationId(std::move(conversationId))
    , m_sentiment(nullptr)
    , m_toggle(new QToolButton(this))
    , m_summary(plainLabel({}, this))
    , m_details(new QWidget(this))
    , m_detailsColumn(new QVBoxLayout(m_details))
{
    const AppLocalizations &l10n = AppLocalizations::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 12, 10);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    auto *title = panelText(AppIcons::glyph(AppIcons::autoAwesome), 11.5, this, QFont::Bold);
    title->setTextFormat(Qt::RichText);
    title->setText(QStringLiteral("<span style=\"font-family:'%1'; font-size:15px;\">%2</span>&nbsp;%3")
                       .arg(AppIcons::font(15).family(), AppIcons::glyph(AppIcons::autoAwesome),
                           l10n.pnlVoicebotSummary().toHtmlEscaped()));
    setTextColour(title, bannerViolet());
    m_sentiment = panelChip(QString(), bannerViolet(), 0.12, this, 9.5);
    m_toggle->setAutoRaise(true);
    m_toggle->setCursor(Qt::PointingHandCursor);
    m_toggle->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    row->addWidget(title);
    row->addWidget(m_sentiment);
    row->addStretch(1);
    row->addWidget(m_toggle);
    column->addLayout(row);
    m_summary->setWordWrap(true);
    m_summary->setFont(themeFont(12));
    setTextColour(m_summary, bannerInk());
    column->addWidget(m_summary);
    m_detailsColumn->setContentsMargins(0, 0, 0, 0);
    m_detailsColumn->setSpacing(4);
    column->addWidget(m_details);
    // Redraws from the copy in m_shown, so opening and closing does not ask the provider again.
    connect(m_toggle, &QToolButton::clicked, this, [this] {
        m_expanded = !m_expanded;
        if (m_shown) {
            fill(*m_shown);
        }
    });
    hide();
    startWatching();
}

// An error, a missing value and a summary of nothing but blanks all hide the banner, so a failure
// here shows no message. m_shown is cleared as well, so that it holds a summary only while one is
// on display. m_expanded is left alone: a summary that arrives later is drawn open if the last one
// was.
void AiTransferBanner::refresh(kit::WidgetRef &ref)
{
    const auto summary = ref.watch(conversationTransferSummaryProvider(m_conversationId));
    const std::optional<AiTransferSummary> value = summary.hasError() ? std::nullopt : summary.valueOr(std::nullopt);
    if (!value || value->summary.trimmed().isEmpty()) {
        m_shown.reset();
        hide();
        return;
    }
    m_shown = value;
    fill(*value);
    show();
}

// Serves both a new summary and a click on the toggle, so it sets everything that depends on
// either, including the arrow and the height.
void AiTransferBanner::fill(const AiTransferSummary &summary)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    m_sentiment->setText(summary.sentiment);
    m_sentiment->setVisible(!summary.sentiment.isEmpty());
    m_toggle->setIcon(AppIcons::icon(m_expanded ? AppIcons::expandLess : AppIcons::expandMore, bannerViolet(), 20));
    m_summary->setText(summary.summary);
    // Closed, the text is cut after four lines plus 4 pixels: a line spacing of 16 gives 68.
    // QWIDGETSIZE_MAX is Qt's value for no limit, so opening the banner lifts the cap set before.
    m_summary->setMaximumHeight(m_expanded ? QWIDGETSIZE_MAX : m_summary->fontMetrics().lineSpacing() * 4 + 4);
    // The details are removed in both states and built again only when the banner is open, so
    // closing it needs no code of its own.
    while (QLayoutItem *item = m_detailsColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto heading = [this](const QString &text) {
        auto *label = panelText(text.toUpper(), 9.5, m_details, QFont::Bold);
        setTextColour(label, bannerViolet());
        m_detailsColumn->addWidget(label);
    };
    if (m_expanded && !summary.topics.isEmpty()) {
        heading(l10n.pnlTopics());
        auto *chips = new QWidget(m_details);
        auto *flow = new FlowLayout(chips, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const QString &topic : summary.topics) {
            flow->addWidget(panelChip(topic, bannerViolet(), 0.12, chips, 9.5));
        }
        m_detailsColumn->addWidget(chips);
    }
    if (m_expanded && !summary.keyFacts.isEmpty()) {
        heading(l10n.pnlKeyFacts());
        for (const QString &fact : summary.keyFacts) {
            auto *line = panelText(QStringLiteral("• ") + fact, 11.5, m_details);
            line->setWordWrap(true);
            setTextColour(line, bannerInk());
            m_detailsColumn->addWidget(line);
        }
    }
    // With no rows, because the banner is closed or has neither topics nor facts, the empty holder
    // is hidden; a layout leaves no spacing for a hidden widget.
    m_details->setVisible(m_detailsColumn->count() > 0);
}

// Fills the whole banner; the child widgets are painted afterwards, on top of it.
void AiTransferBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), bannerBack());
}

} // namespace tervanis
