#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>
#include <string>

// French as the C library knows it, for the whole process while this lives: numbers are written
// and read with a decimal comma. The locale is compiled from the system's sources into a
// folder of its own, so the test needs no locale installed; active() is false where that cannot
// be done (no localedef, no French sources).
class DecimalCommaLocale
{
public:
    DecimalCommaLocale()
    {
        const char *before = std::setlocale(LC_ALL, nullptr);
        _before = before ? before : "C";
        if (const char *path = std::getenv("LOCPATH"))
            _locpath = path;
        if (!_folder.isValid())
            return;
        QProcess localedef;
        localedef.start(QStringLiteral("localedef"),
                        {QStringLiteral("-i"), QStringLiteral("fr_FR"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                         _folder.filePath(QStringLiteral("fr_FR.UTF-8"))});
        if (!localedef.waitForFinished(60000) || localedef.exitCode() != 0)
            return;
        setenv("LOCPATH", _folder.path().toLocal8Bit().constData(), 1);
        _active = std::setlocale(LC_ALL, "fr_FR.UTF-8") != nullptr && std::strtod("0,5", nullptr) == 0.5;
        // Loaded: the C library needs the folder no more (and leaks a copy of LOCPATH at every
        // newlocale of "C" while it is set).
        restoreLocpath();
    }
    ~DecimalCommaLocale() { std::setlocale(LC_ALL, _before.c_str()); }
    DecimalCommaLocale(const DecimalCommaLocale &) = delete;
    DecimalCommaLocale &operator=(const DecimalCommaLocale &) = delete;

    bool active() const { return _active; }

private:
    void restoreLocpath()
    {
        if (_locpath.empty())
            unsetenv("LOCPATH");
        else
            setenv("LOCPATH", _locpath.c_str(), 1);
    }

    QTemporaryDir _folder;
    std::string _before;
    std::string _locpath;
    bool _active = false;
};
