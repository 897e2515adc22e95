// SHA-256, for the fingerprints in run traces.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <string>

using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest sha256(const uint8_t* data, size_t size);
std::string to_hex(const Sha256Digest& digest);
