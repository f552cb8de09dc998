#pragma once

#include "MP4Atom.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

// The parsers log every box and field. The messages are still built, so their formatting is
// exercised, but printing them would slow each run down to a crawl.
inline void quietParsers()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

// A broken promise of the code under test: report it and stop, so libFuzzer keeps the input.
[[noreturn]] inline void fail(const char *what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void check(bool condition, const char *what)
{
    if (!condition)
        fail(what);
}

}  // namespace fuzz
