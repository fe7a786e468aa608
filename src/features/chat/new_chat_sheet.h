#pragma once

#include "domain/entities/chat_room.h"
#include "kit/reactive/reactive.h"

#include <QCoroTask>
#include <QDialog>
#include <QStringList>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tervanis {

class SearchField;
class UserCheckModel;

// The sheet that opens a direct chat with one colleague or creates a group: it answers with the room id, or
// nothing when it is dismissed.
class NewChatSheet : public QDialog, public kit::Consumer
{
    Q_OBJECT
public:
    // The part of the window's height the sheet takes.
    static constexpr double heightFactor = 0.7;

    NewChatSheet(kit::ProviderContainer *container, QWidget *parent = nullptr);

    // Shows a sheet over parent and waits until it closes.
    static QCoro::Task<std::optional<QString>> ask(kit::ProviderContainer *container, QWidget *parent);

    void setGroupMode(bool group);
    // Ticks or unticks the user of a listed row, by the rules of the current mode.
    void toggleRow(int row);
    QCoro::Task<> create();

    bool isGroupMode() const { return m_group; }
    bool isBusy() const { return m_busy; }
    QStringList chosenIds() const { return m_chosen; }
    std::optional<QString> answer() const { return m_result; }

    QLabel *titleLabel() const { return m_title; }
    QToolButton *directButton() const { return m_direct; }
    QToolButton *groupButton() const { return m_groupButton; }
    QToolButton *closeButton() const { return m_close; }
    QLineEdit *groupNameField() const;
    SearchField *searchField() const { return m_search; }
    QListView *userList() const { return m_list; }
    UserCheckModel *userModel() const { return m_model; }
    QLabel *messageLabel() const { return m_message; }
    QPushButton *createButton() const { return m_create; }
    // The text shown instead of the list, empty while the list (or the loading ring) shows.
    QString placeholderText() const;

public Q_SLOTS:
    void reject() override;

protected:
    void refresh(kit::WidgetRef &ref) override;
    void showEvent(QShowEvent *event) override;

private:
    void retranslate();
    void applyUsers();
    void updateControls();
    void placeOverParent();

    bool m_group = false;
    bool m_busy = false;
    QString m_query;
    QStringList m_chosen;
    std::optional<QString> m_result;
    std::optional<QList<ChatUser>> m_users;
    bool m_usersFailed = false;

    QLabel *m_title;
    QToolButton *m_direct;
    QToolButton *m_groupButton;
    QToolButton *m_close;
    QLineEdit *m_groupName;
    SearchField *m_search;
    QStackedWidget *m_pages;
    QWidget *m_loadingPage;
    QLabel *m_message;
    QListView *m_list;
    UserCheckModel *m_model;
    QPushButton *m_create;
};

} // namespace tervanis
