#pragma once

#include <cstdint>
#include <string>

// A size for people, in powers of 1024 as df -h and ls -h count: "512 B", "1.5 KiB",
// "16 MiB", "7.4 GiB". One decimal below 10 units, none above; never rounded up to a unit
// that the size does not reach ("1023 B", not "1.0 KiB").
std::string HumanSize(uint64_t bytes);
