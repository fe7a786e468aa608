#pragma once

#include <QString>

namespace tervanis {

// How a channel message is shown. `templateMessage` is the platform's template kind ("template" is reserved).
enum class ChannelMsgKind { text, image, file, sticker, location, templateMessage };

// One message of a channel-native or history thread, as the shared chat thread shows it.
struct ChannelMsg
{
    QString id;
    QString text;
    bool outbound = false; // the contact-centre side
    ChannelMsgKind kind = ChannelMsgKind::text;
    QString mediaUrl; // absolute URL or server path
    QString caption; // file label: shown in place of an empty text, and the download's file name
    QString senderName;
    QString time; // display label made by the producer
    QString badge;
    bool failed = false;

    bool isImage() const
    {
        return kind == ChannelMsgKind::image || (kind == ChannelMsgKind::sticker && !mediaUrl.isEmpty());
    }
};

} // namespace tervanis
