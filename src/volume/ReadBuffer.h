#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

// Memory that large reads from the disk land in (pread straight into it) and that recovered
// bytes are written from. It starts on a page: the kernel copies between the page cache and
// user memory at full speed only when the user side is aligned, and malloc hands out large
// blocks 16 bytes past a page, where a warm read of several MiB took half as long again.
// Its bytes start undefined; a reader fills what it hands on.
class ReadBuffer {
  public:
    static constexpr size_t ALIGNMENT = 4096;

    ReadBuffer() = default;
    explicit ReadBuffer(size_t size)
        : bytes_(static_cast<uint8_t*>(::operator new (size, std::align_val_t{ALIGNMENT}))) {}

    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }

  private:
    struct Free {
        void operator()(uint8_t* bytes) const {
            ::operator delete (bytes, std::align_val_t{ALIGNMENT});
        }
    };
    std::unique_ptr<uint8_t, Free> bytes_;
};
