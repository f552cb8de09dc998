// The paths a new user takes first, under a real window manager, at the sizes users have and in
// each language: open a card with a damaged and a non-MP4 file in it, play, double-click the
// row that plays, step, full screen and back, zoom, export a composite with the overlay. The
// pictures' frame-number strips say whether a picture moves and whether it keeps its shape.

#include "AppDelegate.h"
#include "ExportViewController.h"
#include "FrameStrip.h"
#include "MainWindowFixture.h"
#include "MapViewController.h"
#include "ShownPicture.h"
#include "VideoOpenGLView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTranslator>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace mainwindow;

namespace {

enum class Size { small, fullHd, maximised };

// The strip's blocks, read from a view's own frame where the picture is: how long the strip is
// and how tall its first block is, in screen pixels. Their ratio is the strip's 19 blocks when
// the picture keeps its shape, whatever the view's size.
struct StripShape {
    int length = 0;
    int height = 0;
    double blocks() const { return height > 0 ? double(length) / height : 0; }
};

bool white(QRgb pixel)
{
    return qGray(pixel) > 190;
}

StripShape stripShape(const QImage &picture)
{
    StripShape shape;
    const double blockWidth = picture.width() / framestrip::kBlocksPerWidth;
    const double blockHeight = picture.height() / framestrip::kBlocksPerHeight;
    if (blockWidth < 8)
        return shape;
    // Along the middle row of the blocks, from the first white pixel to the last one before
    // the picture's own content begins.
    const int row = int(blockHeight);
    const int limit = std::min(picture.width(), int(blockWidth * (framestrip::kBlocks + 1)));
    int first = -1, last = -1;
    for (int x = 0; x < limit; ++x) {
        if (white(picture.pixel(x, row))) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    // Down the middle of the first block (white), the run of white pixels.
    const int column = int(blockWidth);
    int top = -1, bottom = -1;
    for (int y = 0; y < std::min(picture.height(), int(3 * blockHeight)); ++y) {
        if (white(picture.pixel(column, y))) {
            if (top < 0)
                top = y;
            bottom = y;
        } else if (top >= 0) {
            break;
        }
    }
    if (first >= 0 && top >= 0) {
        shape.length = last - first + 1;
        shape.height = bottom - top + 1;
    }
    return shape;
}

QString describe(const StripShape &shape)
{
    return QStringLiteral("strip %1 px long, block %2 px tall: %3 blocks").arg(shape.length).arg(shape.height).arg(shape.blocks());
}

// Mouse events in the order Qt delivers a double click.
void doubleClickAt(QWidget *widget, QPoint at)
{
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
}

}  // namespace

Q_DECLARE_METATYPE(Size)

class WindowJourneyTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void journey_data();
    void journey();

private:
    // The frame number the large view shows now, -1 when none reads.
    int frameShown();
    bool pictureMoves();
    int playStatus() const { return _window->playbackService().getplaybackManager()->playStatus(); }
    int rowOf(const QString &fileName) const;
    void checkThePictureKeepsItsShape(const char *where);
    void checkTheLayout(const char *where);

    QTemporaryDir _settings;
    QTemporaryDir _card;
    QTemporaryDir _exports;
    QProcess _windowManager;
    std::unique_ptr<MainViewController> _window;
};

void WindowJourneyTest::initTestCase()
{
    isolate(_settings);
    QCoreApplication::setOrganizationName(QString::fromLatin1(kPreferencesName));
    QCoreApplication::setApplicationName(QString::fromLatin1(kPreferencesName));
    // The map draws no tiles and asks no server.
    QSettings(kPreferencesName, kPreferencesName).setValue(kMapPluginKey, QStringLiteral("itemsoverlay"));
    const QString sample = sampleRecordings();
    if (sample.isEmpty())
        QSKIP("TANDEM_SAMPLE_CARD does not hold a card");

    // A real window manager decorates, places, maximises and makes full screen.
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    QVERIFY2(!openbox.isEmpty(), "openbox is not installed (tools/install-deps installs it)");
    _windowManager.start(openbox, {QStringLiteral("--sm-disable")});
    QVERIFY(_windowManager.waitForStarted());
    // It has taken the screen once a window it manages gets a frame. A window shown before
    // it was ready is shown again.
    QWidget probe;
    probe.resize(200, 100);
    bool framed = false;
    for (int attempt = 0; attempt < 10 && !framed; ++attempt) {
        probe.show();
        QTest::qWaitForWindowExposed(&probe, 10000);
        framed = QTest::qWaitFor([&] { return probe.frameGeometry().height() > probe.height(); }, 3000);
        if (!framed)
            probe.hide();
    }
    QVERIFY2(framed, "openbox does not manage the windows");
    probe.close();

    // The sample card, with a damaged copy of a recording and a text file named as one.
    const QDir from(sample);
    QDir card(_card.path());
    for (const QString &name : from.entryList(QDir::Files))
        QVERIFY(QFile::copy(from.filePath(name), card.filePath(name)));
    QFile whole(from.filePath(QStringLiteral("2018-03-01-09h-05m-50s_F_normal.mp4")));
    QVERIFY(whole.open(QIODevice::ReadOnly));
    QFile damaged(card.filePath(QStringLiteral("2018-03-01-11h-00m-00s_F_normal.mp4")));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write(whole.read(whole.size() / 3));
    damaged.close();
    QFile text(card.filePath(QStringLiteral("2018-03-01-11h-30m-00s_F_normal.mp4")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("Notes from the drive, not a recording.\n");
    text.close();
}

void WindowJourneyTest::cleanupTestCase()
{
    _window.reset();
    checkLeaksWhileTheGlDriverIsLoaded();
    _windowManager.terminate();
    _windowManager.waitForFinished(5000);
}

void WindowJourneyTest::cleanup()
{
    _window.reset();
    qDeleteAll(qApp->findChildren<QTranslator *>());
}

void WindowJourneyTest::journey_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<Size>("size");
    QTest::addColumn<bool>("fullJourney");
    // Each language goes the whole way at 1280x720; the other sizes check what depends on size.
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("ko")}) {
        QTest::addRow("%s at 1280x720", qPrintable(language)) << language << Size::small << true;
        QTest::addRow("%s at 1920x1080", qPrintable(language)) << language << Size::fullHd << false;
        QTest::addRow("%s maximised", qPrintable(language)) << language << Size::maximised << false;
    }
}

int WindowJourneyTest::frameShown()
{
    return frameStripNumber(shownPicture(*_window->currentMainVideoView()));
}

bool WindowJourneyTest::pictureMoves()
{
    int first = -1;
    if (!QTest::qWaitFor([&] { return (first = frameShown()) >= 0; }, 20000))
        return false;
    return QTest::qWaitFor([&] { return frameShown() > first; }, 20000);
}

int WindowJourneyTest::rowOf(const QString &fileName) const
{
    const auto &list = _window->mediaList().mediaList();
    for (int row = 0; row < list.size(); ++row) {
        if (list.at(row).url().fileName() == fileName)
            return row;
    }
    return -1;
}

void WindowJourneyTest::checkThePictureKeepsItsShape(const char *where)
{
    VideoOpenGLView *view = _window->currentMainVideoView();
    StripShape shape;
    QVERIFY2(QTest::qWaitFor([&] { return (shape = stripShape(shownPicture(*view))).height > 0; }, 10000), where);
    // 19 blocks, give or take a pixel at each end of a block.
    const double slack = 2.0 / shape.height * 19;
    QVERIFY2(std::abs(shape.blocks() - framestrip::kBlocks) <= 0.05 * framestrip::kBlocks + slack,
             qPrintable(QStringLiteral("%1: %2 in a %3x%4 view").arg(QString::fromLatin1(where), describe(shape)).arg(view->width()).arg(view->height())));
}

void WindowJourneyTest::checkTheLayout(const char *where)
{
    const QRect screen = _window->screen()->availableGeometry();
    QVERIFY2(screen.contains(_window->frameGeometry()), where);
    const QStringList faults = unreachableControls(*_window);
    QVERIFY2(faults.isEmpty(), qPrintable(QString::fromLatin1(where) + QStringLiteral(": ") + faults.join(QStringLiteral("; "))));
}

void WindowJourneyTest::journey()
{
    QFETCH(QString, language);
    QFETCH(Size, size);
    QFETCH(bool, fullJourney);
    QSettings(kPreferencesName, kPreferencesName).setValue(kLanguagesKey, QStringList {language});
    QCOMPARE(AppDelegate::installTranslation(*qApp), language);

    _window = std::make_unique<MainViewController>();
    if (size == Size::maximised) {
        _window->showMaximized();
    } else {
        // The whole window, frame and all, fills the size: 1280x720 is a small laptop's screen.
        const QSize frame = size == Size::small ? QSize(1280, 720) : QSize(1920, 1080);
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        QTRY_VERIFY(_window->frameGeometry().height() > _window->height());
        const QSize decoration = _window->frameGeometry().size() - _window->size();
        _window->resize(frame - decoration);
        _window->move(0, 0);
        QTRY_COMPARE(_window->size(), frame - decoration);
    }
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    _window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    if (size == Size::maximised)
        QTRY_VERIFY(_window->isMaximized());
    QTRY_VERIFY(_window->screen()->availableGeometry().contains(_window->frameGeometry()));
    checkTheLayout("shown");

    // The card: every recording listed, the damaged one and the text file among them.
    _window->addLocations({QUrl::fromLocalFile(_card.path())});
    QTRY_VERIFY(_window->tableModel()->rowCount() >= 10);
    QVERIFY(rowOf(QStringLiteral("2018-03-01-11h-00m-00s_F_normal.mp4")) >= 0);

    // Play the first recording by a double click on its row, as users do.
    QTableView *list = table(*_window);
    const int first = rowOf(QStringLiteral("2018-03-01-09h-05m-30s_F_normal.mp4"));
    QVERIFY(first >= 0);
    list->scrollTo(list->model()->index(first, 1));
    const QRect cell = list->visualRect(list->model()->index(first, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTRY_COMPARE_WITH_TIMEOUT(playStatus(), 1, 30000);
    QVERIFY2(pictureMoves(), "the picture does not move after the row was double-clicked");
    checkThePictureKeepsItsShape("playing");
    checkTheLayout("playing");

    if (fullJourney) {
        // The map window opens whole on the screen, and closing it gives the keys back.
        outlet<QAbstractButton>(*_window, "mapButton")->click();
        QTRY_VERIFY(_window->mapViewController() && _window->mapViewController()->isVisible());
        MapViewController *map = _window->mapViewController();
        QVERIFY(QTest::qWaitForWindowExposed(map));
        QTRY_VERIFY(map->frameGeometry().height() > map->height());
        QVERIFY2(_window->screen()->availableGeometry().contains(map->frameGeometry()), "the map window is partly off the screen");
        map->close();
        _window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    }

    // A double click on the row that plays: it goes on playing (or starts again), never a
    // frozen "playing".
    QTest::qWait(1500);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::qWait(500);
    QTRY_COMPARE_WITH_TIMEOUT(playStatus(), 1, 10000);
    QVERIFY2(pictureMoves(), "the picture froze after a double click on the row that plays");

    if (fullJourney) {
        // Paused, a step shows the next picture and a step back the one before.
        outlet<QAbstractButton>(*_window, "playButton")->click();
        QTRY_COMPARE(playStatus(), 2);
        int paused = -1;
        QTRY_VERIFY((paused = frameShown()) >= 0);
        QTest::qWait(300);
        paused = frameShown();
        QTest::keyClick(_window.get(), Qt::Key_Period);
        QTRY_COMPARE_WITH_TIMEOUT(frameShown(), paused + 1, 10000);
        QTest::keyClick(_window.get(), Qt::Key_Comma);
        QTRY_COMPARE_WITH_TIMEOUT(frameShown(), paused, 10000);
        outlet<QAbstractButton>(*_window, "playButton")->click();
        QTRY_COMPARE(playStatus(), 1);
    }

    // Full screen and back: the picture fills the screen in its shape and moves on; the window
    // comes back as it was.
    if (fullJourney || size == Size::maximised) {
        const QRect before = _window->frameGeometry();
        QTest::keyClick(_window.get(), Qt::Key_F);
        QTRY_VERIFY(_window->isFullScreen());
        QTRY_COMPARE(_window->currentMainVideoView()->size(), _window->screen()->size());
        QVERIFY2(pictureMoves(), "the picture does not move in full screen");
        checkThePictureKeepsItsShape("full screen");
        QTest::keyClick(_window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!_window->isFullScreen());
        QTRY_COMPARE(_window->frameGeometry(), before);
        QVERIFY2(pictureMoves(), "the picture does not move after full screen");
        checkTheLayout("back from full screen");
    }

    // Zoom: a double click on the picture magnifies it about that point, a second shows it whole.
    VideoOpenGLView *view = _window->currentMainVideoView();
    const QRect whole = shownPictureRect(*view, view->size());
    const double wide = view->quadCorners()[2] - view->quadCorners()[0];
    doubleClickAt(view, whole.topLeft() + QPoint(whole.width() / 4, whole.height() / 4));
    QCOMPARE(view->zoomInfo().zoom, 4.0);
    QTRY_VERIFY(std::abs(view->quadCorners()[2] - view->quadCorners()[0] - 4 * wide) < 0.01);
    if (size == Size::maximised) {
        // The overview in the bottom-right corner is the whole picture, still moving.
        const auto overview = [&] {
            const QImage frame = view->grabFramebuffer();
            const double width = frame.width() * 0.25;
            const double height = std::min(width * 9 / 16, frame.height() * 0.25);
            const QRect box(int(std::ceil(frame.width() - 8 - height * 16 / 9)), int(std::ceil(frame.height() - 8 - height)),
                            int(height * 16 / 9) - 1, int(height) - 1);
            return frameStripNumber(frame.copy(box));
        };
        int shown = -1;
        QVERIFY2(QTest::qWaitFor([&] { return (shown = overview()) >= 0; }, 10000), "no picture in the overview");
        QVERIFY2(QTest::qWaitFor([&] { return overview() > shown; }, 10000), "the overview does not move");
    }
    doubleClickAt(view, whole.center());
    QCOMPARE(view->zoomInfo().zoom, 1.0);
    checkThePictureKeepsItsShape("after the zoom");

    if (!fullJourney)
        return;

    // The recording that is not an MP4 plays too.
    const int avi = rowOf(QStringLiteral("2018-03-01-10h-15m-00s_F_normal.avi"));
    QVERIFY(avi >= 0);
    selectRow(*_window, avi);
    _window->changeAndPlayWithSender(list);
    QTRY_COMPARE_WITH_TIMEOUT(text(*_window, "filenameTextField"), QStringLiteral("2018-03-01-10h-15m-00s_F_normal.avi"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(playStatus(), 1, 30000);
    QVERIFY2(pictureMoves(), "the AVI recording's picture does not move");

    // A composite with the overlay of a second of the first recording, marked In and Out.
    selectRow(*_window, first);
    _window->changeAndPlayWithSender(list);
    QTRY_COMPARE_WITH_TIMEOUT(text(*_window, "filenameTextField"), QStringLiteral("2018-03-01-09h-05m-30s_F_normal.mp4"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(playStatus(), 1, 30000);
    QVERIFY(pictureMoves());
    QTest::keyClick(_window.get(), Qt::Key_I);
    QTest::qWait(1200);
    QTest::keyClick(_window.get(), Qt::Key_O);
    QTRY_VERIFY(_window->exportSpan().has_value());
    outlet<QAbstractButton>(*_window, "playButton")->click();
    QTRY_COMPARE(playStatus(), 2);
    auto *action = _window->findChild<QAction *>(QStringLiteral("exportAction"));
    QVERIFY(action && action->isEnabled());
    action->trigger();
    auto *dialog = _window->findChild<ExportViewController *>();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QVERIFY(dialog->screen()->availableGeometry().contains(dialog->frameGeometry()));
    dialog->findChild<QCheckBox *>(QStringLiteral("originalCheck"))->setChecked(false);
    dialog->findChild<QCheckBox *>(QStringLiteral("compositeCheck"))->setChecked(true);
    dialog->findChild<QCheckBox *>(QStringLiteral("overlayCheck"))->setChecked(true);
    const QString folder = QDir(_exports.path()).filePath(language);
    QVERIFY(QDir().mkpath(folder));
    dialog->findChild<QLineEdit *>(QStringLiteral("folderEdit"))->setText(folder);
    QSignalSpy ended(dialog, &ExportViewController::exportsEnded);
    dialog->exportButton()->click();
    QVERIFY(ended.wait(120000));
    const QStringList written = QDir(folder).entryList({QStringLiteral("*.mp4")}, QDir::Files);
    QVERIFY2(written.size() == 1, qPrintable(ended.first().first().toString()));
    QVERIFY(QFileInfo(QDir(folder).filePath(written.first())).size() > 1000);
    dialog->close();
}

QTEST_MAIN(WindowJourneyTest)
#include "window_journey_test.moc"
