/*
 * Each accessor returns a reference to a function-local static, so a test can assign its own
 * opener or starter and every later caller uses it.
 */
#include "online/shell_open.h"

#include "content/system_opener.h"
#include "online/update_logic.h"

#include <QDesktopServices>
#include <QUrl>

namespace qjb::online {

std::function<void(const QString &)> &urlOpener()
{
    static std::function<void(const QString &)> opener = [](const QString &address) {
        QDesktopServices::openUrl(QUrl(address));
    };
    return opener;
}

ProcessStarter *&windowProcessStarter()
{
    static SystemProcessStarter system;
    // The pointer starts at the static system starter; a replacement must outlive every call that
    // uses it.
    static ProcessStarter *starter = &system;
    return starter;
}

content::ValueOpener *&qqValueOpener()
{
    static content::SystemOpener system;
    static content::ValueOpener *opener = &system;
    return opener;
}

} // namespace qjb::online
