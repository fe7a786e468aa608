#pragma once

#include "domain/entities/outbound.h"
#include "kit/reactive/reactive.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QDialog>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

namespace tervanis {

class AsyncView;
class ListEmpty;

// The colour of an outbound disposition: its six hex digits (any "#" removed), else the brand colour.
QColor dispositionColor(const QString &colorText);

// The dispositions as list rows: the label shows, the code is what a pick returns.
class DispositionListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        CodeRole = Qt::UserRole + 1,
        CategoryRole,
        ColorRole,
        MarkRole, // "dnc", "success" or empty
    };

    explicit DispositionListModel(QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // Swaps the rows in when they differ from those shown.
    void setDispositions(const QList<outbound::Disposition> &dispositions);

private:
    QList<outbound::Disposition> m_rows;
};

// The tenant's outbound dispositions to pick from; closes with the chosen code.
class DispositionSheet : public QDialog, public kit::Consumer
{
    Q_OBJECT
public:
    explicit DispositionSheet(QWidget *parent = nullptr);
    static QCoro::Task<std::optional<QString>> pick(QWidget *parent);

    QListView *list() const { return m_list; }
    DispositionListModel *model() const { return m_model; }
    QString chosenCode() const { return m_chosen; }

protected:
    void refresh(kit::WidgetRef &ref) override;

private:
    AsyncView *m_async;
    QStackedWidget *m_stack;
    QListView *m_list;
    DispositionListModel *m_model;
    ListEmpty *m_empty;
    QString m_chosen;
};

// Where to transfer the dialler's call and how.
struct OutboundTransferChoice
{
    QString destination;
    QString transferType; // "blind" or "attended"
};

class OutboundTransferDialog : public QDialog
{
    Q_OBJECT
public:
    explicit OutboundTransferDialog(QWidget *parent = nullptr);
    static QCoro::Task<std::optional<OutboundTransferChoice>> ask(QWidget *parent);

    QLineEdit *destinationField() const { return m_destination; }
    QCheckBox *attendedSwitch() const { return m_attended; }
    QPushButton *transferButton() const { return m_transfer; }
    OutboundTransferChoice choice() const;

private:
    QLineEdit *m_destination;
    QCheckBox *m_attended;
    QLabel *m_subtitle;
    QPushButton *m_transfer;
};

// A confirmation that asks for an optional reason; closes with the trimmed reason.
class OutboundReasonDialog : public QDialog
{
    Q_OBJECT
public:
    OutboundReasonDialog(const QString &title, const QString &message, const QString &confirmLabel,
        const QString &hint, QWidget *parent = nullptr);
    static QCoro::Task<std::optional<QString>> ask(
        QString title, QString message, QString confirmLabel, QString hint, QWidget *parent);

    QLineEdit *reasonField() const { return m_reason; }
    QPushButton *confirmButton() const { return m_confirm; }

private:
    QLineEdit *m_reason;
    QPushButton *m_confirm;
};

} // namespace tervanis
