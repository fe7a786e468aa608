/*
 * Owns the single libmpv handle, creating it on first request. Initialisation only sets the locale
 * and opens a gate. Before that, and after shutdown, callers get null.
 */
#include "media_player_library.h"

#include <mpv/client.h>

#include <clocale>
#include <stdexcept>
#include <string>

namespace tervanis {

namespace {

bool s_ready = false;
mpv_handle *s_handle = nullptr;

void check(int status, const char *what)
{
    // libmpv signals errors with negative codes, so zero and above pass.
    if (status < 0) {
        throw std::runtime_error(std::string("libmpv: ") + what + ": " + mpv_error_string(status));
    }
}

} // namespace

void initMediaPlayerLibrary()
{
    // libmpv refuses to start under a locale whose decimal separator is not ".".
    std::setlocale(LC_NUMERIC, "C");
    s_ready = true;
}

mpv_handle *mediaPlayerHandle()
{
    if (s_handle || !s_ready) {
        return s_handle;
    }
    mpv_handle *handle = mpv_create();
    if (!handle) {
        throw std::runtime_error("libmpv: mpv_create failed");
    }
    try {
        // Audio only, and none of the user's own player configuration.
        check(mpv_set_option_string(handle, "config", "no"), "config");
        check(mpv_set_option_string(handle, "vo", "null"), "vo");
        check(mpv_set_option_string(handle, "video", "no"), "video");
        check(mpv_set_option_string(handle, "terminal", "no"), "terminal");
        check(mpv_initialize(handle), "initialize");
    } catch (...) {
        // The handle is still only local here, so rethrowing without destroying it would leak it.
        mpv_terminate_destroy(handle);
        throw;
    }
    // Stored only once fully initialised; after a failure it stays null and the next call starts
    // afresh.
    s_handle = handle;
    return s_handle;
}

void shutdownMediaPlayerLibrary()
{
    if (s_handle) {
        // Pointers returned earlier by mediaPlayerHandle() dangle from here on.
        mpv_terminate_destroy(s_handle);
        s_handle = nullptr;
    }
    // Keeps a late mediaPlayerHandle() call from creating a new player.
    s_ready = false;
}

} // namespace tervanis
