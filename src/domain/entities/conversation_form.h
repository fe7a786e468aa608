#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace tervanis {

// One field of a conversation form; `name` is the key of its answer.
struct FormField
{
    QString name;
    QString label;
    QString type = QStringLiteral("text");
    bool required = false;
    QStringList options;
    QString placeholder;
    QString defaultValue;
    qint64 sortOrder = 0;

    static FormField fromJson(const QJsonObject &map);
};

// A form the agent fills for a conversation; its fields are ordered by `sortOrder` when read.
struct ConversationForm
{
    QString id;
    QString name;
    QString description;
    QList<FormField> fields;
    bool isRequired = false;

    static ConversationForm fromJson(const QJsonObject &map);
};

// A form already submitted for the conversation.
struct ConversationFormResponse
{
    QString formName;
    QJsonObject responseData;

    static ConversationFormResponse fromJson(const QJsonObject &map);
};

} // namespace tervanis
