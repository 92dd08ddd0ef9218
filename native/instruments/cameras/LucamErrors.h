// The messages of the Lumenera library's error codes.
#pragma once

#include <cstdint>
#include <string>

namespace OstrelNative {

// The text for an error code; codes the library does not define give a
// general camera error.
std::string lucamErrorText(uint32_t code);

} // namespace OstrelNative
