#pragma once
// The test variables (PYLONDEX_*) and PATH's stand-ins for system tools exist only in builds made for
// tests. The package's build is configured with PYLONDEX_TEST_SEAMS off: each variable's read is then
// compiled out, its name included, so nobody can point the installed program at other files by its
// environment.
#include <QString>
#include <QtGlobal>

#ifndef PYLONDEX_TEST_SEAMS
#error "PYLONDEX_TEST_SEAMS (0 or 1) comes from the build"
#endif

namespace pylondex::platform {

inline constexpr bool kTestSeams = PYLONDEX_TEST_SEAMS != 0;

}  // namespace pylondex::platform

// The value of the test variable `name` (a string literal); always empty in the package's build.
#if PYLONDEX_TEST_SEAMS
#define PYLONDEX_TEST_VARIABLE(name) ::qEnvironmentVariable(name)
#else
#define PYLONDEX_TEST_VARIABLE(name) ::QString()
#endif
