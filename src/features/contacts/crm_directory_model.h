#pragma once

#include "domain/entities/crm_directory_contact.h"

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

#include <optional>

namespace tervanis {

// Favourites first, then by the lower-cased full name compared code unit by code unit (no collation).
QList<CrmDirectoryContact> sortCrmContacts(QList<CrmDirectoryContact> contacts);

// The first and last name of a new contact typed as one name: the first word, and the remaining words joined by
// one space; without a name the phone stands in as the first name.
struct CrmNameParts
{
    QString firstName;
    QString lastName;
};
CrmNameParts splitCrmName(const QString &name, const QString &phone);

// "Company · Job title" from the non-empty ones; else the phone; else nothing.
QString crmRowSubtitle(const CrmDirectoryContact &contact);

// The CRM directory's rows, with the selected contact marked.
class CrmDirectoryModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        ContactIdRole = Qt::UserRole + 1,
        SubtitleRole,
        InitialsRole,
        VipRole,
        FavoriteRole,
        HasPhoneRole,
        SelectedRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setContacts(const QList<CrmDirectoryContact> &contacts, const std::optional<QString> &selectedId);
    const CrmDirectoryContact *contactAt(int row) const;
    int rowOf(const QString &id) const;

private:
    QList<CrmDirectoryContact> m_contacts;
    std::optional<QString> m_selectedId;
};

// Paints a CRM row (avatar, name with the VIP mark, subtitle, star and call buttons) and turns clicks into the
// row's three actions.
class CrmRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 48;
    static constexpr int avatarSize = 32;
    static constexpr int buttonSize = 30;
    static constexpr int iconSize = 18;

    using QStyledItemDelegate::QStyledItemDelegate;

    static QRect starRect(const QRect &row);
    static QRect callRect(const QRect &row);

    // Without the right to create CRM contacts the star only marks the favourites and takes no click.
    void setFavoritesEditable(bool editable) { m_favoritesEditable = editable; }
    bool favoritesEditable() const { return m_favoritesEditable; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

Q_SIGNALS:
    void rowTapped(const QModelIndex &index);
    void starTapped(const QModelIndex &index);
    void callTapped(const QModelIndex &index);

private:
    bool m_favoritesEditable = true;
};

} // namespace tervanis
