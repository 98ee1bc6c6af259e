#pragma once

#include <cstddef>
#include <cstdint>

#include "carve/CarvedFile.h"

// The bytes a cluster must begin with to be taken as the start of a file of a format the
// carving walks. Only the start of a cluster is looked at: a file written by a FAT or exFAT
// driver begins there. Asked of every free cluster, so it looks at a few bytes only; the
// structure walk decides.
inline constexpr size_t CARVE_HEADER_BYTES = 64;

CarveFormat CarveFormatAt(const uint8_t* bytes, size_t length);
