#include "AppDelegate.h"
#include "MainViewController.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

// tandem [PATH...]: every PATH, a folder or a recording, is added to the list as if chosen in
// the open panel.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    AppDelegate delegate(app);

    MainViewController window;
    window.show();

    QList<QUrl> locations;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (const QString &path : arguments)
        locations.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    window.addLocations(locations);

    return app.exec();
}
