#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class QFrame;

namespace tervanis {

// A modal layer inside the main window: the window is dimmed and a card sits over it. A click on the dimmed
// area or Escape closes it while it is dismissible. It deletes itself once closed.
class CallModal : public QWidget
{
    Q_OBJECT
public:
    enum class Placement {
        center, // a dialog in the middle
        bottomRight, // a small card in the bottom-right corner, clear of the call bar
        bottomSheet, // a sheet rising from the bottom, at most 70 % of the window's height
    };
    static constexpr int margin = 16;
    static constexpr int callBarClearance = 74;
    static constexpr double sheetHeightFactor = 0.7;

    // host: any widget of the window; the layer covers its top-level window.
    CallModal(QWidget *host, Placement placement);
    ~CallModal() override;

    QFrame *card() const { return m_card; }
    void setCardWidth(int width) { m_cardWidth = width; }
    // A bottom sheet that takes its full 70 % whatever its content asks for.
    void setFillSheet(bool fill) { m_fillSheet = fill; }
    void setDismissible(bool dismissible) { m_dismissible = dismissible; }
    // While this holds (what the agent entered would be lost), a click on the dimmed area or Escape keeps the layer
    // open; its own buttons still close it.
    void setKeepWhile(std::function<bool()> keep) { m_keepWhile = std::move(keep); }
    // Only the lowest layer shown dims the window: layers stacked over it add no darkness of their own.
    bool dimsWindow() const;
    bool isDismissible() const { return m_dismissible; }
    bool isClosed() const { return m_closed; }

    void open();
    // Closes once; later calls do nothing.
    void finish();
    // Completes when the modal has closed (also when it is destroyed with its window).
    static QCoro::Task<> closed(QPointer<CallModal> modal);
    // The modal layers open over this window now, topmost last.
    static QList<CallModal *> openIn(QWidget *window);

    // While a call rings the layers of the window step aside: hidden with everything they hold, so the ringing box
    // beneath them can be seen and used. A layer opened meanwhile waits hidden as well.
    static void stepAsideIn(QWidget *window);
    // Brings them back as they were; the topmost takes the keyboard where it had it. False when none came back.
    static bool comeBackIn(QWidget *window);
    bool isSteppedAside() const { return m_aside; }

Q_SIGNALS:
    void finished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void takeKeyboard();
    bool dismissNow();
    static void repaintLayersIn(QWidget *window);

    Placement m_placement;
    QFrame *m_card;
    int m_cardWidth = 360;
    bool m_fillSheet = false;
    bool m_dismissible = true;
    std::function<bool()> m_keepWhile;
    bool m_closed = false;
    bool m_aside = false;
    // Where the keyboard was last inside this layer.
    QPointer<QWidget> m_focusBack;
};

} // namespace tervanis
