#pragma once

#include "domain/entities/call_queue.h"
#include "domain/entities/contact.h"
#include "kit/reactive/reactive.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QListView;
class QStandardItemModel;
class QToolButton;
class QLabel;

namespace tervanis {

class CallModal;
class SearchField;

// What the agent picked: the dial target for the controller and the text to name it by afterwards.
struct TransferChoice
{
    bool attended = false;
    QString label;
    QString target;
    // The line the sheet was opened for (none without a call): the choice is for that line only.
    std::optional<QString> lineId;
};

// A query the sheet offers to dial as it stands: an optional "+", then two or more digits, "*" or "#".
bool isDialableQuery(const QString &query);

// The picker behind every transfer and added call: searches the directory and the queues, or takes a number.
// It only chooses; the caller carries the choice out through the call controller.
class TransferSheet : public QWidget
{
    Q_OBJECT
public:
    enum class RowKind { dial, caption, contact, queue };
    struct Row
    {
        RowKind kind;
        QString title;
        QString subtitle;
        std::optional<TransferChoice> choice; // none for captions
        Contact contact;
    };

    TransferSheet(
        const QString &title, bool showMode, QList<Contact> directory, QList<CallQueue> queues, CallModal *modal);

    // Opens the sheet over host's window and waits for the choice; none when it is closed without one.
    // An empty title means "Transferir" / "Transfer".
    static QCoro::Task<std::optional<TransferChoice>> ask(
        kit::ProviderContainer *container, QWidget *host, QString title = {}, bool showMode = true);

    const QList<Row> &rows() const { return m_rows; }
    bool isAttended() const { return m_attended; }
    void setAttended(bool attended);
    // Closes with the row's choice; captions are not choices.
    void chooseRow(int row);
    void submit();

    QLabel *titleLabel() const { return m_title; }
    SearchField *searchField() const { return m_search; }
    QWidget *modeSwitch() const { return m_modes; }
    QToolButton *blindButton() const { return m_blind; }
    QToolButton *attendedButton() const { return m_attendedButton; }
    QToolButton *closeButton() const { return m_close; }
    QListView *resultList() const { return m_list; }
    std::optional<TransferChoice> result() const { return m_result; }

private:
    void rebuild(const QString &query);

    QPointer<CallModal> m_modal;
    QList<Contact> m_directory;
    QList<CallQueue> m_queues;
    bool m_attended = false;
    QList<Row> m_rows;
    std::optional<TransferChoice> m_result;

    QLabel *m_title;
    QToolButton *m_close;
    SearchField *m_search;
    QWidget *m_modes;
    QToolButton *m_blind;
    QToolButton *m_attendedButton;
    QListView *m_list;
    QStandardItemModel *m_model;
};

} // namespace tervanis

namespace tervanis {
// The transfer picker over host's window; see TransferSheet::ask.
QCoro::Task<std::optional<TransferChoice>> showTransferSheet(
    kit::ProviderContainer *container, QWidget *host, QString title = {}, bool showMode = true);
} // namespace tervanis
