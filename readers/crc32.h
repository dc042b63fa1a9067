#pragma once

#include <cstdint>
#include <string_view>

namespace orvalen {

// The CRC-32 of zlib and PKZIP (reflected polynomial 0xEDB88320).
std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc = 0);

}  // namespace orvalen
