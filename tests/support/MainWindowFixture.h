#pragma once

// Helpers for the tests that drive the main window.

#include "ExportViewController.h"
#include "MainViewController.h"
#include "PlaybackManager.h"
#include "RecordingsTableModel.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace mainwindow {

// Sound goes nowhere and preferences go to dir, never to the user's.
inline void isolate(const QTemporaryDir &dir)
{
    qputenv("ALSOFT_DRIVERS", "null");
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
}

// Mesa's software GL driver is unloaded when the application's display closes, and what it still
// holds then shows up as a leak from an unknown module that no suppression can name. Checking
// for leaks at the end of the tests, while the driver is loaded, still catches ours.
inline void checkLeaksWhileTheGlDriverIsLoaded()
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
}

// The generated card's recordings folder; empty when the card is missing.
inline QString sampleRecordings()
{
    const QString card = qEnvironmentVariable("TANDEM_SAMPLE_CARD");
    const QString folder = card + QStringLiteral("/Record");
    return !card.isEmpty() && QDir(folder).exists() ? folder : QString();
}

template <typename T = QWidget>
T *outlet(const MainViewController &window, const char *name)
{
    auto *child = window.findChild<T *>(QString::fromLatin1(name));
    if (!child)
        qFatal("no outlet %s", name);
    return child;
}

// Opens Export… on what the window offers, exports it into folder with the dialog's other
// choices as they stand, waits for the end and closes the dialog. The MP4 files in folder; none
// when the dialog did not open or the export did not end within a minute.
inline QStringList exportIntoFolder(MainViewController &window, const QString &folder)
{
    auto *action = window.findChild<QAction *>(QStringLiteral("exportAction"));
    if (!action || !action->isEnabled())
        return {};
    action->trigger();
    auto *dialog = window.findChild<ExportViewController *>();
    if (!dialog)
        return {};
    dialog->findChild<QLineEdit *>(QStringLiteral("folderEdit"))->setText(folder);
    QSignalSpy ended(dialog, &ExportViewController::exportsEnded);
    dialog->exportButton()->click();
    const bool done = ended.wait(60000);
    dialog->close();
    return done ? QDir(folder).entryList({QStringLiteral("*.mp4")}, QDir::Files) : QStringList();
}

// Every control a user acts on or reads, shown, lies whole inside the window and is not squeezed
// below the size its content needs. Empty when all are reachable; else one line per fault.
inline QStringList unreachableControls(const MainViewController &window)
{
    QStringList faults;
    const QRect area = window.rect();
    for (QWidget *child : window.findChildren<QWidget *>()) {
        const bool control = qobject_cast<QAbstractButton *>(child) || qobject_cast<QAbstractSlider *>(child)
            || qobject_cast<QTableView *>(child) || qobject_cast<QLabel *>(child);
        if (!control || !child->isVisibleTo(&window) || child->objectName().isEmpty()
            || child->objectName().startsWith(QLatin1String("qt_")))
            continue;
        const QRect place(child->mapTo(&window, QPoint(0, 0)), child->size());
        if (!area.contains(place))
            faults << QStringLiteral("%1 outside at %2,%3 %4x%5")
                          .arg(child->objectName())
                          .arg(place.x())
                          .arg(place.y())
                          .arg(place.width())
                          .arg(place.height());
        else if (qobject_cast<QAbstractButton *>(child)
                 && (child->width() < child->minimumSizeHint().width() || child->height() < 8))
            faults << QStringLiteral("%1 squeezed to %2x%3").arg(child->objectName()).arg(child->width()).arg(child->height());
    }
    return faults;
}

inline QString text(const MainViewController &window, const char *name)
{
    return outlet<QLabel>(window, name)->text();
}

inline QTableView *table(const MainViewController &window)
{
    return outlet<QTableView>(window, "tableView");
}

inline int selectedRow(const MainViewController &window)
{
    const QModelIndexList rows = table(window)->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

inline void selectRow(const MainViewController &window, int row)
{
    table(window)->selectRow(row);
}

inline QString fileNameOfRow(MainViewController &window, int row)
{
    return window.mediaList().mediaList().at(row).url().fileName();
}

// Plays the damaged recording of the row, which asks whether to repair it; gives the question's
// Repair button, or none when no question came or something plays while it stands.
inline QAbstractButton *repairOffered(MainViewController &window, int row)
{
    selectRow(window, row);
    window.changeAndPlayWithSender(table(window));
    QMessageBox *question = nullptr;
    const bool asked = QTest::qWaitFor(
        [&] { return (question = window.findChild<QMessageBox *>(QStringLiteral("RepairQuestion"))) != nullptr; }, 10000);
    if (!asked || window.playbackService().getplaybackManager()->playStatus() != 0)
        return nullptr;
    for (QAbstractButton *button : question->buttons()) {
        if (question->buttonRole(button) == QMessageBox::AcceptRole)
            return button;
    }
    return nullptr;
}

// The whole of the status line's message: what it shows may be shortened to fit.
inline QString statusMessage(MainViewController &window)
{
    return outlet<QLabel>(window, "statusLabel")->toolTip();
}

}
