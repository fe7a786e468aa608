#include "platform_demo.h"

#include "platform_standin.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace tervanis::testsupport {

namespace {

// Seeded once, when the demo starts: every later load lists the same times, as a platform would.
QJsonArray demoSmsMessages(const QDateTime &now)
{
    const auto sms = [&](const QString &id, const QString &phone, const QString &text, const QString &status,
                         int segments, double cost, qint64 minutesAgo) {
        // Times are written in UTC with milliseconds, the same format the list route parses again
        // for its date filter.
        return QJsonObject {{"id", id}, {"phone_number", phone}, {"message", text}, {"status", status},
            {"segment_count", segments}, {"cost", cost},
            {"sent_at", now.addSecs(-60 * minutesAgo).toString(Qt::ISODateWithMs)}};
    };
    // Listed newest first, from 12 minutes to 9 days ago; the list route does no sorting and
    // relies on this order. The last text is 39 characters repeated 5 times, 195 in all, hence its
    // 2 segments.
    return QJsonArray {
        sms("sms-5", "+525512345678", "Hola Lucía, tu pedido #48213 llega mañana entre 9:00 y 13:00. 🚚", "delivered", 1,
            0.0075, 12),
        sms("sms-4", "+525598765432", "Recordatorio: tu cita es el jueves a las 10:30. Responde SI para confirmar.",
            "sent", 1, 0.0075, 95),
        sms("sms-3", "+525511112222", "Tu código de verificación es 481 220.", "failed", 1, 0, 60 * 26),
        sms("sms-2", "+525533334444", "Gracias por tu compra. Encuesta: https://nortia.example/e/77", "sending", 1,
            0.0075, 60 * 50),
        sms("sms-1", "+525555556666", QStringLiteral("Promoción de diciembre: 2x1 en fundas. ").repeated(5), "queued",
            2, 0.015, 60 * 24 * 9)};
}

// An SMS as the platform lists it once sent: billed per 160 characters.
QJsonObject sentSms(const QString &phone, const QString &text, int number)
{
    // Rounds up: 160 characters give 319 / 160 = 1 segment, 161 give 320 / 160 = 2. An empty text
    // would give 0, so the minimum is 1. QString counts UTF-16 units, so most emoji count as two.
    const int segments = qMax(1, int((text.size() + 159) / 160));
    return QJsonObject {{"id", QStringLiteral("sms-new-%1").arg(number)}, {"phone_number", phone}, {"message", text},
        {"status", "sent"}, {"segment_count", segments}, {"cost", 0.0075 * segments},
        {"sent_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
}

// State shared by the list route and both send routes. The count only grows, so ids stay unique
// across single and bulk sends.
struct DemoSmsOutbox
{
    QJsonArray seeded = demoSmsMessages(QDateTime::currentDateTimeUtc()); // the demo's own, times fixed at start
    QJsonArray sent; // newest first, before the demo's own
    int count = 0;
};

} // namespace

// Demo routes for the SMS section and mail groups: recent sends with their counts (what the user sends is listed
// first), templates, sending, and creating a mail group with its imported addresses.
void installSmsDemo(PlatformStandIn &standIn)
{
    auto outbox = std::make_shared<DemoSmsOutbox>();
    standIn.on("GET", "/api/v1/sms/messages").handler([outbox](const StandInRequest &request) {
        QJsonArray all = outbox->sent;
        for (const QJsonValue &demo : std::as_const(outbox->seeded)) {
            all.append(demo);
        }
        const QString status = request.queryValue("status");
        const QString from = request.queryValue("date_from");
        QJsonArray matching;
        for (const QJsonValue &value : all) {
            const QJsonObject sms = value.toObject();
            // The filter compares calendar days in local time, not UTC: at UTC-6, a message sent
            // at 03:00 UTC belongs to the day before. The given day itself is included.
            const QDate day = QDateTime::fromString(sms.value("sent_at").toString(), Qt::ISODateWithMs).toLocalTime().date();
            if ((status.isEmpty() || sms.value("status").toString() == status)
                && (from.isEmpty() || day >= QDate::fromString(from, Qt::ISODate))) {
                matching.append(sms);
            }
        }
        // A limit that does not parse becomes 0 and gives an empty page.
        const int limit = request.queryValue("limit").toInt();
        QJsonArray page;
        for (qsizetype i = 0; i < matching.size() && i < limit; ++i) {
            page.append(matching.at(i));
        }
        // The total counts the matches before the limit cut them, so a client can tell that there
        // are more than it received.
        return StandInResponse::json(QJsonObject {{"data", page}, {"total", matching.size()}});
    });
    standIn.on("GET", "/api/v1/sms/templates")
        .json(QJsonObject {{"data",
            QJsonArray {QJsonObject {{"name", "Confirmación de cita"}, {"category", "Citas"},
                            {"content", "Hola, te recordamos tu cita del jueves a las 10:30. Responde SI para confirmar."}},
                QJsonObject {{"name", "Pedido en camino"}, {"category", "Envíos"},
                    {"content", "Tu pedido va en camino y llegará mañana. Síguelo en https://envios.example/s"}},
                QJsonObject {{"name", "Retirada"}, {"content", "No se usa"}, {"is_active", false}},
                QJsonObject {{"name", "Agradecimiento"}, {"content", "¡Gracias por tu preferencia! 🙌"}}}}});
    standIn.on("POST", "/api/v1/sms/send").handler([outbox](const StandInRequest &request) {
        const QJsonObject body = request.json().toObject();
        const QString phone = body.value("phone_number").toString().trimmed();
        // The number is trimmed first, so one made only of spaces is refused too; the message is
        // checked as it came.
        if (phone.isEmpty() || body.value("message").toString().isEmpty()) {
            return StandInResponse::json(QJsonObject {{"message", "Faltan el número o el mensaje"}}, 422);
        }
        outbox->sent.prepend(sentSms(phone, body.value("message").toString(), ++outbox->count));
        return StandInResponse::json(QJsonObject {{"success", true}});
    });
    standIn.on("POST", "/api/v1/sms/send-bulk").handler([outbox](const StandInRequest &request) {
        const QJsonObject body = request.json().toObject();
        for (const QJsonValue &phone : body.value("phone_numbers").toArray()) {
            // Prepending one by one leaves the last number of the request at the top of the list.
            // An empty list adds nothing and is still answered with success.
            outbox->sent.prepend(sentSms(phone.toString(), body.value("message").toString(), ++outbox->count));
        }
        return StandInResponse::json(QJsonObject {{"success", true}, {"queued", true}});
    });
    standIn.on("POST", "/api/v1/email/contact-lists").json(QJsonObject {{"data", QJsonObject {{"id", "cl-demo-1"}}}});
    standIn.on("POST", "/api/v1/email/contact-lists/:id/import").handler([](const StandInRequest &request) {
        qint64 imported = 0;
        for (const StandInRequest::Part &part : request.multipartParts()) {
            if (part.name == u"file") {
                // The first line is taken as the column header: a header and two addresses give 3
                // - 1 = 2. An empty file would give -1, so the result is held at 0. With several
                // parts named file, the last one decides.
                imported = qMax<qint64>(0, QString::fromUtf8(part.data).split('\n', Qt::SkipEmptyParts).size() - 1);
            }
        }
        return StandInResponse::json(QJsonObject {{"imported", imported}});
    });
}

} // namespace tervanis::testsupport
