#pragma once

namespace pjw {

// Lets the SIP loop watch every descriptor the process may open; called before the loop starts.
void watchAllDescriptors();

} // namespace pjw
