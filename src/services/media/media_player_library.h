#pragma once

struct mpv_handle;

namespace tervanis {

// Makes the process's media player ready: sets LC_NUMERIC to "C", which the library requires and which the
// application object resets when it is created, so call it after that. The library itself (and its decoders)
// is loaded and the handle created on first use, by mediaPlayerHandle(), with the same settings.
void initMediaPlayerLibrary();

// The process's media player handle, created on the first call after initMediaPlayerLibrary() (null before it).
// Throws std::runtime_error when the library cannot be loaded or initialised.
mpv_handle *mediaPlayerHandle();

// Destroys the handle if it was made (at the end of the run).
void shutdownMediaPlayerLibrary();

} // namespace tervanis
