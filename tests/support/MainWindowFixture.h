#pragma once

// Helpers for the tests that drive the main window.

#include "MainViewController.h"
#include "RecordingsTableModel.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace mainwindow {

// Sound goes nowhere and preferences go to dir, never to the user's.
inline void isolate(const QTemporaryDir &dir)
{
    qputenv("ALSOFT_DRIVERS", "null");
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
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

}
