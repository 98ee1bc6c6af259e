#pragma once

#include <functional>

class QDialog;

// Runs a modal dialog and returns its result. The desktop program runs the dialog's own event
// loop; the tests put in a runner that fills the dialog's fields and presses its buttons, so
// that no test ever waits on a modal window.
using ModalRunner = std::function<int(QDialog&)>;

ModalRunner ExecRunner();
