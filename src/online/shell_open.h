#pragma once
// Addresses and programs the windows hand to the system; tests put recorders in their place.

#include <QString>

#include <functional>

namespace content {
class ValueOpener;
}

namespace qjb::online {

class ProcessStarter;

// Opens an address with the system's default handler.
std::function<void(const QString &)> &urlOpener();
// Starts outside programs such as the system-information tool.
ProcessStarter *&windowProcessStarter();
// The desktop and the processes as the QQ chat reaches them.
content::ValueOpener *&qqValueOpener();

} // namespace qjb::online
