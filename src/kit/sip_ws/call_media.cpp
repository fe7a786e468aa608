#include "kit/sip_ws/call_media.h"

#include "kit/media/media_module.h"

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
    void setMuted(bool) override { }
    bool canSendDtmf() const override { return false; }
    QCoro::Task<void> sendDtmf(QString) override { co_return; }
    QString errorText() const override { return m_reason; }

private:
    QString m_reason;
};

} // namespace

CallMedia::~CallMedia() = default;

CallMedia *createCallMedia(const MediaSettings &settings, QObject *parent)
{
    QString error;
    if (const media::MediaModuleApi *module = media::mediaModule(&error)) {
        return module->createCallMedia(settings, parent);
    }
    return new MissingCallMedia(error, parent);
}

bool initializeCallMedia(QString *error)
{
    const media::MediaModuleApi *module = media::mediaModule(error);
    return module && module->initializeCallMedia(error);
}

} // namespace kit::sip
