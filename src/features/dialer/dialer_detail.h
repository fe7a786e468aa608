#pragma once

#include "domain/entities/contact.h"
#include "domain/entities/speed_dial.h"
#include "kit/reactive/reactive.h"

#include <QWidget>

#include <optional>

class QDialog;
class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace tervanis {

class Eyebrow;
class SpeedDialListModel;
class SpeedDialListView;

// The detail pane of the dialer: the directory contact the typed digits reach, and the user's speed dials as a
// list reordered by dragging, each with call, edit and delete.
class DialerDetail : public QWidget, public kit::Consumer
{
    Q_OBJECT
public:
    explicit DialerDetail(QWidget *parent = nullptr);
    ~DialerDetail() override;

    // The live-match card, or nullptr while the typed digits reach no contact.
    QWidget *liveMatchCard() const { return m_hero; }
    QToolButton *addButton() const { return m_add; }
    QLabel *storageErrorText() const { return m_storageError; }
    QLabel *emptyHint() const { return m_emptyHint; }
    SpeedDialListView *speedDialList() const { return m_list; }
    SpeedDialListModel *speedDialModel() const { return m_model; }
    QLabel *footerHint() const { return m_footer; }

    // Opens the add dialog (no entry) or the edit dialog of an entry; saving goes to the speed-dial controller.
    QDialog *editSpeedDial(const std::optional<SpeedDial> &existing);

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    void showHero(const std::optional<Contact> &match);
    void retranslate();
    void callRow(int row);
    void showOptions(int row, QPoint anchor);
    bool move(int from, int to);

    QVBoxLayout *m_heroSlot = nullptr;
    QWidget *m_hero = nullptr;
    std::optional<Contact> m_heroContact;
    Eyebrow *m_caption = nullptr;
    QToolButton *m_add = nullptr;
    QLabel *m_storageError = nullptr;
    QLabel *m_emptyHint = nullptr;
    SpeedDialListView *m_list = nullptr;
    SpeedDialListModel *m_model = nullptr;
    QWidget *m_filler = nullptr;
    QLabel *m_footer = nullptr;
};

} // namespace tervanis
