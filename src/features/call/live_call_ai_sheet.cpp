/*
 * Builds and keeps up to date a panel in a bottom sheet that shows a sentiment pill, suggestion
 * chips and a transcript. The static show creates the modal, places a panel and a line guard in
 * it, and waits until it closes. While it is open, refresh reads the watched state, sets the pill,
 * then picks one of two pages: a waiting page when the state is empty, otherwise the content page,
 * whose transcript is rewritten in full. The chips are a small self-painted widget that computes
 * its own wrapping, and the same layout function serves measuring and painting.
 */
#include "features/call/live_call_ai_sheet.h"

#include "core/i18n/app_localizations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_icons.h"
#include "core/theme/app_theme.h"
#include "core/theme/call_state_colors.h"
#include "features/call/call_line_guard.h"
#include "features/call/call_modal.h"
#include "services/telephony/live_call_ai_notifier.h"
#include "shared/plain_label.h"
#include "shared/progress_ring.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace tervanis {

namespace {

constexpr int kSheetWidth = 760;
constexpr int kChipPadding = 10;
// The corner radius of 14 in the chip painting is half of this height, which gives the round ends;
// change the two together.
constexpr int kChipHeight = 28;
constexpr int kChipGap = 6;

// Sizes are in pixels because the chip heights and gaps around the text are pixel values too.
QFont liveCallAiSheetTextFont(int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font(QString::fromLatin1(AppTheme::fontFamily));
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QLabel *captionLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setProperty("tvRole", QStringLiteral("faint"));
    QFont font = liveCallAiSheetTextFont(11, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    label->setFont(font);
    return label;
}

// Neutral and unknown share a colour, but refresh asks for one only when sentimentLabel gives a
// text, so unknown never reaches the screen.
QColor sentimentColour(CallSentiment sentiment)
{
    switch (sentiment) {
    case CallSentiment::positive:
        return callColors().available;
    case CallSentiment::negative:
        return AppColors::danger();
    case CallSentiment::neutral:
    case CallSentiment::unknown:
        return callColors().offline;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new enumerator is left out.
    return callColors().offline;
}

// Text-only suggestion chips that wrap onto as many rows as they need.
class SuggestionChips : public QWidget
{
public:
    using QWidget::QWidget;

    // New chips can need another number of rows, so the layout has to ask for the height again; a
    // repaint alone would keep the old height and cut rows off.
    void setChips(const QStringList &chips)
    {
        m_chips = chips;
        updateGeometry();
        update();
    }
    const QStringList &chips() const { return m_chips; }

    bool hasHeightForWidth() const override { return true; }
    // Runs the same wrapping as the painting for the width the layout proposes, so the height
    // given to the widget fits the rows that are drawn.
    int heightForWidth(int width) const override { return layoutChips(width).second; }
    // Measures at 400 pixels or more, so that a widget still narrow before its first layout does
    // not ask for a tall column of single chips.
    QSize sizeHint() const override { return {400, heightForWidth(qMax(width(), 400))}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(liveCallAiSheetTextFont(12));
        // The rectangles come back in chip order, one for each chip, which lets the loop use the
        // same index for both lists.
        const auto [rects, height] = layoutChips(width());
        Q_UNUSED(height);
        for (qsizetype i = 0; i < rects.size(); ++i) {
            painter.setPen(AppColors::border());
            painter.setBrush(AppColors::brandSoft());
            // The half-pixel inset puts the one-pixel border on pixel centres, where antialiasing
            // keeps it sharp, and inside the chip's rectangle.
            painter.drawRoundedRect(QRectF(rects.at(i)).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
            painter.setPen(AppColors::brandDeep());
            const QRect text = rects.at(i).adjusted(kChipPadding, 0, -kChipPadding, 0);
            painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                painter.fontMetrics().elidedText(m_chips.at(i), Qt::ElideRight, text.width()));
        }
    }

private:
    // Fills rows from left to right and returns the rectangles with the total height. With width
    // 200 and chips 90, 80 and 60 wide, the first two start at 0 and 96; the third would run from
    // 182 to 242, so it opens a row at y 34 and the height is 62. No chips give height 0.
    std::pair<QList<QRect>, int> layoutChips(int width) const
    {
        // Must be the font that paintEvent sets, or the texts would not fit the widths measured
        // here.
        const QFontMetrics metrics(liveCallAiSheetTextFont(12));
        QList<QRect> rects;
        int x = 0;
        int y = 0;
        for (const QString &chip : m_chips) {
            // A chip wider than the row is held to the row's width; paintEvent then shortens its
            // text with an ellipsis.
            const int w = qMin(width, metrics.horizontalAdvance(chip) + 2 * kChipPadding);
            // The test for x above 0 keeps a chip that fills the whole row from wrapping away from
            // an empty row and leaving a gap above it.
            if (x > 0 && x + w > width) {
                x = 0;
                y += kChipHeight + kChipGap;
            }
            rects.append(QRect(x, y, w, kChipHeight));
            x += w + kChipGap;
        }
        return {rects, m_chips.isEmpty() ? 0 : y + kChipHeight};
    }

    QStringList m_chips;
};

// A small handle that shows the sheet can be pulled.
class DragHandle : public QWidget
{
public:
    explicit DragHandle(QWidget *parent) : QWidget(parent) { setFixedHeight(10); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::borderStrong());
        painter.drawRoundedRect(QRectF(width() / 2.0 - 18, 3, 36, 4), 2, 2);
    }
};

} // namespace

// The members are created in the order the class declares them, and later ones take m_pages or
// m_content as parent, so those two must stay declared first. The card owns the panel through the
// Qt parent chain. The panel also installs the card's layout, so the card must not have one yet.
LiveCallAiSheet::LiveCallAiSheet(kit::ProviderContainer *container, CallModal *modal)
    : QWidget(modal->card())
    , kit::Consumer(this, container)
    , m_sentiment(plainLabel({}, this))
    , m_pages(new QStackedWidget(this))
    , m_listening(new QWidget(m_pages))
    , m_content(new QWidget(m_pages))
    , m_suggestionsCaption(captionLabel(m_content))
    , m_chips(new SuggestionChips(m_content))
    , m_transcriptCaption(captionLabel(m_content))
    , m_transcript(new QTextEdit(m_content))
{
    setObjectName(QStringLiteral("LiveCallAiSheet"));
    const AppLocalizations &l10n = AppLocalizations::current();

    auto *icon = new QLabel(AppIcons::glyph(AppIcons::autoAwesome), this);
    icon->setFont(AppIcons::font(20));
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::brand().name()));
    auto *title = new QLabel(l10n.callLiveAssistant(), this);
    title->setFont(liveCallAiSheetTextFont(15, QFont::DemiBold));
    m_sentiment->setFont(liveCallAiSheetTextFont(12, QFont::Medium));
    // The pill stays hidden until refresh finds a sentiment that has a label.
    m_sentiment->hide();
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(icon);
    header->addWidget(title, 1);
    header->addWidget(m_sentiment);

    auto *listening = new QHBoxLayout(m_listening);
    listening->setContentsMargins(0, 24, 0, 24);
    listening->setSpacing(10);
    listening->addStretch(1);
    listening->addWidget(new ProgressRing(16, m_listening));
    auto *listeningText = new QLabel(l10n.callLiveListening(), m_listening);
    listeningText->setProperty("tvRole", QStringLiteral("muted"));
    listeningText->setWordWrap(true);
    listening->addWidget(listeningText, 0);
    listening->addStretch(1);

    m_suggestionsCaption->setText(l10n.callLiveSuggestions().toUpper());
    m_transcriptCaption->setText(l10n.callLiveTranscript().toUpper());
    m_transcript->setReadOnly(true);
    m_transcript->setFrameShape(QFrame::NoFrame);
    m_transcript->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    auto *content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(8);
    content->addWidget(m_suggestionsCaption);
    content->addWidget(m_chips);
    content->addSpacing(4);
    content->addWidget(m_transcriptCaption);
    // The transcript alone has a stretch, so it takes the height the captions and chips leave over
    // and scrolls inside it.
    content->addWidget(m_transcript, 1);

    m_pages->addWidget(m_listening);
    m_pages->addWidget(m_content);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 6, 20, 16);
    column->setSpacing(10);
    column->addWidget(new DragHandle(this));
    column->addLayout(header);
    column->addWidget(m_pages, 1);

    auto *cardLayout = new QVBoxLayout(modal->card());
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->addWidget(this);
    // Comes last because refresh writes to the widgets and pages built above.
    startWatching();
}

QCoro::Task<> LiveCallAiSheet::show(kit::ProviderContainer *container, QWidget *host)
{
    // A QPointer turns null if the modal is destroyed while the coroutine is suspended, where a
    // plain pointer would dangle.
    QPointer<CallModal> modal = new CallModal(host, CallModal::Placement::bottomSheet);
    modal->setCardWidth(kSheetWidth);
    modal->setFillSheet(true);
    // Neither this panel nor the guard is kept in a variable: both attach to the modal, and both
    // are in place before it opens.
    new LiveCallAiSheet(container, modal);
    new CallLineGuard(container, modal);
    modal->open();
    co_await CallModal::closed(modal);
}

// Returns the first panel found among the window's open modals, or null when none of them holds
// one.
LiveCallAiSheet *LiveCallAiSheet::openIn(QWidget *window)
{
    for (CallModal *modal : CallModal::openIn(window)) {
        if (auto *sheet = modal->card()->findChild<LiveCallAiSheet *>()) {
            return sheet;
        }
    }
    return nullptr;
}

// The empty text for unknown is a signal: refresh hides the pill on it.
QString LiveCallAiSheet::sentimentLabel(CallSentiment sentiment)
{
    const AppLocalizations &l10n = AppLocalizations::current();
    switch (sentiment) {
    case CallSentiment::positive:
        return l10n.callSentimentPositive();
    case CallSentiment::neutral:
        return l10n.callSentimentNeutral();
    case CallSentiment::negative:
        return l10n.callSentimentNegative();
    case CallSentiment::unknown:
        return {};
    }
    return {};
}

bool LiveCallAiSheet::isListening() const
{
    return m_pages->currentWidget() == m_listening;
}

QStringList LiveCallAiSheet::shownSuggestions() const
{
    // The header knows m_chips only as a QWidget, since the chip class is local to this source
    // file. The cast holds because the constructor puts nothing else there.
    return static_cast<SuggestionChips *>(m_chips)->chips();
}

void LiveCallAiSheet::refresh(kit::WidgetRef &ref)
{
    // The pill sits in the header outside the two pages, so it is settled before the empty check
    // below and can show beside the waiting page too.
    const LiveCallAi state = ref.watch(liveCallAiProvider);
    const QString sentiment = sentimentLabel(state.sentiment);
    m_sentiment->setVisible(!sentiment.isEmpty());
    if (!sentiment.isEmpty()) {
        const QColor colour = sentimentColour(state.sentiment);
        QColor tint = colour;
        tint.setAlphaF(0.14);
        m_sentiment->setText(QStringLiteral("● ") + sentiment);
        // The tint is written with its alpha included; the plain colour name would drop it and
        // paint a solid pill in the colour of the text.
        m_sentiment->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 2px 10px;")
                                       .arg(colour.name(), tint.name(QColor::HexArgb)));
    }
    if (state.isEmpty()) {
        m_pages->setCurrentWidget(m_listening);
        m_shown = state;
        return;
    }
    m_pages->setCurrentWidget(m_content);
    const bool hasSuggestions = !state.suggestions.isEmpty();
    m_suggestionsCaption->setVisible(hasSuggestions);
    m_chips->setVisible(hasSuggestions);
    static_cast<SuggestionChips *>(m_chips)->setChips(state.suggestions);
    m_transcriptCaption->setVisible(!state.segments.isEmpty());
    m_transcript->setVisible(!state.segments.isEmpty());

    // The transcript is written as plain text with formats, never as markup from the wire.
    QScrollBar *bar = m_transcript->verticalScrollBar();
    // Must be read before the text is cleared, which resets the scroll range. With a maximum of
    // 300, a value of 297 counts as at the end and 290 does not; a text too short to scroll always
    // counts, so a new transcript is followed from its start.
    const bool atEnd = bar->value() >= bar->maximum() - 4;
    // Writing everything again means a segment whose text changed or that became final simply
    // shows its latest form, with no matching against old blocks.
    m_transcript->clear();
    QTextCursor cursor(m_transcript->document());
    const AppLocalizations &l10n = AppLocalizations::current();
    bool first = true;
    for (const TranscriptSegment &segment : state.segments) {
        QTextBlockFormat block;
        block.setTopMargin(first ? 0 : 8);
        // A cleared document still has one empty block. The first segment formats that block
        // instead of inserting one, which would leave a blank line on top.
        if (!first) {
            cursor.insertBlock(block);
        } else {
            cursor.setBlockFormat(block);
        }
        first = false;
        QTextCharFormat tag;
        tag.setFont(liveCallAiSheetTextFont(11, QFont::DemiBold));
        switch (segment.speaker) {
        case TranscriptSpeaker::agent:
            tag.setForeground(AppColors::brand());
            cursor.insertText(l10n.callLiveYou(), tag);
            break;
        case TranscriptSpeaker::customer:
            tag.setForeground(AppColors::textMuted());
            cursor.insertText(l10n.callLiveCustomer(), tag);
            break;
        case TranscriptSpeaker::unknown:
            tag.setForeground(AppColors::textMuted());
            cursor.insertText(QStringLiteral("·"), tag);
            break;
        }
        // The explicit empty format drops the 8 pixel top margin of the speaker line; without it
        // the new block would inherit the margin and part the text from its speaker.
        cursor.insertBlock(QTextBlockFormat());
        QTextCharFormat text;
        QFont font = liveCallAiSheetTextFont(13);
        // Segments that are not final yet stand out in italics and a muted colour until a later
        // refresh brings them as final.
        font.setItalic(!segment.isFinal);
        text.setFont(font);
        text.setForeground(segment.isFinal ? AppColors::text() : AppColors::textMuted());
        cursor.insertText(segment.text, text);
    }
    if (atEnd) {
        bar->setValue(bar->maximum());
    }
    m_shown = state;
}

} // namespace tervanis
