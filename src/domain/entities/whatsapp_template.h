#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace tervanis {

// Values of a template's {{n}} placeholders, keyed by n.
using TemplateValues = QMap<qint64, QString>;

// A WhatsApp template approved by the platform, with its numbered placeholders.
struct WhatsappTemplate
{
    QString id;
    QString accountId;
    QString name;
    QString language;
    QString category;
    QString status; // as received
    QString headerText;
    QString bodyText;
    QString footerText;
    QStringList buttons;

    struct Components
    {
        QString headerText;
        QString bodyText;
        QString footerText;
        QStringList buttons;
    };

    static WhatsappTemplate fromJson(const QJsonObject &map);
    // The components given as a list or as the JSON text of one; anything else gives empty components.
    static Components parseComponents(const QJsonValue &value);
    // The distinct placeholder numbers above 0 of a text, ascending.
    static QList<qint64> varIndices(const QString &text);
    // Every placeholder replaced, in order, by its value; one without a (non-empty) value is written back as {{n}}.
    static QString render(const QString &text, const TemplateValues &values);

    QList<qint64> headerVars() const { return varIndices(headerText); }
    QList<qint64> bodyVars() const { return varIndices(bodyText); }
    qsizetype variableCount() const { return headerVars().size() + bodyVars().size(); }
    bool isApproved() const { return status.toUpper() == QLatin1String("APPROVED"); }
    QString renderHeader(const TemplateValues &values) const { return render(headerText, values); }
    QString renderBody(const TemplateValues &values) const { return render(bodyText, values); }
};

} // namespace tervanis
