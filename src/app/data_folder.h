#pragma once
// What start-up settles before the database is opened: where the data lives, that this run
// alone works on it, and that it can be written.

#include "app/instance.h"

#include <QString>

namespace qjb {

struct StartCheck {
    enum Outcome {
        Go,       // the folder is ours and ready
        HandOver, // another run holds it: hand it the arguments and leave
        Refuse,   // cannot work here; message says where and why
    };
    Outcome outcome = Refuse;
    QString message;
    // Go with a database that cannot be written: open it for reading only; message says why.
    bool readOnly = false;
};

// For an installed program the folder is made (mode 700) and the first run copies the
// template into it (mode 600). Nothing is written in the folder unless the lock is taken.
StartCheck prepareDataFolder(const QString &dataDir, bool installed, const QString &templ, DataFolderLock &lock);

} // namespace qjb
