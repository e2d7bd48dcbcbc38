#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

// Gives every test program its own empty home (settings, data and config folders) before Qt
// or GStreamer read the environment, so that no test sees the user's files or another test's.
namespace TestEnv {
void enterTemporaryHome();
// The temporary home of this test program.
QString home();
} // namespace TestEnv

#define TARN_TEST_MAIN(TestObject)                                                                           \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        TestEnv::enterTemporaryHome();                                                                       \
        QApplication app(argc, argv);                                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
