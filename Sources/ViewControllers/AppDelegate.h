#pragma once

#include <QObject>
#include <QString>

class QApplication;

// The user's preferences are QSettings(kPreferencesName, kPreferencesName); the interface language
// is the first code of the list stored under kLanguagesKey.
inline constexpr char kPreferencesName[] = "Tandem";
inline constexpr char kLanguagesKey[] = "AppleLanguages";

// Sets the application up before its main window is made: names it, quits when the last window
// closes and loads the translation of the chosen interface language. In main():
//
//     QApplication app(argc, argv);
//     AppDelegate delegate(app);
//     MainViewController window; window.show();
//     return app.exec();
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    explicit AppDelegate(QApplication &app);

    // Loads ":/translations/<code>.qm" for the first stored language ("fr-CA" counts as "fr"),
    // or, with none stored, for the system's language, English when neither is translated,
    // with Qt's own translation of that language when the system has it, and makes the
    // language's locale the default one, so dates follow it. Replaces what an earlier call
    // installed. Returns the code loaded, or an empty text when the translation could not be loaded.
    static QString installTranslation(QApplication &app);

    // The interface language the stored preference (or else the system) asks for: "en", "fr" or "ko".
    static QString preferredLanguage();
};
