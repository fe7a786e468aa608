#pragma once

// libmpv is opened on the first call of any of its functions (see mpv_library.cpp), not at process start.
namespace kit {

// Whether libmpv is in the process now.
bool mpvLibraryLoaded();

// Opens libmpv now. Throws std::runtime_error with the loader's reason when it cannot be loaded.
void loadMpvLibrary();

// Closes libmpv when no player handle of it is left, giving back its mapped pages and their libraries; the
// next call of its API opens it again. False when it is not loaded or still in use.
bool unloadMpvLibraryIfUnused();

} // namespace kit
