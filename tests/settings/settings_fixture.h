#pragma once
// A fresh records database opened through the wrapper, and every XDG folder inside a
// temporary folder, so that neither the user's registry file nor the desktop's browser is seen.

#include "platform/ui.h"
#include "recording_ui.h"
#include "engine/dao_database.h"
#include "store/template_db.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

inline const QString kTestPassword = QStringLiteral("q]舟7桦岭雁R花草树木");

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char *v : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
            saved.push_back({v, qgetenv(v), qEnvironmentVariableIsSet(v)});
            qputenv(v, dir.filePath(QString::fromLatin1(v).toLower()).toUtf8());
        }
        path = dir.filePath(QStringLiteral("通讯数据.TX5"));
        QString why;
        ASSERT_TRUE(store::createTemplate(path, kTestPassword, &why)) << why.toStdString();
        ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);
        ui.clear();
    }
    void TearDown() override
    {
        DAO数据库::关闭数据库();
        for (const auto &s : saved)
            s.set ? qputenv(s.name, s.value) : qunsetenv(s.name);
    }

    void writeFile(const QString &rel, const QByteArray &bytes)
    {
        const QString p = dir.filePath(rel);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // A default browser for the desktop: its entry and the association of web addresses.
    void setBrowser(const QByteArray &exec)
    {
        writeFile(QStringLiteral("xdg_data_home/applications/test-browser.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Test\n" + exec + "\n");
        writeFile(QStringLiteral("xdg_config_home/mimeapps.list"),
                  "[Default Applications]\nx-scheme-handler/http=test-browser.desktop\n");
    }

    QVariant scalar(const QString &sql, const QVariantList &params = {})
    {
        dao::Recordset rs = DAO数据库::db().OpenRecordset(sql, params);
        if (rs.RecordCount() == 0)
            return {};
        return rs.Fields(rs.FieldName(0)).Value();
    }

    struct Saved {
        const char *name;
        QByteArray value;
        bool set;
    };
    std::vector<Saved> saved;
    QTemporaryDir dir;
    QString path;
    qjb::test::RecordingUi ui;
};

// Files this process writes may not grow past the limit while it lives: a disk that fills up.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit r = old_;
        r.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};
