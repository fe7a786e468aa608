/*
 * Declares a widget that is also a kit::Consumer, so its content is drawn from refresh() and the
 * providers read there rather than pushed in by a parent. Sending, attaching, downloading and
 * exporting are coroutines that can outlast the click that started them, and m_busy is the state
 * they and the composer can share. The accessors hand out the child widgets and the room state
 * without changing either.
 */
#pragma once

#include "domain/entities/conversation.h"
#include "kit/reactive/reactive.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tervanis {

class AsyncView;
class ComposerDrafts;
class EmptyDetail;
class InternalBubble;
class InternalComposer;
class MediaImageCache;
struct ResolvedMedia;

// The open room of the internal chat: header with export, the messages as bubbles (pictures open a viewer,
// files download), and a composer for text, emoji and one file at a time.
class InternalChatDetail : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    // Within this distance of the end, a new message brings the list to its end.
    static constexpr int nearEndPixels = 150;

    explicit InternalChatDetail(QWidget *parent = nullptr);
    // Has to be defined where ComposerDrafts is a complete type: m_drafts is a unique_ptr to a
    // class that is merely forward-declared here, and an implicit inline destructor would not
    // compile.
    ~InternalChatDetail() override;

    // The coroutines take their arguments by value, because a reference could dangle after the
    // first suspension. The room id passed in also stays the one acted on when m_roomId changes
    // meanwhile.
    QCoro::Task<> send(QString roomId);
    QCoro::Task<> attach(QString roomId);
    QCoro::Task<> download(ConvMessage message);
    QCoro::Task<> downloadChat(QString roomId, QString title);

    bool showsRoom() const;
    std::optional<QString> roomId() const { return m_roomId; }
    QString title() const { return m_titleText; }
    QString subtitle() const;
    bool isBusy() const { return m_busy; }
    AsyncView *asyncView() const { return m_async; }
    EmptyDetail *emptyDetail() const { return m_empty; }
    QLabel *noMessagesLabel() const { return m_noMessages; }
    QToolButton *exportButton() const { return m_export; }
    InternalComposer *composer() const { return m_composer; }
    QScrollArea *messageArea() const { return m_scroll; }
    // The returned list is a copy, but its pointers are the live bubbles, so they must not be kept
    // across a redraw.
    QList<InternalBubble *> bubbles() const { return m_bubbles; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void retranslate();
    void showMessages(const QList<ConvMessage> &messages, const std::optional<QString> &token);
    void scrollToBottom();
    void setBusy(bool busy);
    void openImage(const ResolvedMedia &media, const QString &caption, const ConvMessage &message);
    void notify(const QString &text);

    bool m_busy = false;
    std::optional<QString> m_roomId;
    QString m_titleText;
    std::optional<QString> m_lastDrawnRoom;
    qsizetype m_lastCount = 0;
    std::shared_ptr<MediaImageCache> m_images;
    std::unique_ptr<ComposerDrafts> m_drafts;

    // The widget pointers from here on have no initializer, so the constructor must set each one
    // before an accessor or refresh() reads it.
    QStackedLayout *m_pages;
    EmptyDetail *m_empty;
    QWidget *m_roomPage;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_subtitle;
    QToolButton *m_export;
    AsyncView *m_async;
    QStackedWidget *m_messagePages;
    QLabel *m_noMessages;
    QScrollArea *m_scroll;
    QWidget *m_column;
    QVBoxLayout *m_columnLayout;
    QList<InternalBubble *> m_bubbles;
    QHash<InternalBubble *, QString> m_bubbleKeys;
    InternalComposer *m_composer;
};

} // namespace tervanis
