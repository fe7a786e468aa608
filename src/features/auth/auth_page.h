#pragma once

#include <QWidget>

namespace tervanis {

class WindowCaptionBar;

// The page of the screens shown before sign-in: the background colour, and the caption bar laid over the top
// edge across the whole width, so the borderless window can be moved and closed.
class AuthPage : public QWidget
{
    Q_OBJECT
public:
    explicit AuthPage(QWidget *parent = nullptr);

    WindowCaptionBar *captionBar() const { return m_caption; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    WindowCaptionBar *m_caption = nullptr;
};

} // namespace tervanis
