#pragma once

#include "domain/entities/ai_assistant.h"
#include "domain/entities/conversation.h"
#include "kit/reactive/reactive.h"

#include <QColor>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace tervanis {

class AppLocalizations;
class SidePanelBody;

// Red at or below -0.3, green at or above 0.3, amber between (and for a score that is not a number).
QColor aiSentimentColour(double score);
// Left edge of the 12 px marker on a scale of the given width, kept on the scale.
int aiSentimentMarkerLeft(double score, int width);
QString aiSentimentLabel(const AppLocalizations &l10n, const QString &label);
QString aiTrendLabel(const AppLocalizations &l10n, const QString &trend);

// The red-amber-green scale of the sentiment card with its marker at the score.
class SentimentScale : public QWidget
{
    Q_OBJECT
public:
    explicit SentimentScale(double score, QWidget *parent = nullptr);
    int markerLeft() const { return aiSentimentMarkerLeft(m_score, width()); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_score;
};

// What the platform's AI says about the open conversation: the customer's sentiment, suggested replies that go
// into the composer, and matching knowledge-base articles.
class AiPanel : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    AiPanel(AgentConversation conversation, std::function<void(const QString &)> onUse, std::function<void()> onClose,
        QWidget *parent = nullptr);

    SidePanelBody *body() const { return m_body; }
    QToolButton *refreshButton() const { return m_refresh; }
    // The "Use" buttons, in the order of the suggestions.
    QList<QToolButton *> useButtons() const { return m_useButtons; }
    QWidget *content() const { return m_content; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void fill(const AiInsights &insights);

    AgentConversation m_conversation;
    std::function<void(const QString &)> m_onUse;
    QToolButton *m_refresh = nullptr;
    QWidget *m_content;
    QVBoxLayout *m_column;
    SidePanelBody *m_body;
    QList<QToolButton *> m_useButtons;
};

// The voice bot's hand-over summary under the conversation header: nothing until there is one; collapsed it shows
// four lines, expanded the whole summary, its topics and key facts.
class AiTransferBanner : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit AiTransferBanner(QString conversationId, QWidget *parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    QToolButton *toggleButton() const { return m_toggle; }
    QLabel *summaryLabel() const { return m_summary; }
    QWidget *details() const { return m_details; }

protected:
    void refresh(kit::WidgetRef &ref) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fill(const AiTransferSummary &summary);

    QString m_conversationId;
    bool m_expanded = false;
    std::optional<AiTransferSummary> m_shown;
    QLabel *m_sentiment;
    QToolButton *m_toggle;
    QLabel *m_summary;
    QWidget *m_details;
    QVBoxLayout *m_detailsColumn;
};

} // namespace tervanis
