/*
 * Lets the user mark the start and end of a span to export, by button or by dragging on the seek
 * bar. _exportMarks holds the marks in seconds, and each change made here ends in showExportMarks,
 * which brings the bar, the buttons and the Export action into line with it.
 */
#include "MainViewController.h"

#include "ui_MainViewController.h"

#include <QShortcut>

#include <cmath>

void MainViewController::connectExportMarks()
{
    connect(ui->markInButton, &QAbstractButton::clicked, this, &MainViewController::onMarkIn);
    connect(ui->markOutButton, &QAbstractButton::clicked, this, &MainViewController::onMarkOut);
    connect(ui->clearMarksButton, &QAbstractButton::clicked, this, &MainViewController::onClearMarks);
    connect(ui->seekSlider, &SeekBar::markDragged, this, [this](SeekBar::Mark mark, int value) {
        // The inverse of the conversion in showExportMarks, so both must use the same step factor.
        const double seconds = double(value) / kSeekSliderSteps;
        if (mark == SeekBar::Mark::in)
            _exportMarks.moveIn(seconds);
        else
            _exportMarks.moveOut(seconds);
        showExportMarks();
    });
    // Escape clears the marks through their button: disabled without marks and hidden in full
    // screen, where Escape belongs to leaving it, the button lets the key go elsewhere.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), ui->clearMarksButton);
    // The key works wherever the focus is in the window, not just on the button.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &MainViewController::onClearMarks);
}

void MainViewController::onMarkIn()
{
    _exportMarks.setIn(playbackService().getplaybackManager()->getPosition());
    showExportMarks();
}

void MainViewController::onMarkOut()
{
    _exportMarks.setOut(playbackService().getplaybackManager()->getPosition());
    showExportMarks();
}

void MainViewController::onClearMarks()
{
    _exportMarks.clear();
    showExportMarks();
}

void MainViewController::startExportMarks()
{
    // The length is read once here, so the play length must be known by this time.
    _exportMarks.reset(playbackService().getplaybackManager()->playLength());
    showExportMarks();
}

void MainViewController::clearExportMarks()
{
    // A length of 0 stands for no recording, and showExportMarks then disables both mark buttons.
    _exportMarks.reset(0);
    showExportMarks();
}

void MainViewController::showExportMarks()
{
    // An unset mark stays unset instead of becoming 0, which is a valid mark at the very start.
    const auto value = [](std::optional<double> seconds) -> std::optional<int> {
        if (!seconds)
            return std::nullopt;
        return int(std::lround(*seconds * kSeekSliderSteps));
    };
    ui->seekSlider->setSpanMarks(value(_exportMarks.in()), value(_exportMarks.out()));
    const bool hasRecording = _exportMarks.length() > 0;
    ui->markInButton->setEnabled(hasRecording);
    ui->markOutButton->setEnabled(hasRecording);
    ui->clearMarksButton->setEnabled(!_exportMarks.isEmpty());
    updateExportAction();
}
