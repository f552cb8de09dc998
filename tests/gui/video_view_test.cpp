#include "GlDriver.h"
#include "VideoOpenGLView.h"

#include <QtTest>

#include <cstdio>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A packed RGB24 picture in a record of its own, as a decoder would hand it over.
struct Picture {
    std::vector<uint8_t> pixels;
    _DEC_INFO info;

    Picture(int width, int height)
        : pixels(size_t(width) * height * 3)
    {
        info.nWidth = width;
        info.nHeight = height;
        info.pBuf = pixels.data();
        info.nBufSize = int32_t(pixels.size());
        info.data[0] = pixels.data();
        info.linesize[0] = width * 3;
        info.bSet = 1;
    }

    void set(int x, int y, QRgb colour)
    {
        uint8_t *p = &pixels[(size_t(y) * info.nWidth + x) * 3];
        p[0] = uint8_t(qRed(colour));
        p[1] = uint8_t(qGreen(colour));
        p[2] = uint8_t(qBlue(colour));
    }
};

const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kWhite = qRgb(255, 255, 255);

// Top-left red, top-right green, bottom-left blue, bottom-right white (rows top first).
std::unique_ptr<Picture> quadrants(int width = 320, int height = 180)
{
    auto picture = std::make_unique<Picture>(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            picture->set(x, y, bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed));
        }
    }
    return picture;
}

std::unique_ptr<Picture> filled(QRgb colour, int width = 64, int height = 36)
{
    auto picture = std::make_unique<Picture>(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture->set(x, y, colour);
    return picture;
}

bool near(QRgb a, QRgb b, int tolerance = 6)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

QByteArray describe(QRgb colour)
{
    return QByteArray::number(qRed(colour)) + "," + QByteArray::number(qGreen(colour)) + ","
        + QByteArray::number(qBlue(colour));
}

// The four quadrant centres of the view, top-left, top-right, bottom-left, bottom-right.
std::vector<QRgb> quadrantColours(const QImage &image)
{
    const int w = image.width();
    const int h = image.height();
    return {image.pixel(w / 4, h / 4), image.pixel(3 * w / 4, h / 4), image.pixel(w / 4, 3 * h / 4),
            image.pixel(3 * w / 4, 3 * h / 4)};
}

const QRgb kGrey = qRgb(23, 23, 23);

}  // namespace

Q_DECLARE_METATYPE(std::vector<QRgb>)

class VideoViewTest : public QObject {
    Q_OBJECT

private:
    // Mouse events in the order Qt delivers a double click: press, release, press, double click,
    // release; the release after the double click carries the click count 2.
    static void doubleClick(QWidget *widget)
    {
        const QPointF centre = widget->rect().center();
        const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
            QMouseEvent event(type, centre, widget->mapToGlobal(centre.toPoint()), Qt::LeftButton, buttons,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &event);
        };
        send(QEvent::MouseButtonPress, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
        send(QEvent::MouseButtonPress, Qt::LeftButton);
        send(QEvent::MouseButtonDblClick, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
    }

    std::unique_ptr<VideoOpenGLView> makeView(int width = 608, int height = 342)
    {
        auto view = std::make_unique<VideoOpenGLView>();
        view->resize(width, height);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            return nullptr;
        return view;
    }

    // Hands the picture over and waits for the render timer to draw it.
    bool show(VideoOpenGLView &view, Picture &picture)
    {
        picture.info.bSet = 1;
        view.drawVideo(&picture.info);
        return QTest::qWaitFor([&] { return view.pendingCount() == 0; }, 2000);
    }

private slots:
    void logoCentredOnGreyWhileDisplayIsOff()
    {
        // Taller than the logo's 16:9, so it fills the width and leaves grey bands above and below.
        auto view = makeView(608, 500);
        QVERIFY(view);
        view->loadLogo(true);
        QVERIFY(view->hasLogo());
        const QImage image = view->grabFramebuffer();
        QCOMPARE(image.size(), QSize(608, 500));

        // Logo half-height (608/500)/(640/360) = 0.684 of the view: rows 79 to 421.
        for (int row : {5, 60, 440, 495})
            QVERIFY2(near(image.pixel(304, row), kGrey, 1), describe(image.pixel(304, row)).constData());
        // The logo's own background, 28 grey, just inside the band, and its orange ring.
        QVERIFY2(near(image.pixel(19, 98), qRgb(28, 28, 28), 1), describe(image.pixel(19, 98)).constData());
        QVERIFY2(near(image.pixel(589, 402), qRgb(28, 28, 28), 1), describe(image.pixel(589, 402)).constData());
        QVERIFY2(near(image.pixel(214, 217), qRgb(232, 87, 47), 12), describe(image.pixel(214, 217)).constData());
    }

    void withoutLogoOnlyGrey()
    {
        auto view = makeView(200, 100);
        QVERIFY(view);
        const QImage image = view->grabFramebuffer();
        for (QRgb colour : quadrantColours(image))
            QVERIFY(near(colour, kGrey, 1));
    }

    void knownPictureAppearsAndIsGivenBack()
    {
        auto view = makeView();
        QVERIFY(view);
        view->loadLogo(true);
        view->enableDisplay();
        auto picture = quadrants();
        QVERIFY(show(*view, *picture));
        QCOMPARE(picture->info.bSet.load(), 0);

        const std::vector<QRgb> seen = quadrantColours(view->grabFramebuffer());
        const std::vector<QRgb> expected = {kRed, kGreen, kBlue, kWhite};
        for (size_t i = 0; i < 4; ++i)
            QVERIFY2(near(seen[i], expected[i]), describe(seen[i]).constData());
        QCOMPARE(view->quadCorners(), (std::vector<double>{-1, -1, 1, 1}));

        // Off again: the logo, which has the view's shape, comes back where the picture was.
        view->disableDisplay();
        QVERIFY(!view->isDisplayOn());
        const QImage idle = view->grabFramebuffer();
        QVERIFY2(near(idle.pixel(2, 2), qRgb(28, 28, 28), 1), describe(idle.pixel(2, 2)).constData());
        QVERIFY2(near(idle.pixel(214, 138), qRgb(232, 87, 47), 12), describe(idle.pixel(214, 138)).constData());
    }

    void flipsToggleEachBit_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<std::vector<QRgb>>("expected");
        QTest::newRow("none") << 0 << std::vector<QRgb>{kRed, kGreen, kBlue, kWhite};
        QTest::newRow("left-right") << 1 << std::vector<QRgb>{kGreen, kRed, kWhite, kBlue};
        QTest::newRow("upside down") << 2 << std::vector<QRgb>{kBlue, kWhite, kRed, kGreen};
        QTest::newRow("both") << 3 << std::vector<QRgb>{kWhite, kBlue, kGreen, kRed};
    }

    void flipsToggleEachBit()
    {
        QFETCH(int, bits);
        QFETCH(std::vector<QRgb>, expected);
        auto view = makeView();
        QVERIFY(view);
        view->enableDisplay();
        auto picture = quadrants();
        for (int bit : {1, 2}) {
            if (bits & bit)
                view->setFlip(bit);
        }
        QCOMPARE(view->flip(), int64_t(bits));
        QVERIFY(show(*view, *picture));
        std::vector<QRgb> seen = quadrantColours(view->grabFramebuffer());
        for (size_t i = 0; i < 4; ++i)
            QVERIFY2(near(seen[i], expected[i]), describe(seen[i]).constData());

        // The same bits once more undo the flip.
        for (int bit : {1, 2}) {
            if (bits & bit)
                view->setFlip(bit);
        }
        QCOMPARE(view->flip(), int64_t(0));
        QVERIFY(show(*view, *picture));
        seen = quadrantColours(view->grabFramebuffer());
        const std::vector<QRgb> upright = {kRed, kGreen, kBlue, kWhite};
        for (size_t i = 0; i < 4; ++i)
            QVERIFY2(near(seen[i], upright[i]), describe(seen[i]).constData());
    }

    void doubleClickZoomsToFourWithTheInset()
    {
        auto view = makeView(608, 342);
        QVERIFY(view);
        view->enableDisplay();
        // Red grows from 0 at the left edge to 255 at the right edge.
        auto picture = std::make_unique<Picture>(1920, 1080);
        for (int y = 0; y < 1080; ++y)
            for (int x = 0; x < 1920; ++x)
                picture->set(x, y, qRgb(x * 255 / 1919, 0, 0));
        QVERIFY(show(*view, *picture));

        QTest::mouseClick(view.get(), Qt::LeftButton);
        QCOMPARE(view->zoomInfo().zoom, int64_t(1));
        doubleClick(view.get());
        QCOMPARE(view->zoomInfo().zoom, int64_t(4));
        QVERIFY(show(*view, *picture));
        // k = 2.5 and the picture has the view's shape, so the middle 40% fills the view.
        QCOMPARE(view->quadCorners(), (std::vector<double>{-2.5, -2.5, 2.5, 2.5}));
        const QImage zoomed = view->grabFramebuffer();
        QVERIFY2(std::abs(qRed(zoomed.pixel(1, 20)) - 77) <= 4, describe(zoomed.pixel(1, 20)).constData());
        QVERIFY2(std::abs(qRed(zoomed.pixel(606, 20)) - 178) <= 4, describe(zoomed.pixel(606, 20)).constData());
        // The whole picture again, small, from -0.2 to 0.2: columns 243 to 364.
        QVERIFY2(qRed(zoomed.pixel(245, 171)) < 16, describe(zoomed.pixel(245, 171)).constData());
        QVERIFY2(qRed(zoomed.pixel(362, 171)) > 239, describe(zoomed.pixel(362, 171)).constData());

        doubleClick(view.get());
        QCOMPARE(view->zoomInfo().zoom, int64_t(1));
        QVERIFY(show(*view, *picture));
        QCOMPARE(view->quadCorners(), (std::vector<double>{-1, -1, 1, 1}));
        QVERIFY(qRed(view->grabFramebuffer().pixel(245, 171)) > 90);
    }

    void zoomQuads_data()
    {
        QTest::addColumn<int>("zoom");
        QTest::addColumn<double>("imageRatio");
        QTest::addColumn<double>("viewRatio");
        QTest::addColumn<double>("half");
        QTest::newRow("zoom 1 fills the view") << 1 << 4.0 / 3.0 << 16.0 / 9.0 << 1.0;
        QTest::newRow("16:9 in 16:9 at 4") << 4 << 16.0 / 9.0 << 16.0 / 9.0 << 2.5;
        QTest::newRow("4:3 in 16:9 at 4") << 4 << 4.0 / 3.0 << 16.0 / 9.0 << 1.875;
        QTest::newRow("16:9 in 4:3 at 2") << 2 << 16.0 / 9.0 << 4.0 / 3.0 << 0.9375;
    }

    void zoomQuads()
    {
        QFETCH(int, zoom);
        QFETCH(double, imageRatio);
        QFETCH(double, viewRatio);
        QFETCH(double, half);
        _ZOOM_INFO info;
        info.zoom = zoom;
        info.image_ratio = imageRatio;
        info.view_ratio = viewRatio;
        info.bDoubleClick = 1;
        double left = 0, top = 0, right = 1, bottom = 1;
        VideoOpenGLView::calcZoomInfo(info, left, top, right, bottom);
        QCOMPARE(left, -half);
        QCOMPARE(top, -half);
        QCOMPARE(right, half);
        QCOMPARE(bottom, half);
        QCOMPARE(int(info.bDoubleClick), zoom == 1 ? 1 : 0);
    }

    void otherZoomLeavesTheQuad()
    {
        _ZOOM_INFO info;
        info.zoom = 7;
        double left = 0, top = 0, right = 1, bottom = 1;
        VideoOpenGLView::calcZoomInfo(info, left, top, right, bottom);
        QCOMPARE((std::vector<double>{left, top, right, bottom}), (std::vector<double>{0, 0, 1, 1}));
    }

    // Pictures come faster than the view paints: only the newest waits, the ones it replaces go
    // back to their decoder at once.
    void onlyTheNewestPictureWaitsAndTheRestGoBackAtOnce()
    {
        auto view = makeView();
        QVERIFY(view);
        view->enableDisplay();
        auto red = filled(kRed);
        auto green = filled(kGreen);
        auto blue = filled(kBlue, 32, 18);
        for (Picture *picture : {red.get(), green.get(), blue.get()}) {
            picture->info.bSet = 1;
            view->drawVideo(&picture->info);
        }
        QCOMPARE(view->pendingCount(), 1);
        QCOMPARE(red->info.bSet.load(), 0);
        QCOMPARE(green->info.bSet.load(), 0);
        QCOMPARE(blue->info.bSet.load(), 1);
        QVERIFY(QTest::qWaitFor([&] { return view->pendingCount() == 0; }, 2000));
        QCOMPARE(blue->info.bSet.load(), 0);
        for (QRgb colour : quadrantColours(view->grabFramebuffer()))
            QVERIFY2(near(colour, kBlue), describe(colour).constData());
    }

    // A view that does not paint (hidden behind full screen, minimised) keeps at most one picture,
    // the newest, and shows it when it is shown again.
    void aHiddenViewHoldsOnlyTheNewestPicture()
    {
        auto view = makeView();
        QVERIFY(view);
        view->enableDisplay();
        view->hide();
        std::vector<std::unique_ptr<Picture>> pictures;
        for (QRgb colour : {kRed, kGreen, kWhite, kBlue})
            pictures.push_back(filled(colour));
        for (auto &picture : pictures) {
            picture->info.bSet = 1;
            view->drawVideo(&picture->info);
            QTest::qWait(30);
        }
        for (size_t i = 0; i + 1 < pictures.size(); ++i)
            QCOMPARE(pictures[i]->info.bSet.load(), 0);
        QCOMPARE(pictures.back()->info.bSet.load(), 1);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QVERIFY(QTest::qWaitFor([&] { return view->pendingCount() == 0; }, 2000));
        QCOMPARE(pictures.back()->info.bSet.load(), 0);
        for (QRgb colour : quadrantColours(view->grabFramebuffer()))
            QVERIFY2(near(colour, kBlue), describe(colour).constData());
    }

    void picturesWhileDisplayIsOffAreIgnored()
    {
        auto view = makeView();
        QVERIFY(view);
        auto picture = quadrants();
        picture->info.bSet = 1;
        view->drawVideo(&picture->info);
        QCOMPARE(view->pendingCount(), 0);
        QTest::qWait(50);
        QCOMPARE(picture->info.bSet.load(), 1);
    }

    void enablingDropsPicturesStillWaiting()
    {
        auto view = makeView();
        QVERIFY(view);
        view->enableDisplay();
        auto picture = quadrants();
        picture->info.bSet = 1;
        view->drawVideo(&picture->info);
        view->disableDisplay();
        view->enableDisplay();
        QCOMPARE(view->pendingCount(), 0);
        QTest::qWait(50);
        // Dropped, not drawn: its owner may already be gone, so it is not touched.
        QCOMPARE(picture->info.bSet.load(), 1);
    }

    void disablingFromAnotherThreadShowsTheLogo()
    {
        auto view = makeView();
        QVERIFY(view);
        view->enableDisplay();
        auto picture = quadrants();
        QVERIFY(show(*view, *picture));
        std::thread([&] { view->disableDisplay(); }).join();
        QVERIFY(!view->isDisplayOn());
        QTRY_VERIFY(near(view->grabFramebuffer().pixel(2, 2), kGrey, 1));
    }

    void openGlVersionLinesOncePerView()
    {
        QTemporaryFile capture;
        QVERIFY(capture.open());
        std::fflush(stdout);
        const int saved = dup(STDOUT_FILENO);
        dup2(capture.handle(), STDOUT_FILENO);
        {
            auto first = makeView(100, 60);
            auto second = makeView(100, 60);
            QVERIFY(first && second);
            first->resize(120, 80);
            first->grabFramebuffer();
            second->grabFramebuffer();
        }
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);

        capture.seek(0);
        const QString text = QString::fromUtf8(capture.readAll());
        QCOMPARE(text.count(QStringLiteral("Version : ")), 2);
        QCOMPARE(text.count(QStringLiteral("Renderer : ")), 2);
        QCOMPARE(text.count(QStringLiteral("Vendor : ")), 2);
        QCOMPARE(text.count(QStringLiteral("GLSL Version  : ")), 2);
    }
};

QTEST_MAIN(VideoViewTest)
#include "video_view_test.moc"
