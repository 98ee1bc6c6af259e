#pragma once

#include <ctime>

// The time source of the complete scan's estimate; tests inject one that they move by hand.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::time_t Now() = 0;
};

class SystemClock : public Clock {
  public:
    std::time_t Now() override { return std::time(nullptr); }
};
