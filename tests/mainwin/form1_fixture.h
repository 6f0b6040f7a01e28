#pragma once
// A main window on a data folder of its own, started the way the program starts it.

#include "mainwin/form1.h"
#include "recording_ui.h"
#include "engine/dao_database.h"
#include "store/template_db.h"
#include "widget_test_env.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

inline const QString kFormPassword = QStringLiteral("q]舟7桦岭雁R花草树木");

class Form1Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        app = dir.path() + u'/';
        qputenv("QJB_APPDIR", dir.path().toUtf8());
        ASSERT_TRUE(store::createTemplate(app + QStringLiteral("原始数据.TX5"), kFormPassword));
    }
    void TearDown() override
    {
        if (form) {
            form->close();
            form.reset();
        }
        DAO数据库::关闭数据库();
        qunsetenv("QJB_APPDIR");
    }

    // Opens the data file as the program would, for preparing or checking it around a run.
    void withDatabase(const std::function<void()> &work)
    {
        const QString path = app + QStringLiteral("通讯数据.TX5");
        if (!QFile::exists(path)) {
            ASSERT_TRUE(QFile::copy(app + QStringLiteral("原始数据.TX5"), path));
        }
        ASSERT_EQ(DAO数据库::打开数据库(path, kFormPassword), 0);
        work();
        DAO数据库::关闭数据库();
    }

    qjb::Form1 &make()
    {
        form = std::make_unique<qjb::Form1>();
        form->结束程序 = [this] { endedAtOnce = true; };
        // The real check runs the updater beside the program; its own tests cover it.
        defaultUpdateCheck = bool(form->更新检查);
        form->更新检查 = [this](QWidget *window) {
            updateCheckWindows.push_back(window);
            return false;
        };
        return *form;
    }

    // Shows the window and waits for the start-up timer's work; false if it did not finish.
    bool start(int w = 0, int h = 0)
    {
        if (!form)
            make();
        if (w)
            form->resize(w, h);
        form->show();
        return QTest::qWaitFor([this] { return form->started() || form->ended(); }, 5000) && form->started();
    }

    QTemporaryDir dir;
    QString app;
    qjb::test::RecordingUi ui;
    std::unique_ptr<qjb::Form1> form;
    bool endedAtOnce = false;
    bool defaultUpdateCheck = false;
    std::vector<QWidget *> updateCheckWindows;
};
