#pragma once
// Logic tests: one QCoreApplication for the whole binary, so that the network code has an
// event loop to run in.

#include "qt_print.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace qjb::test {

class CoreAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "online_logic_tests";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            app_ = new QCoreApplication(argc, argv);
    }
    void TearDown() override
    {
        delete app_;
        app_ = nullptr;
    }

private:
    QCoreApplication *app_ = nullptr;
};

inline const ::testing::Environment *const kCoreAppEnvironment =
    ::testing::AddGlobalTestEnvironment(new CoreAppEnvironment);

} // namespace qjb::test
