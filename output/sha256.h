// SHA-256, for the report's Content-Security-Policy: the browser runs the
// page's one script only when its digest is the one the policy names.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kmv {

std::array<std::uint8_t, 32> sha256(std::string_view bytes);

// The digest in base64, as a policy's 'sha256-...' source has it.
std::string sha256Base64(std::string_view bytes);

}  // namespace kmv
