// The libmpv client API, loaded on first use. libmpv brings its decoders, filters and their own libraries with
// it (well over a hundred shared objects), so the process does not link it: these definitions of the API's
// functions open the library the first time any of them is called and forward to it. Callers include
// <mpv/client.h> (and <mpv/render.h>) and call the API as usual.
#include "kit/audio/mpv_library.h"

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/stream_cb.h>

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_set>

namespace kit {

// The entry point of one API function as resolved from one load of the library.
struct MpvEntry
{
    std::atomic<void *> address {nullptr};
    std::atomic<unsigned> generation {0};
};

namespace {

// The API major version of the headers names the library file, as it does for the linker.
constexpr const char *kMpvLibraryFile = "libmpv.so.2";
static_assert(MPV_CLIENT_API_VERSION >> 16 == 2, "the library file name follows the client API's major version");

// The library may be closed again once no handle of it is left (a device listing needs it only briefly), so
// every resolved entry point carries the load it came from: 0 is "not loaded", each load a new number.
struct MpvLibrary
{
    std::mutex mutex;
    void *handle = nullptr;
    std::string error;
    unsigned loads = 0;
    std::atomic<unsigned> generation {0};
    // The handles made through this file. A set, not a count: where the process's definitions of the API are
    // in the global scope (a build with shared libraries), libmpv's own calls to its exported functions may
    // land here too, with handles it made itself, and those must not move the figure.
    std::mutex handlesMutex;
    std::unordered_set<mpv_handle *> liveHandles;
};

MpvLibrary &mpvLibrary()
{
    static MpvLibrary library;
    return library;
}

// Called with the mutex held.
void openMpvLibrary(MpvLibrary &library)
{
    if (library.handle || !library.error.empty()) {
        return;
    }
    // Local: its symbols stay out of the global scope, where the process's own definitions of them are.
    library.handle = dlopen(kMpvLibraryFile, RTLD_NOW | RTLD_LOCAL);
    if (!library.handle) {
        const char *reason = dlerror();
        library.error = reason ? reason : kMpvLibraryFile;
        return;
    }
    // The sound library libmpv brings in keeps a lookup of its own for the life of the process and frees it
    // nowhere: unloaded with libmpv, it would be lost on every close. It stays loaded once it is in.
    if (void *sound = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) {
        dlclose(sound);
    }
    // The same for the TLS library (its certificate syntax trees) and the pixel library (its table of drawing
    // routines) that libmpv brings in: neither frees them when it is unloaded.
    for (const char *kept : {"libgnutls.so.30", "libpixman-1.so.0"}) {
        if (void *library = dlopen(kept, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) {
            dlclose(library);
        }
    }
    library.generation.store(++library.loads, std::memory_order_release);
}

void *mpvEntryPoint(const char *name, MpvEntry &entry)
{
    MpvLibrary &library = mpvLibrary();
    const unsigned current = library.generation.load(std::memory_order_acquire);
    if (current != 0 && entry.generation.load(std::memory_order_acquire) == current) {
        return entry.address.load(std::memory_order_relaxed);
    }
    const std::lock_guard lock(library.mutex);
    openMpvLibrary(library);
    if (!library.handle) {
        throw std::runtime_error("libmpv cannot be loaded: " + library.error);
    }
    void *address = dlsym(library.handle, name);
    if (!address) {
        throw std::runtime_error(std::string("libmpv has no ") + name);
    }
    entry.address.store(address, std::memory_order_relaxed);
    entry.generation.store(library.generation.load(std::memory_order_relaxed), std::memory_order_release);
    return address;
}

mpv_handle *countMpvHandle(mpv_handle *handle)
{
    if (handle) {
        MpvLibrary &library = mpvLibrary();
        const std::lock_guard lock(library.handlesMutex);
        library.liveHandles.insert(handle);
    }
    return handle;
}

void uncountMpvHandle(mpv_handle *handle)
{
    if (handle) {
        MpvLibrary &library = mpvLibrary();
        const std::lock_guard lock(library.handlesMutex);
        library.liveHandles.erase(handle);
    }
}

} // namespace

bool mpvLibraryLoaded()
{
    void *handle = dlopen(kMpvLibraryFile, RTLD_NOW | RTLD_NOLOAD | RTLD_LOCAL);
    if (handle) {
        dlclose(handle);
    }
    return handle != nullptr;
}

void loadMpvLibrary()
{
    static MpvEntry entry;
    mpvEntryPoint("mpv_client_api_version", entry);
}

bool unloadMpvLibraryIfUnused()
{
    MpvLibrary &library = mpvLibrary();
    const std::lock_guard lock(library.mutex);
    if (!library.handle) {
        return false;
    }
    {
        const std::lock_guard handlesLock(library.handlesMutex);
        if (!library.liveHandles.empty()) {
            return false;
        }
    }
    library.generation.store(0, std::memory_order_release);
    dlclose(library.handle);
    library.handle = nullptr;
    return true;
}

} // namespace kit

// Each function resolves its entry point on its first call after a load; the compiler checks every signature
// against the library's own declaration.
#define TERVANIS_MPV_ENTRY(name)                                                                                 \
    static kit::MpvEntry entry;                                                                                  \
    auto *const forward = reinterpret_cast<decltype(&::name)>(kit::mpvEntryPoint(#name, entry))
#define TERVANIS_MPV_FORWARD(name, ...)                                                                          \
    TERVANIS_MPV_ENTRY(name);                                                                                    \
    return forward(__VA_ARGS__)

extern "C" {

unsigned long mpv_client_api_version(void) { TERVANIS_MPV_FORWARD(mpv_client_api_version); }
const char *mpv_error_string(int error) { TERVANIS_MPV_FORWARD(mpv_error_string, error); }
void mpv_free(void *data) { TERVANIS_MPV_FORWARD(mpv_free, data); }
const char *mpv_client_name(mpv_handle *ctx) { TERVANIS_MPV_FORWARD(mpv_client_name, ctx); }
int64_t mpv_client_id(mpv_handle *ctx) { TERVANIS_MPV_FORWARD(mpv_client_id, ctx); }
mpv_handle *mpv_create(void)
{
    TERVANIS_MPV_ENTRY(mpv_create);
    return kit::countMpvHandle(forward());
}
int mpv_initialize(mpv_handle *ctx) { TERVANIS_MPV_FORWARD(mpv_initialize, ctx); }
void mpv_destroy(mpv_handle *ctx)
{
    TERVANIS_MPV_ENTRY(mpv_destroy);
    forward(ctx);
    kit::uncountMpvHandle(ctx);
}
void mpv_terminate_destroy(mpv_handle *ctx)
{
    TERVANIS_MPV_ENTRY(mpv_terminate_destroy);
    forward(ctx);
    kit::uncountMpvHandle(ctx);
}
mpv_handle *mpv_create_client(mpv_handle *ctx, const char *name)
{
    TERVANIS_MPV_ENTRY(mpv_create_client);
    return kit::countMpvHandle(forward(ctx, name));
}
mpv_handle *mpv_create_weak_client(mpv_handle *ctx, const char *name)
{
    TERVANIS_MPV_ENTRY(mpv_create_weak_client);
    return kit::countMpvHandle(forward(ctx, name));
}
int mpv_load_config_file(mpv_handle *ctx, const char *filename)
{
    TERVANIS_MPV_FORWARD(mpv_load_config_file, ctx, filename);
}
int64_t mpv_get_time_us(mpv_handle *ctx) { TERVANIS_MPV_FORWARD(mpv_get_time_us, ctx); }
void mpv_free_node_contents(mpv_node *node) { TERVANIS_MPV_FORWARD(mpv_free_node_contents, node); }
int mpv_set_option(mpv_handle *ctx, const char *name, mpv_format format, void *data)
{
    TERVANIS_MPV_FORWARD(mpv_set_option, ctx, name, format, data);
}
int mpv_set_option_string(mpv_handle *ctx, const char *name, const char *data)
{
    TERVANIS_MPV_FORWARD(mpv_set_option_string, ctx, name, data);
}
int mpv_command(mpv_handle *ctx, const char **args) { TERVANIS_MPV_FORWARD(mpv_command, ctx, args); }
int mpv_command_node(mpv_handle *ctx, mpv_node *args, mpv_node *result)
{
    TERVANIS_MPV_FORWARD(mpv_command_node, ctx, args, result);
}
int mpv_command_ret(mpv_handle *ctx, const char **args, mpv_node *result)
{
    TERVANIS_MPV_FORWARD(mpv_command_ret, ctx, args, result);
}
int mpv_command_string(mpv_handle *ctx, const char *args) { TERVANIS_MPV_FORWARD(mpv_command_string, ctx, args); }
int mpv_command_async(mpv_handle *ctx, uint64_t reply_userdata, const char **args)
{
    TERVANIS_MPV_FORWARD(mpv_command_async, ctx, reply_userdata, args);
}
int mpv_command_node_async(mpv_handle *ctx, uint64_t reply_userdata, mpv_node *args)
{
    TERVANIS_MPV_FORWARD(mpv_command_node_async, ctx, reply_userdata, args);
}
void mpv_abort_async_command(mpv_handle *ctx, uint64_t reply_userdata)
{
    TERVANIS_MPV_FORWARD(mpv_abort_async_command, ctx, reply_userdata);
}
int mpv_set_property(mpv_handle *ctx, const char *name, mpv_format format, void *data)
{
    TERVANIS_MPV_FORWARD(mpv_set_property, ctx, name, format, data);
}
int mpv_set_property_string(mpv_handle *ctx, const char *name, const char *data)
{
    TERVANIS_MPV_FORWARD(mpv_set_property_string, ctx, name, data);
}
int mpv_set_property_async(mpv_handle *ctx, uint64_t reply_userdata, const char *name, mpv_format format, void *data)
{
    TERVANIS_MPV_FORWARD(mpv_set_property_async, ctx, reply_userdata, name, format, data);
}
int mpv_get_property(mpv_handle *ctx, const char *name, mpv_format format, void *data)
{
    TERVANIS_MPV_FORWARD(mpv_get_property, ctx, name, format, data);
}
char *mpv_get_property_string(mpv_handle *ctx, const char *name)
{
    TERVANIS_MPV_FORWARD(mpv_get_property_string, ctx, name);
}
char *mpv_get_property_osd_string(mpv_handle *ctx, const char *name)
{
    TERVANIS_MPV_FORWARD(mpv_get_property_osd_string, ctx, name);
}
int mpv_get_property_async(mpv_handle *ctx, uint64_t reply_userdata, const char *name, mpv_format format)
{
    TERVANIS_MPV_FORWARD(mpv_get_property_async, ctx, reply_userdata, name, format);
}
int mpv_observe_property(mpv_handle *mpv, uint64_t reply_userdata, const char *name, mpv_format format)
{
    TERVANIS_MPV_FORWARD(mpv_observe_property, mpv, reply_userdata, name, format);
}
int mpv_unobserve_property(mpv_handle *mpv, uint64_t registered_reply_userdata)
{
    TERVANIS_MPV_FORWARD(mpv_unobserve_property, mpv, registered_reply_userdata);
}
const char *mpv_event_name(mpv_event_id event) { TERVANIS_MPV_FORWARD(mpv_event_name, event); }
int mpv_event_to_node(mpv_node *dst, mpv_event *src) { TERVANIS_MPV_FORWARD(mpv_event_to_node, dst, src); }
int mpv_request_event(mpv_handle *ctx, mpv_event_id event, int enable)
{
    TERVANIS_MPV_FORWARD(mpv_request_event, ctx, event, enable);
}
int mpv_request_log_messages(mpv_handle *ctx, const char *min_level)
{
    TERVANIS_MPV_FORWARD(mpv_request_log_messages, ctx, min_level);
}
mpv_event *mpv_wait_event(mpv_handle *ctx, double timeout) { TERVANIS_MPV_FORWARD(mpv_wait_event, ctx, timeout); }
void mpv_wakeup(mpv_handle *ctx) { TERVANIS_MPV_FORWARD(mpv_wakeup, ctx); }
void mpv_set_wakeup_callback(mpv_handle *ctx, void (*cb)(void *d), void *d)
{
    TERVANIS_MPV_FORWARD(mpv_set_wakeup_callback, ctx, cb, d);
}
void mpv_wait_async_requests(mpv_handle *ctx) { TERVANIS_MPV_FORWARD(mpv_wait_async_requests, ctx); }
int mpv_hook_add(mpv_handle *ctx, uint64_t reply_userdata, const char *name, int priority)
{
    TERVANIS_MPV_FORWARD(mpv_hook_add, ctx, reply_userdata, name, priority);
}
int mpv_hook_continue(mpv_handle *ctx, uint64_t id) { TERVANIS_MPV_FORWARD(mpv_hook_continue, ctx, id); }

int mpv_render_context_create(mpv_render_context **res, mpv_handle *mpv, mpv_render_param *params)
{
    TERVANIS_MPV_FORWARD(mpv_render_context_create, res, mpv, params);
}
int mpv_render_context_set_parameter(mpv_render_context *ctx, mpv_render_param param)
{
    TERVANIS_MPV_FORWARD(mpv_render_context_set_parameter, ctx, param);
}
int mpv_render_context_get_info(mpv_render_context *ctx, mpv_render_param param)
{
    TERVANIS_MPV_FORWARD(mpv_render_context_get_info, ctx, param);
}
void mpv_render_context_set_update_callback(mpv_render_context *ctx, mpv_render_update_fn callback,
                                            void *callback_ctx)
{
    TERVANIS_MPV_FORWARD(mpv_render_context_set_update_callback, ctx, callback, callback_ctx);
}
uint64_t mpv_render_context_update(mpv_render_context *ctx) { TERVANIS_MPV_FORWARD(mpv_render_context_update, ctx); }
int mpv_render_context_render(mpv_render_context *ctx, mpv_render_param *params)
{
    TERVANIS_MPV_FORWARD(mpv_render_context_render, ctx, params);
}
void mpv_render_context_report_swap(mpv_render_context *ctx) { TERVANIS_MPV_FORWARD(mpv_render_context_report_swap, ctx); }
void mpv_render_context_free(mpv_render_context *ctx) { TERVANIS_MPV_FORWARD(mpv_render_context_free, ctx); }

int mpv_stream_cb_add_ro(mpv_handle *ctx, const char *protocol, void *user_data, mpv_stream_cb_open_ro_fn open_fn)
{
    TERVANIS_MPV_FORWARD(mpv_stream_cb_add_ro, ctx, protocol, user_data, open_fn);
}

} // extern "C"
