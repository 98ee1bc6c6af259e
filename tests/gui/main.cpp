#include <gtest/gtest.h>

#include <QApplication>

// The widgets need a QApplication for the whole run. ctest runs the tests offscreen; the test
// discovery at build time does not set the platform, so a missing one defaults to offscreen.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
