/*
 * Picks once per process the family used for the 宋体 and 黑体 interface fonts, and builds fonts of a
 * given point size from it. Each family is the first installed match among its preferred names and
 * then a shared list of CJK fallbacks, compared without regard to case.
 */
#include "controls/fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace qjb {

namespace {

QString firstInstalled(const QStringList &wanted)
{
    const QStringList families = QFontDatabase::families();
    for (const QString &w : wanted) {
        for (const QString &f : families) {
            // Returns the database's spelling, not the wanted one, so the family name matches
            // exactly.
            if (f.compare(w, Qt::CaseInsensitive) == 0)
                return f;
        }
    }
    // Any family that can write Chinese, then whatever the system has.
    const QStringList cjk = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    if (!cjk.isEmpty())
        return cjk.first();
    return families.isEmpty() ? QString() : families.first();
}

const QStringList kFallbacks = {QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("文泉驿正黑"),
                                QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC"),
                                QStringLiteral("AR PL UMing CN")};

QFont make(const QString &family, double pointSize)
{
    QFont f(family);
    f.setPointSizeF(pointSize);
    return f;
}

} // namespace

QString songFamily()
{
    // The function-local static searches the font database only on the first call, so fonts
    // installed later are not seen.
    static const QString family =
        firstInstalled(QStringList{QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun")} +
                       kFallbacks);
    return family;
}

QString heiFamily()
{
    static const QString family =
        firstInstalled(QStringList{QStringLiteral("黑体"), QStringLiteral("SimHei")} + kFallbacks);
    return family;
}

QFont 宋体(double pointSize)
{
    return make(songFamily(), pointSize);
}

QFont 黑体(double pointSize)
{
    return make(heiFamily(), pointSize);
}

} // namespace qjb
