#pragma once

struct mpv_handle;

namespace tervanis {

// Creates and initialises the process's media player handle once. It sets LC_NUMERIC to "C" first, which the
// library requires and which the application object resets when it is created, so call it after that.
// Throws std::runtime_error when the library cannot be initialised.
void initMediaPlayerLibrary();

// The handle made by initMediaPlayerLibrary(), or null before it.
mpv_handle *mediaPlayerHandle();

// Destroys the handle (at the end of the run).
void shutdownMediaPlayerLibrary();

} // namespace tervanis
