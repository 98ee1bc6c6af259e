/*
 * Steps the pending content checks until none remain, then drops them.
 */
#include "scan/ScanState.h"

#include <climits>

void FinishContentChecks(ScanState& s) {
    if (s.pendingContentChecks == nullptr) return;
    while (s.pendingContentChecks->Step(INT_MAX)) {
    }
    s.pendingContentChecks.reset();
}
