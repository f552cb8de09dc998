#pragma once

#include <clocale>
#include <locale.h>

// FFmpeg reads the numbers in filter graphs and options with the C library's strtod, which
// follows the locale: under a language that writes a decimal comma, "black@0.55" stops at the
// dot and the whole graph is refused. While one of these lives, the thread that made it reads
// and writes numbers the C way; other threads and the rest of the locale are left alone.
class CNumbers
{
public:
    CNumbers()
        : _c(newlocale(LC_NUMERIC_MASK, "C", duplocale(uselocale(locale_t(0)))))
        , _before(_c ? uselocale(_c) : locale_t(0))
    {
    }
    ~CNumbers()
    {
        if (!_c)
            return;
        uselocale(_before);
        freelocale(_c);
    }
    CNumbers(const CNumbers &) = delete;
    CNumbers &operator=(const CNumbers &) = delete;

private:
    locale_t _c;
    locale_t _before;
};
