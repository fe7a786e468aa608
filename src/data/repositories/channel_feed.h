#pragma once

// What the channel repositories (Meta, Telegram, WhatsApp Cloud, linked WhatsApp) share: reading their message
// envelopes, putting threads newest first, and the polling stream behind each open channel conversation.

#include "domain/entities/channel_msg.h"
#include "kit/reactive/reactive.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>

#include <QCoroAsyncGenerator>
#include <QCoroTask>

#include <chrono>
#include <functional>
#include <initializer_list>

namespace tervanis::channelfeed {

// The answer as an object; anything else fails as AppFailure of kind unknown.
QJsonObject requireObject(const QJsonValue &body);

// "messages", else "data" (each when not null), else the body itself: the object elements of a list there.
QList<QJsonObject> byMessagesThenData(const QJsonObject &body);

// data.messages, data, then messages: the first that is a list. Absent bodies give nothing.
QList<QJsonObject> byDataMessages(const QJsonValue &body);

// True when the first and last records both have a readable time under the keys (first readable key wins)
// and the first is strictly earlier.
bool isAscending(const QList<QJsonObject> &records, std::initializer_list<QLatin1StringView> timeKeys);

// The converted list reversed when the raw records run oldest first; lists shorter than 2 stay as they are.
QList<ChannelMsg> newestFirst(
    QList<ChannelMsg> messages, const QList<QJsonObject> &records, std::initializer_list<QLatin1StringView> timeKeys);

// Fetches once (a failure ends the stream with it), then again one full period after each delivery; later
// failures are dropped and the last list stays. Stops when the stream is cancelled.
QCoro::AsyncGenerator<QList<ChannelMsg>> poll(
    kit::Ref &ref, std::function<QCoro::Task<QList<ChannelMsg>>()> fetch, std::chrono::milliseconds period);

} // namespace tervanis::channelfeed
