#pragma once

#include "features/video/window_cover_frame.h"
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QWidget>

#include <QPushButton>
class QToolButton;
class QHBoxLayout;

namespace tervanis {

class AsyncView;
class ProgressRing;
struct VideoRoom;

namespace VideoIcon {
inline constexpr char16_t videocam = 0xe04b;
inline constexpr char16_t videocamOff = 0xe04c;
inline constexpr char16_t mic = 0xe029;
inline constexpr char16_t history = 0xe889;
inline constexpr char16_t library = 0xe04a;
inline constexpr char16_t add = 0xe145;
inline constexpr char16_t refresh = 0xe5d5;
inline constexpr char16_t tag = 0xe9ef;
inline constexpr char16_t searchOff = 0xea76;
inline constexpr char16_t moreVert = 0xe5d4;
inline constexpr char16_t edit = 0xe3c9;
inline constexpr char16_t bin = 0xe872;
inline constexpr char16_t calendar = 0xe935;
inline constexpr char16_t door = 0xeb4f;
inline constexpr char16_t recordDot = 0xe061;
inline constexpr char16_t link = 0xe157;
inline constexpr char16_t copy = 0xe14d;
inline constexpr char16_t check = 0xe5ca;
inline constexpr char16_t mail = 0xe158;
inline constexpr char16_t send = 0xe163;
inline constexpr char16_t person = 0xe7fd;
inline constexpr char16_t film = 0xe02c;
inline constexpr char16_t error = 0xe000;
inline constexpr char16_t play = 0xe037;
inline constexpr char16_t pause = 0xe034;
inline constexpr char16_t sparkle = 0xe65f;
inline constexpr char16_t download = 0xe2c4;
inline constexpr char16_t back = 0xe5c4;
inline constexpr char16_t eventDone = 0xe614;
inline constexpr char16_t broadcast = 0xe51e;
inline constexpr char16_t groups = 0xf233;
inline constexpr char16_t clock = 0xe8b5;
inline constexpr char16_t timelapse = 0xe422;
inline constexpr char16_t storage = 0xe1db;
inline constexpr char16_t bolt = 0xea0b;
inline constexpr char16_t infinity = 0xeb3d;
inline constexpr char16_t lock = 0xe897;
inline constexpr char16_t close = 0xe5cd;
} // namespace VideoIcon

QFont videoFont(qreal pixels, int weight = 400);
// A one-line notice at the foot of the anchor's window.
void showVideoNotice(QWidget *anchor, const QString &text);
// A small borderless icon button with a tooltip.
QToolButton *videoIconButton(char16_t icon, const QColor &colour, int pixels, const QString &tip, QWidget *parent = nullptr);
// A label showing one icon glyph.
QLabel *videoGlyph(char16_t icon, const QColor &colour, int pixels, QWidget *parent = nullptr);

// A tinted rounded square with a camera, or a microphone for audio-only rooms; brand-coloured while live.
class RoomAvatar : public QWidget
{
    Q_OBJECT
public:
    RoomAvatar(bool live, bool audioOnly, int size, QWidget *parent = nullptr);
    void setState(bool live, bool audioOnly);
    bool isLive() const { return m_live; }
    bool isAudioOnly() const { return m_audioOnly; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_live;
    bool m_audioOnly;
    int m_size;
};

// "Live" in a red pill, or a faint "Ended".
class LiveBadge : public QLabel
{
    Q_OBJECT
public:
    explicit LiveBadge(QWidget *parent = nullptr);
    void setRoom(const VideoRoom &room);
    bool showsLive() const { return m_live; }

private:
    bool m_live = false;
};

// A filled button whose label can give way to a progress ring while its action runs.
class VideoBusyButton : public QPushButton
{
    Q_OBJECT
public:
    VideoBusyButton(const QString &text, QWidget *parent = nullptr);
    void setBusy(bool busy, const QString &busyText = {});
    bool isBusy() const { return m_busy; }
    void setIdleText(const QString &text);

private:
    ProgressRing *m_ring;
    QString m_idleText;
    bool m_busy = false;
};

// A page that covers its host window until it is closed (back button or close()); it deletes itself then.
class VideoPage : public WindowCoverFrame
{
    Q_OBJECT
public:
    explicit VideoPage(const QString &title, bool dark = false, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    QHBoxLayout *actions() const { return m_actions; }
    QWidget *body() const { return m_body; }
    // Fills the body with `async`, whose data page scrolls `content`.
    void setScrollingBody(AsyncView *async, QWidget *content);
    QToolButton *backButton() const { return m_back; }

Q_SIGNALS:
    void closing();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *m_title;
    QToolButton *m_back;
    QHBoxLayout *m_actions;
    QWidget *m_body;
};

} // namespace tervanis
