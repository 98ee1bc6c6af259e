#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// SHA-256 of a stream of bytes (OpenSSL's), for the report: it names the bytes a recovered
// file holds, whatever later happens to the file.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Add(const uint8_t* data, size_t size);
    // The digest of everything added, as 64 lowercase hex digits. Ends the hashing.
    std::string Hex();

  private:
    struct Context;
    std::unique_ptr<Context> context_;
};
