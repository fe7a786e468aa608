#pragma once

#include <QObject>

namespace tervanis {

// Width classes of the main window, by the width available to its body in logical pixels.
enum class WindowSize { compact, medium, expanded, large };

// Below 600 compact, below 1024 medium, below 1600 expanded, else large.
WindowSize windowSizeFor(qreal width);

// Hands the window's width class to the views below it: changed() fires only when the class differs.
class WindowSizeScope : public QObject
{
    Q_OBJECT
public:
    explicit WindowSizeScope(QObject *parent = nullptr);

    WindowSize size() const { return m_size; }
    void updateWidth(qreal width);

Q_SIGNALS:
    void changed(tervanis::WindowSize size);

private:
    WindowSize m_size = WindowSize::compact;
    bool m_known = false;
};

} // namespace tervanis
