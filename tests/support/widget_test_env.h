#pragma once
// Widget tests: one QApplication for the whole test binary, and a folder for screenshots that
// a person can look at after the run.

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QString>

#include <gtest/gtest.h>

namespace qjb::test {

class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "widget_tests";
        static char *argv[] = {name, nullptr};
        if (!QApplication::instance())
            app_ = new QApplication(argc, argv);
    }
    void TearDown() override
    {
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication *app_ = nullptr;
};

inline const ::testing::Environment *const kQtAppEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

// build/screenshots, beside the folder of the test binaries.
inline QString screenshotDir()
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    QDir().mkpath(dir);
    return dir;
}

} // namespace qjb::test
