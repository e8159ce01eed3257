#include "platform/log.h"

namespace pylondex {

// Only critical messages pass unless the rules switch the category on.
Q_LOGGING_CATEGORY(lcBackground, "pylondex.background", QtCriticalMsg)

}  // namespace pylondex
