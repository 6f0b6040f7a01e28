// The tool's usage: --help and --version answer on standard output, a wrong call gets the same
// text on standard error, and the manual page lists every command and option that --help does,
// readable in the POSIX locale.
#include "man_page.h"
#include "tool_run.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

QSet<QString> matches(const QString &text, const QString &pattern)
{
    QSet<QString> found;
    for (const QRegularExpressionMatch &m : QRegularExpression(pattern).globalMatch(text))
        found.insert(m.captured(1));
    return found;
}

} // namespace

TEST(ToolUsage, HelpAndVersionAnswerOnStandardOutputAndAWrongCallOnStandardError)
{
    struct Case {
        QStringList args;
        int code;
        const char *out, *err;
    };
    const Case cases[] = {
        {{QStringLiteral("--help")}, 0, "qjbtool make-template FILE", ""},
        {{QStringLiteral("-h")}, 0, "qjbtool lock FILE ID", ""},
        {{QStringLiteral("--version")}, 0, "qjbtool 5.0.387", ""},
        {{QStringLiteral("-v")}, 0, "qjbtool 5.0.387", ""},
        {{}, 64, "", "qjbtool make-template FILE"},
        {{QStringLiteral("frobnicate")}, 64, "", "qjbtool import IN FILE"},
        {{QStringLiteral("check")}, 64, "", "qjbtool check FILE"},
    };
    const QByteArray help = runTool({QStringLiteral("--help")}, QString()).out;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const ToolRun r = runTool(c.args, QString());
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out.isEmpty(), !*c.out);
        EXPECT_EQ(r.err.isEmpty(), !*c.err) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(c.out)) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
        // A wrong call shows the whole usage, the very text --help prints.
        if (c.code == 64)
            EXPECT_EQ(r.err, help);
    }
}

TEST(ToolUsage, TheManualPageListsEveryCommandAndOptionOfHelpInEveryLocale)
{
    const QString help = QString::fromUtf8(runTool({QStringLiteral("--help")}, QString()).out);
    const QSet<QString> commands = matches(help, QStringLiteral("(?m)^\\s*(?:usage: )?qjbtool ([a-z][a-z0-9-]*)"));
    const QSet<QString> options = matches(help, QStringLiteral("(--[a-z][a-z-]*)"));
    // Every command the tool runs; --help must not leave one out.
    for (const char *c : {"check", "export", "search", "backup", "restore", "import", "lock", "unlock", "sync", "import-tx4",
                          "start", "make-template"})
        EXPECT_TRUE(commands.contains(QString::fromLatin1(c))) << c;
    EXPECT_TRUE(options.contains(QStringLiteral("--help")) && options.contains(QStringLiteral("--version")));

    for (const QString locale : {QStringLiteral("C"), QStringLiteral("C.UTF-8")}) {
        SCOPED_TRACE(locale.toStdString());
        const ManPage man = renderManPage(QStringLiteral(QJB_MAN_DIR "/qjbtool.1"), locale);
        ASSERT_EQ(man.code, 0) << man.warnings.toStdString();
        EXPECT_TRUE(man.warnings.isEmpty()) << man.warnings.toStdString();
        for (const QString &c : commands)
            EXPECT_TRUE(man.text.contains(QStringLiteral("qjbtool ") + c + u' ')) << c.toStdString();
        for (const QString &o : options)
            EXPECT_TRUE(man.text.contains(o)) << o.toStdString();
    }
}
