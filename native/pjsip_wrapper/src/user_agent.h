#pragma once

#include "pjsip_wrapper.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace pjw {

struct UserAgentCore;
struct HoldRequest;

// The SIP user agent behind the C functions. Its SIP stack lives on one thread of its own; every public method
// may be called from any other thread and hands its work to that thread, waiting briefly for the result.
class UserAgent
{
public:
    static UserAgent &instance();

    bool setHostApi(const PjwHostApi *api);
    void setEventPort(int64_t port);

    int32_t start();
    void shutdown();

    int32_t registerAccount(
        const std::string &user, const std::string &password, const std::string &domain, const std::string &transport);
    int32_t unregisterAccount();
    int32_t reregister();

    int32_t call(const std::string &target);
    int32_t answer(int32_t id);
    int32_t hangup(int32_t id);
    int32_t hold(int32_t id, bool on);
    int32_t mute(int32_t id, bool on);
    int32_t dtmf(int32_t id, const std::string &digits);
    int32_t blindTransfer(int32_t id, const std::string &target);
    int32_t attendedTransfer(int32_t id, int32_t other);
    int32_t merge(int32_t id, int32_t other);

    int32_t setCaptureDevice(int32_t index);
    int32_t setPlaybackDevice(int32_t index);
    int32_t setCaptureDeviceByName(const std::string &name);
    int32_t setPlaybackDeviceByName(const std::string &name);
    int32_t useSharedCapture();
    int32_t setMicLevel(float gain);
    int32_t setSpeakerLevel(float gain);
    const char *audioDeviceText();

    // Hands one event text to the host (called on the SIP thread).
    void post(int type, int id, int code, const std::string &remote);

private:
    UserAgent() = default;
    // A host that exits without pjw_shutdown: at this point the crypto library may already be gone, so the SIP
    // thread is left to the process exit instead of being stopped (or terminating the process).
    ~UserAgent()
    {
        if (m_thread.joinable()) {
            m_thread.detach();
        }
    }
    // Runs fn on the SIP thread and returns its result; fallback when the stack is not running or stalls.
    int32_t runOnStack(std::function<int32_t(UserAgentCore &)> fn, int32_t fallback);
    int32_t awaitReferAnswer(
        int32_t id, const std::shared_ptr<HoldRequest> &request, std::future<int32_t> &answer, int32_t issued);
    void refreshDevices();

    std::mutex m_lifecycle; // start and shutdown
    std::thread m_thread;
    UserAgentCore *m_core = nullptr;
    std::atomic<bool> m_running {false};

    std::mutex m_postMutex;
    PjwHostApi m_host {};
    int64_t m_port = 0;

    std::mutex m_deviceMutex;
    std::string m_deviceText;
};

} // namespace pjw
