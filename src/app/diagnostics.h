#pragma once
// What the program writes on standard error. In normal use nothing: Qt's notes (a runtime folder
// it made up, a font it replaced) and the program's own diagnostics are for whoever looks into a
// problem, and show with QJB_DEBUG=1. Critical and fatal messages always show.

#include <QtGlobal>

namespace qjb {

// Whether a message of this type reaches standard error.
bool diagnosticShown(QtMsgType type, bool debug);
// QJB_DEBUG=1 in the environment.
bool debugRequested();
// Routes every Qt message (and qInfo() diagnostics of the program) through the rule above.
void installDiagnostics();

} // namespace qjb
