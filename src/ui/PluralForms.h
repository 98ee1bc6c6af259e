#pragma once

class QCoreApplication;

// Puts the English forms of the counted texts in place: the sources say "%n deleted file(s)"
// and the program's own English translation turns that into "1 deleted file" or "2 deleted
// files", as a translation into another language would give its own forms. False when the
// translation is missing from the program, when every count would read "file(s)".
bool InstallPluralForms(QCoreApplication& application);
