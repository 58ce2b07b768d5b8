#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Rich-text documents and the windows need a widget application; tests run on the offscreen
// platform, with the user's data folder (settings, grammar, recognizer data) in a temporary
// folder of their own.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
