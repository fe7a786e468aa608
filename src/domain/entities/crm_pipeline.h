#pragma once

#include <QJsonObject>
#include <QString>

namespace tervanis {

struct Pipeline
{
    QString id;
    QString name;
    qint64 sortOrder = 0;

    static Pipeline fromJson(const QJsonObject &json);
};

struct PipelineStage
{
    QString id;
    QString name;
    qint64 sortOrder = 0;
    QString color; // a hex text such as #22C55E

    static PipelineStage fromJson(const QJsonObject &json);
    // The opaque colour of a six-digit hex text, else grey.
    quint32 colorValue() const;
};

// A deal card of the leads board.
struct KanbanDeal
{
    QString id;
    QString title;
    double value = 0; // as sent, integer or real
    QString currency;
    QString status = QStringLiteral("open");
    QString stageId;

    static KanbanDeal fromJson(const QJsonObject &json);
    QString valueLabel() const;
};

} // namespace tervanis
