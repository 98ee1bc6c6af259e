#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// The bytes of a file being carved, from its first cluster on, as recovery would read them.
// The volume's side (which clusters follow, how they are read) lives with the scan; the
// structure walks see only offsets, so they never depend on a kind of file system.
class CarveBytes {
  public:
    virtual ~CarveBytes() = default;
    // Bytes [offset, offset + length); false past the clusters the file can take or where a
    // sector cannot be read.
    virtual bool Read(uint64_t offset, size_t length, uint8_t* out) = 0;
    // How many bytes from the start the file can take, at most `upTo`: where a file whose
    // structure names its size is cut short.
    virtual uint64_t Reachable(uint64_t upTo) = 0;
};

// A structure walk's view of the bytes: a window of them read in large requests, so that a
// walk asking for a few bytes at a time still reads the disk sequentially.
class CarveReader {
  public:
    explicit CarveReader(CarveBytes& bytes) : bytes_(bytes) {}

    // The bytes [offset, offset + length) while they lie in the window (length at most
    // WINDOW_BYTES), nullptr when they cannot be read.
    const uint8_t* At(uint64_t offset, size_t length);

    bool U8(uint64_t offset, uint8_t& value);
    bool Be16(uint64_t offset, uint16_t& value);
    bool Be32(uint64_t offset, uint32_t& value);
    bool Be64(uint64_t offset, uint64_t& value);
    bool Le16(uint64_t offset, uint16_t& value);
    bool Le32(uint64_t offset, uint32_t& value);
    bool Le64(uint64_t offset, uint64_t& value);

    // The first offset at or after `from` and before `limit` where `pattern` begins; false
    // when it is not found before the bytes run out or `limit` is reached.
    bool Find(uint64_t from, uint64_t limit, const uint8_t* pattern, size_t length,
              uint64_t& found);

    uint64_t Reachable(uint64_t upTo) { return bytes_.Reachable(upTo); }

    static constexpr size_t WINDOW_BYTES = 1024 * 1024;

  private:
    bool Fill(uint64_t offset, size_t length);

    CarveBytes& bytes_;
    // Left unfilled until read into: a walk is made for every start the search finds, and
    // clearing a window each time cost more than the walk.
    std::unique_ptr<uint8_t[]> window_;
    uint64_t windowStart_ = 0;
    size_t windowLength_ = 0;
    size_t nextWindow_ = 64 * 1024;  // the length of the next window read
};
