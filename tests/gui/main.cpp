#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "ui/DesktopLook.h"
#include "ui/PluralForms.h"

// LeakSanitizer's scan at exit crashes on the thread-local blocks left once threads (the
// thumbnails' decoders) have come and gone, a fault of the sanitizer, not a leak: it leaves
// thread-local storage out of its roots, which can only report more, never hide a leak, and
// passes over glib's per-thread blocks, which only thread-local storage held.
extern "C" const char* __lsan_default_options() {
    return "use_tls=0";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libglib-2.0.so\n";
}

// The widgets need a QApplication for the whole run. ctest runs the tests offscreen; the test
// discovery at build time does not set the platform, so a missing one defaults to offscreen.
// What the windows remember goes to a configuration folder of the run's own, never the
// user's; the frame fixture empties it before each test.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configHome.path());
    QApplication application(argc, argv);
    InstallPluralForms(application);
    ApplyDesktopLook();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
