#include "kit/sip_ws/call_media.h"

#include "kit/media/media_module.h"

#include <QList>
#include <QPointer>

namespace kit::sip {

namespace {

// Stands in for the media of a call when the media module is missing: every negotiation fails with the
// module's load error, as a media framework that did not start would.
class MissingCallMedia : public CallMedia
{
public:
    MissingCallMedia(QString reason, QObject *parent) : CallMedia(parent), m_reason(std::move(reason)) { }

    QCoro::Task<QByteArray> createOffer() override { co_return QByteArray(); }
    QCoro::Task<QByteArray> answerOffer(QByteArray) override { co_return QByteArray(); }
    QCoro::Task<bool> acceptAnswer(QByteArray) override { co_return false; }
    QByteArray currentDescription() override { return {}; }
    bool sameTransport(const QByteArray &) const override { return false; }
    void setSending(bool) override { }
    void setInputDevice(const QString &) override { }
    void setOutputDevice(const QString &) override { }
    void setMuted(bool) override { }
    bool canSendDtmf() const override { return false; }
    QCoro::Task<void> sendDtmf(QString) override { co_return; }
    QString errorText() const override { return m_reason; }

private:
    QString m_reason;
};

QString &callMediaOutput()
{
    static QString device;
    return device;
}

// The media of the calls in progress, to move them when the output changes.
QList<QPointer<CallMedia>> &liveCallMedia()
{
    static QList<QPointer<CallMedia>> media;
    return media;
}

} // namespace

CallMedia::~CallMedia() = default;

CallMedia *createCallMedia(const MediaSettings &settings, QObject *parent)
{
    QString error;
    CallMedia *media = nullptr;
    if (const media::MediaModuleApi *module = media::mediaModule(&error)) {
        media = module->createCallMedia(settings, parent);
    } else {
        media = new MissingCallMedia(error, parent);
    }
    if (settings.outputDevice.isEmpty() && !callMediaOutput().isEmpty()) {
        media->setOutputDevice(callMediaOutput());
    }
    QList<QPointer<CallMedia>> &live = liveCallMedia();
    live.removeAll(nullptr);
    live.append(media);
    return media;
}

void setCallOutputDevice(const QString &device)
{
    callMediaOutput() = device;
    QList<QPointer<CallMedia>> &live = liveCallMedia();
    live.removeAll(nullptr);
    for (const QPointer<CallMedia> &media : std::as_const(live)) {
        media->setOutputDevice(device);
    }
}

QString callOutputDevice()
{
    return callMediaOutput();
}

bool initializeCallMedia(QString *error)
{
    const media::MediaModuleApi *module = media::mediaModule(error);
    return module && module->initializeCallMedia(error);
}

} // namespace kit::sip
