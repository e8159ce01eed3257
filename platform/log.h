#pragma once
// The one log of the program: failures met on background threads (a stick that can't be watched or
// read, a threat that can't be deleted), which nobody is waiting to be told about. Quiet by
// default; QT_LOGGING_RULES="pylondex.background=true" shows it on standard error.
#include <QLoggingCategory>

namespace pylondex {

Q_DECLARE_LOGGING_CATEGORY(lcBackground)

}  // namespace pylondex
