/*
 * A stand-in for the native SIP library, for the engine's tests that need results the real library cannot be
 * made to give (a start-up that fails, a call refused while registered, a hold that is not applied). Results come
 * from FAKE_PJW_* environment variables read at each call; every call is written to a journal the test reads
 * through fake_pjw_journal(); fake_pjw_post() posts event texts from a thread of its own, as the library does.
 * Built without pjw_init when FAKE_PJW_NO_INIT is defined.
 */
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

typedef struct HostApi
{
    uint32_t version;
    void *context;
    void (*post)(void *context, int64_t port, const char *text);
} HostApi;

static HostApi g_host;
static int64_t g_port;
static char g_journal[16384];
static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;

static int env_int(const char *name, int fallback)
{
    const char *value = getenv(name);
    return value && *value ? atoi(value) : fallback;
}

static void note(const char *format, ...) __attribute__((format(printf, 1, 2)));
static void note(const char *format, ...)
{
    pthread_mutex_lock(&g_lock);
    size_t used = strlen(g_journal);
    va_list args;
    va_start(args, format);
    vsnprintf(g_journal + used, sizeof g_journal - used, format, args);
    va_end(args);
    used = strlen(g_journal);
    if (used + 1 < sizeof g_journal) {
        g_journal[used] = '\n';
        g_journal[used + 1] = '\0';
    }
    pthread_mutex_unlock(&g_lock);
}

EXPORT const char *fake_pjw_journal(void) { return g_journal; }
EXPORT void fake_pjw_clear_journal(void) { g_journal[0] = '\0'; }

typedef struct Batch
{
    const char **texts;
    int count;
} Batch;

static void *post_batch(void *data)
{
    const Batch *batch = data;
    for (int i = 0; i < batch->count; ++i) {
        g_host.post(g_host.context, g_port, batch->texts[i]);
    }
    return NULL;
}

/* Posts the texts, in order, from a new thread; returns once they are all posted. */
EXPORT void fake_pjw_post(const char **texts, int count)
{
    if (!g_host.post) {
        return;
    }
    Batch batch = {texts, count};
    pthread_t thread;
    pthread_create(&thread, NULL, post_batch, &batch);
    pthread_join(thread, NULL);
}

EXPORT intptr_t pjw_init_vorn_api(void *data)
{
    note("init_vorn_api");
    if (env_int("FAKE_PJW_VORN_RC", 0) != 0 || !data) {
        return env_int("FAKE_PJW_VORN_RC", 1);
    }
    memcpy(&g_host, data, sizeof g_host);
    return 0;
}

EXPORT void pjw_set_event_port(int64_t port)
{
    note("set_event_port");
    g_port = port;
}

#ifndef FAKE_PJW_NO_INIT
EXPORT int32_t pjw_init(void)
{
    note("init");
    return env_int("FAKE_PJW_INIT_RC", 0);
}
#endif

EXPORT int32_t pjw_register(const char *user, const char *password, const char *domain, const char *transport)
{
    note("register(%s,%s,%s,%s)", user, password, domain, transport);
    return 0;
}

EXPORT int32_t pjw_unregister(void) { note("unregister"); return 0; }
EXPORT int32_t pjw_reregister(void) { note("reregister"); return 0; }

EXPORT int32_t pjw_call(const char *target)
{
    note("call(%s)", target);
    return env_int("FAKE_PJW_CALL_RC", 0);
}

/* FAKE_PJW_OP_RC: what answer, dtmf, both transfers and merge return (a refusal when negative). */
EXPORT int32_t pjw_answer(int32_t id) { note("answer(%d)", id); return env_int("FAKE_PJW_OP_RC", 0); }
EXPORT int32_t pjw_hangup(int32_t id) { note("hangup(%d)", id); return 0; }

EXPORT int32_t pjw_hold(int32_t id, int32_t on)
{
    note("hold(%d,%d)", id, on);
    return env_int("FAKE_PJW_HOLD_RC", 0);
}

EXPORT int32_t pjw_mute(int32_t id, int32_t on)
{
    note("mute(%d,%d)", id, on);
    return env_int("FAKE_PJW_MUTE_RC", 0);
}

EXPORT int32_t pjw_dtmf(int32_t id, const char *digits)
{
    note("dtmf(%d,%s)", id, digits);
    return env_int("FAKE_PJW_OP_RC", 0);
}
EXPORT int32_t pjw_blind_transfer(int32_t id, const char *target)
{
    note("blind(%d,%s)", id, target);
    return env_int("FAKE_PJW_OP_RC", 0);
}
EXPORT int32_t pjw_attended_transfer(int32_t id, int32_t other)
{
    note("attended(%d,%d)", id, other);
    return env_int("FAKE_PJW_OP_RC", 0);
}
EXPORT int32_t pjw_merge(int32_t id, int32_t other)
{
    note("merge(%d,%d)", id, other);
    return env_int("FAKE_PJW_OP_RC", 0);
}
EXPORT int32_t pjw_set_capture_dev(int32_t index) { note("capture(%d)", index); return 0; }
EXPORT int32_t pjw_set_playback_dev(int32_t index) { note("playback(%d)", index); return 0; }
EXPORT int32_t pjw_set_mic_level(float gain) { note("mic(%.2f)", gain); return 0; }
EXPORT int32_t pjw_set_speaker_level(float gain) { note("speaker(%.2f)", gain); return 0; }

EXPORT const char *pjw_enum_aud_devs(void)
{
    note("enum");
    return getenv("FAKE_PJW_DEVICES");
}

EXPORT int32_t pjw_set_capture_dev_by_name(const char *name)
{
    note("capture_by_name(%s)", name);
    return env_int("FAKE_PJW_BY_NAME_RC", 0);
}

EXPORT int32_t pjw_set_playback_dev_by_name(const char *name)
{
    note("playback_by_name(%s)", name);
    return env_int("FAKE_PJW_BY_NAME_RC", 0);
}

EXPORT int32_t pjw_use_shared_capture(void) { note("shared_capture"); return 3; }
EXPORT void pjw_shutdown(void) { note("shutdown"); }
