#include "platform_demo.h"

#include "platform_standin.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tervanis::testsupport {

// Screen share: the room and join routes, and a relay that hands every "screenshare.*" frame a client sends to
// every connected client, as the platform forwards them between supervisor and agent.
void installScreenShareDemo(PlatformStandIn &standIn)
{
    standIn.on("POST", "/api/v1/video/screen-share/rooms").json(QJsonObject {{"ok", true}});
    standIn.on("POST", "/api/v1/video/screen-share/join")
        .handler([](const StandInRequest &request) {
            const QString room = request.json().toObject().value("room_name").toString();
            return StandInResponse::json(QJsonObject {{"data",
                QJsonObject {{"token", QStringLiteral("sfu-token-") + room}, {"ws_url", "wss://sfu.demo.tervanis.test"}}}});
        });
    QObject::connect(&standIn, &PlatformStandIn::webSocketMessageReceived, &standIn, [&standIn](const QString &text) {
        const QString type = QJsonDocument::fromJson(text.toUtf8()).object().value("type").toString();
        if (type.startsWith(QLatin1String("screenshare."))) {
            standIn.pushText(text);
        }
    });
}

} // namespace tervanis::testsupport
