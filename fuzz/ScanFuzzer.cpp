// The drive command and the recovery engine on an arbitrary image: no input may crash, hang,
// leak or read outside a buffer. The input is bound as an image file (a memfd, through its
// /proc path) and scanned with the complete scan off and on; the first few files found are
// recovered into a private directory that is emptied after every input.

#include <cstddef>
#include <cstdint>

#include "FuzzHarness.h"

namespace {

constexpr size_t kBoundLettersScanned = 2;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    MakeFuzzOutputRoot("varnel-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScanAndRecoverImage(MemoryImage(data, size), kBoundLettersScanned);
    return 0;
}
