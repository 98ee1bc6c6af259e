#pragma once

#include <string>

inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;

// Where the command layer's message boxes go: a QMessageBox in the desktop program, stderr in
// the command line, a recorder in the tests. The core never shows anything itself.
class MessageSink {
  public:
    virtual ~MessageSink() = default;
    virtual void Show(const std::string& text, unsigned icon) = 0;
};
