#include <QApplication>

#include <gtest/gtest.h>

// Runs the platform tests inside a Qt application (offscreen unless told otherwise), so that
// timers, queued notifications and windows work as in the program.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
