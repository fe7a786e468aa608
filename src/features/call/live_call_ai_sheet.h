#pragma once

#include "domain/entities/live_call_ai.h"
#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QLabel;
class QStackedWidget;
class QTextEdit;

namespace tervanis {

class CallModal;

// The live assistant panel: the customer's sentiment, reply suggestions and the running transcript of the
// current call, following them as the events arrive.
class LiveCallAiSheet : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    LiveCallAiSheet(kit::ProviderContainer *container, CallModal *modal);

    static QCoro::Task<> show(kit::ProviderContainer *container, QWidget *host);
    static LiveCallAiSheet *openIn(QWidget *window);

    // The pill's text; empty when no sentiment is known (no pill).
    static QString sentimentLabel(CallSentiment sentiment);

    bool isListening() const;
    QLabel *sentimentPill() const { return m_sentiment; }
    QStringList shownSuggestions() const;
    QTextEdit *transcriptView() const { return m_transcript; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    QLabel *m_sentiment;
    QStackedWidget *m_pages;
    QWidget *m_listening;
    QWidget *m_content;
    QLabel *m_suggestionsCaption;
    QWidget *m_chips;
    QLabel *m_transcriptCaption;
    QTextEdit *m_transcript;
    LiveCallAi m_shown;
};

} // namespace tervanis
