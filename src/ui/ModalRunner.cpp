/*
 * Supplies the runner that blocks in the dialog's exec() and returns its result.
 */
#include "ui/ModalRunner.h"

#include <QDialog>

ModalRunner ExecRunner() {
    return [](QDialog& dialog) { return dialog.exec(); };
}
