#pragma once

#include <QString>

// MD5 of a text as 32 lower-case hex digits. Characters outside ASCII are fed as
// their code-page-936 bytes, so a text always gives the same digest.
QString PasswordDigest(const QString &text);
QString PasswordDigest(long long number);
