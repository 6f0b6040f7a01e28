#pragma once
// Addresses and programs the windows hand to the system; tests put recorders in their place.

#include <QString>

#include <functional>

namespace qjb::online {

class ProcessStarter;

// Opens an address with the system's default handler.
std::function<void(const QString &)> &urlOpener();
// Starts outside programs such as the system-information tool.
ProcessStarter *&windowProcessStarter();

} // namespace qjb::online
