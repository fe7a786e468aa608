/*
 * Sends SMS messages and reads templates, the user's messages and their counts over REST. A count
 * is not computed from records: it is the "total" that the message list endpoint reports, read by
 * one helper for both the list and the counts. The statistics start five such counts at once and
 * gather them by position.
 */
#include "api_sms_repository.h"

#include "data/repositories/repository_support.h"
#include "domain/entities/json_read.h"

#include <QDate>
#include <QJsonArray>

#include <vector>

namespace tervanis {

namespace {
// The server's "total": an integer, or its text as a whole number; 0 otherwise.
qint64 total(const QJsonValue &body)
{
    const QJsonValue value = body.toObject().value("total");
    if (value.isDouble()) {
        const double number = value.toDouble();
        // The trip through qint64 and back filters out fractions: 12.0 stays 12, while 12.5 is cut
        // to 12, no longer matches and gives 0.
        return number == double(qint64(number)) ? qint64(number) : 0;
    }
    bool ok = false;
    // The text must be a whole number in full: "42" gives 42, while "4.2" fails to parse and gives
    // 0.
    const qint64 parsed = json::text(value).toLongLong(&ok);
    return ok ? parsed : 0;
}

QString ymd(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}
} // namespace

ApiSmsRepository::ApiSmsRepository(std::shared_ptr<kit::HttpClient> client) : m_client(std::move(client)) { }

QCoro::Task<> ApiSmsRepository::send(QString message, QString phone)
{
    const QJsonObject body {{"phone_number", phone}, {"message", message}};
    co_await api::post(*m_client, QStringLiteral("/sms/send"), body);
}

QCoro::Task<> ApiSmsRepository::sendBulk(QString message, QStringList phones)
{
    const QJsonObject body {{"phone_numbers", QJsonArray::fromStringList(phones)}, {"message", message}};
    co_await api::post(*m_client, QStringLiteral("/sms/send-bulk"), body);
}

QCoro::Task<QList<SmsTemplate>> ApiSmsRepository::templates()
{
    const kit::HttpQuery query {{"limit", "100"}};
    const QJsonValue body = co_await api::get(*m_client, QStringLiteral("/sms/templates"), query);
    QList<SmsTemplate> out;
    // The limit applies before this filter, so the result can be shorter than the page the server
    // sent.
    for (const QJsonObject &object : api::unwrapList(body, "templates")) {
        const SmsTemplate item = SmsTemplate::fromJson(object);
        if (item.isActive) {
            out.append(item);
        }
    }
    co_return out;
}

QCoro::Task<std::pair<QList<SmsMessage>, qint64>> ApiSmsRepository::myMessages(qint64 limit)
{
    const kit::HttpQuery query {{"page", "1"}, {"limit", QString::number(limit)}};
    const QJsonValue body = co_await api::get(*m_client, QStringLiteral("/sms/messages"), query);
    QList<SmsMessage> items;
    for (const QJsonObject &object : api::asList(body.toObject().value("data"))) {
        items.append(SmsMessage::fromJson(object));
    }
    // The total is the server's figure and can exceed the number of items returned, which the
    // limit holds down.
    co_return std::pair {items, total(body)};
}

QCoro::Task<qint64> ApiSmsRepository::count(std::optional<QString> dateFrom, std::optional<QString> status)
{
    // One record is enough, as only the total of the answer is used.
    kit::HttpQuery query {{"page", "1"}, {"limit", "1"}};
    // An unset filter and an empty one mean the same: the parameter is left out and the count is
    // not narrowed by it.
    if (status && !status->isEmpty()) {
        query.append({"status", *status});
    }
    if (dateFrom && !dateFrom->isEmpty()) {
        query.append({"date_from", *dateFrom});
    }
    const QJsonValue body = co_await api::get(*m_client, QStringLiteral("/sms/messages"), query);
    co_return total(body);
}

QCoro::Task<SmsStats> ApiSmsRepository::myStats()
{
    // One reading of the clock, so all five counts agree on the day near midnight.
    const QDate today = QDate::currentDate();
    const std::optional<QString> todayText = ymd(today);
    // The month starts at its first day, so on the 17th the count reaches back to the 1st.
    const std::optional<QString> monthText = ymd(QDate(today.year(), today.month(), 1));
    const std::optional<QString> none;
    const std::optional<QString> delivered = QStringLiteral("delivered");
    const std::optional<QString> failed = QStringLiteral("failed");
    // Started together; each waits for its answer, and the first failure in order is reported after all end.
    std::vector<QCoro::Task<qint64>> counts;
    // The order of these five calls fixes the indexes read into the statistics below; change both
    // together.
    counts.push_back(count(todayText, none));
    counts.push_back(count(monthText, none));
    counts.push_back(count(none, none));
    counts.push_back(count(none, delivered));
    counts.push_back(count(none, failed));
    QList<qint64> results;
    std::exception_ptr firstFailure;
    // Awaiting in turn does not run the requests in turn, as they are already under way.
    for (QCoro::Task<qint64> &task : counts) {
        try {
            results.append(co_await task);
        } catch (...) {
            // The zero keeps later results at their index and lets the loop go on to the remaining
            // tasks. It never reaches a caller, because the stored failure is thrown below.
            results.append(0);
            if (!firstFailure) {
                firstFailure = std::current_exception();
            }
        }
    }
    if (firstFailure) {
        std::rethrow_exception(firstFailure);
    }
    SmsStats stats;
    stats.today = results[0];
    stats.month = results[1];
    stats.total = results[2];
    stats.delivered = results[3];
    stats.failed = results[4];
    co_return stats;
}

} // namespace tervanis
