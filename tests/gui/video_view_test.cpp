#include "GlDriver.h"
#include "PictureColour.h"
#include "VideoOpenGLView.h"

#include <QLoggingCategory>
#include <QScreen>
#include <QtTest>

#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

// A picture drawn in RGB and handed over as a decoder would: yuv420p (BT.601, limited range, as
// FFmpeg's scaler makes it) in a record of its own.
struct Picture {
    std::vector<uint8_t> pixels;
    _DEC_INFO info;
    AVFrame *frame = av_frame_alloc();

    Picture(int width, int height)
        : pixels(size_t(width) * height * 3)
    {
        info.nWidth = width;
        info.nHeight = height;
        info.nFormat = AV_PIX_FMT_YUV420P;
        info.nColorSpace = AVCOL_SPC_UNSPECIFIED;
        info.nColorRange = AVCOL_RANGE_MPEG;
        info.bSet = 1;
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = width;
        frame->height = height;
        av_frame_get_buffer(frame, 0);
        info.frame = frame;
        for (int i = 0; i < 3; ++i) {
            info.data[i] = frame->data[i];
            info.linesize[i] = frame->linesize[i];
        }
    }
    ~Picture() { av_frame_free(&frame); }

    // The RGB pixels into the planes.
    void ready()
    {
        SwsContext *scaler = sws_getContext(info.nWidth, info.nHeight, AV_PIX_FMT_RGB24, info.nWidth, info.nHeight,
                                            AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        const uint8_t *in[4] = {pixels.data(), nullptr, nullptr, nullptr};
        const int inLines[4] = {info.nWidth * 3, 0, 0, 0};
        sws_scale(scaler, in, inLines, 0, info.nHeight, frame->data, frame->linesize);
        sws_freeContext(scaler);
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
    picture->ready();
    return picture;
}

std::unique_ptr<Picture> filled(QRgb colour, int width = 64, int height = 36)
{
    auto picture = std::make_unique<Picture>(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture->set(x, y, colour);
    picture->ready();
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

// What the display shows where the widget is, read from the screen itself.
QImage onScreen(const QWidget &widget)
{
    const QPoint origin = widget.mapToGlobal(QPoint(0, 0));
    return widget.screen()->grabWindow(0, origin.x(), origin.y(), widget.width(), widget.height()).toImage();
}

bool quadrantsAre(const QImage &image, const std::vector<QRgb> &expected)
{
    const std::vector<QRgb> seen = quadrantColours(image);
    for (size_t i = 0; i < expected.size(); ++i) {
        if (!near(seen[i], expected[i]))
            return false;
    }
    return true;
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<QRgb>)

class VideoViewTest : public QObject {
    Q_OBJECT

private:
    // Mouse events in the order Qt delivers a double click: press, release, press, double click,
    // release; the release after the double click carries the click count 2.
    static void doubleClick(QWidget *widget, QPointF at = QPointF(-1, -1))
    {
        if (at.x() < 0)
            at = QPointF(widget->width() / 2.0, widget->height() / 2.0);
        const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, widget->mapToGlobal(at.toPoint()), Qt::LeftButton, buttons,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &event);
        };
        send(QEvent::MouseButtonPress, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
        send(QEvent::MouseButtonPress, Qt::LeftButton);
        send(QEvent::MouseButtonDblClick, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
    }

    // The left button pressed at from, moved to to in a few steps and released there.
    static void drag(QWidget *widget, QPointF from, QPointF to)
    {
        const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, widget->mapToGlobal(at.toPoint()), button, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int step = 1; step <= 4; ++step)
            send(QEvent::MouseMove, from + (to - from) * step / 4.0, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }

    static void wheel(QWidget *widget, QPointF at, int steps)
    {
        QWheelEvent event(at, widget->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(widget, &event);
    }

    // Red grows from 0 at the left edge to 255 at the right edge, green from the top down.
    static std::unique_ptr<Picture> ramps(int width = 1920, int height = 1080)
    {
        auto picture = std::make_unique<Picture>(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                picture->set(x, y, qRgb(x * 255 / (width - 1), y * 255 / (height - 1), 0));
        return picture;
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
        picture.ready();
        picture.info.bSet = 1;
        view.drawVideo(&picture.info);
        return QTest::qWaitFor([&] { return view.pendingCount() == 0; }, 2000);
    }

private slots:
    void initTestCase()
    {
        // Neutral unless a test says otherwise: a picture shows its own colours.
        pictureAdjust::brightness = 0;
        pictureAdjust::contrast = 0;
    }

    void cleanup()
    {
        pictureAdjust::brightness = 0;
        pictureAdjust::contrast = 0;
    }

    // The shader's colours, read back from the view showing the picture at its own size, against
    // FFmpeg's RGB conversion of the same picture with the same matrix, range and adjustment.
    void shaderColoursMatchFFmpeg_data()
    {
        QTest::addColumn<int>("colorSpace");
        QTest::addColumn<int>("colorRange");
        QTest::addColumn<int>("bright");
        QTest::addColumn<int>("contrast");
        QTest::newRow("BT.601 neutral") << int(AVCOL_SPC_UNSPECIFIED) << int(AVCOL_RANGE_MPEG) << 0 << 0;
        QTest::newRow("BT.601 the start 10/10") << int(AVCOL_SPC_UNSPECIFIED) << int(AVCOL_RANGE_MPEG) << 10 << 10;
        QTest::newRow("BT.601 dark, contrasty") << int(AVCOL_SPC_BT470BG) << int(AVCOL_RANGE_MPEG) << -40 << 50;
        QTest::newRow("BT.709 neutral") << int(AVCOL_SPC_BT709) << int(AVCOL_RANGE_MPEG) << 0 << 0;
        QTest::newRow("BT.709 bright, flat") << int(AVCOL_SPC_BT709) << int(AVCOL_RANGE_MPEG) << 30 << -50;
        QTest::newRow("BT.709 full range") << int(AVCOL_SPC_BT709) << int(AVCOL_RANGE_JPEG) << 10 << 10;
    }

    void shaderColoursMatchFFmpeg()
    {
        QFETCH(int, colorSpace);
        QFETCH(int, colorRange);
        QFETCH(int, bright);
        QFETCH(int, contrast);
        constexpr int w = 320, h = 180;
        Picture picture(w, h);
        // Y across, Cb down, Cr across: smooth, so the shader's bilinear chroma and the scaler's
        // nearest chroma agree.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                picture.frame->data[0][y * picture.frame->linesize[0] + x] = uint8_t(x * 255 / (w - 1));
        for (int y = 0; y < h / 2; ++y) {
            for (int x = 0; x < w / 2; ++x) {
                picture.frame->data[1][y * picture.frame->linesize[1] + x] = uint8_t(16 + y * 224 / (h / 2));
                picture.frame->data[2][y * picture.frame->linesize[2] + x] = uint8_t(240 - x * 224 / (w / 2));
            }
        }
        picture.info.nColorSpace = colorSpace;
        picture.info.nColorRange = colorRange;
        pictureAdjust::brightness = bright;
        pictureAdjust::contrast = contrast;
        const std::vector<uint8_t> reference = pictureToRgb24(picture.info, bright, contrast);
        QCOMPARE(int(reference.size()), w * h * 3);

        auto view = makeView(w, h);
        QVERIFY(view);
        view->enableDisplay();
        picture.info.bSet = 1;
        view->drawVideo(&picture.info);
        QVERIFY(QTest::qWaitFor([&] { return view->pendingCount() == 0; }, 2000));
        const QImage seen = view->grabFramebuffer();
        QCOMPARE(seen.size(), QSize(w, h));
        int worst = 0;
        QPoint at;
        for (int y = 2; y < h - 2; ++y) {
            for (int x = 2; x < w - 2; ++x) {
                const QRgb shown = seen.pixel(x, y);
                const uint8_t *want = &reference[size_t(y * w + x) * 3];
                const int apart = std::max({std::abs(qRed(shown) - want[0]), std::abs(qGreen(shown) - want[1]),
                                            std::abs(qBlue(shown) - want[2])});
                if (apart > worst) {
                    worst = apart;
                    at = QPoint(x, y);
                }
            }
        }
        // The scaler takes the nearest chroma sample, the shader interpolates; contrast magnifies it.
        QVERIFY2(worst <= 6, QByteArray("levels apart at ") + QByteArray::number(at.x()) + ","
                     + QByteArray::number(at.y()) + ": " + QByteArray::number(worst));
    }

    // Brightness and contrast as the user sets them change the picture the way the scaler's
    // colour details did; a change while paused (the same picture lent again) redraws it.
    void adjustmentChangesThePictureOnScreenWithoutANewOne()
    {
        auto view = makeView(64, 36);
        QVERIFY(view);
        view->enableDisplay();
        auto grey = filled(qRgb(128, 128, 128));
        grey->info.nSerial = 41;
        QVERIFY(show(*view, *grey));
        const int neutral = qRed(view->grabFramebuffer().pixel(32, 18));
        QVERIFY2(std::abs(neutral - 128) <= 3, QByteArray::number(neutral));

        pictureAdjust::brightness = 10;
        pictureAdjust::contrast = 10;
        grey->info.bSet = 1;
        view->drawVideo(&grey->info);
        QCOMPARE(view->pendingCount(), 1);
        QVERIFY(QTest::qWaitFor([&] { return view->pendingCount() == 0; }, 2000));
        const int start = qRed(view->grabFramebuffer().pixel(32, 18));
        const std::vector<uint8_t> today = pictureToRgb24(grey->info, 10, 10);
        QVERIFY2(std::abs(start - today[(18 * 64 + 32) * 3]) <= 3, QByteArray::number(start));
        QVERIFY(start > neutral + 15);

        pictureAdjust::brightness = -50;
        pictureAdjust::contrast = 0;
        QVERIFY(show(*view, *grey));
        QVERIFY(qRed(view->grabFramebuffer().pixel(32, 18)) < neutral - 60);
    }

    // Paused, the same picture comes again every 50 ms: given back at once, not drawn again.
    void aPictureAlreadyShownIsNotUploadedAgain()
    {
        auto view = makeView();
        QVERIFY(view);
        view->enableDisplay();
        auto picture = quadrants();
        picture->info.nSerial = 7;
        QVERIFY(show(*view, *picture));
        for (int i = 0; i < 3; ++i) {
            picture->info.bSet = 1;
            view->drawVideo(&picture->info);
            QCOMPARE(view->pendingCount(), 0);
            QCOMPARE(picture->info.bSet.load(), 0);
        }
        // A new picture in the same record is drawn.
        picture->info.nSerial = 8;
        picture->info.bSet = 1;
        view->drawVideo(&picture->info);
        QCOMPARE(view->pendingCount(), 1);
        QVERIFY(QTest::qWaitFor([&] { return view->pendingCount() == 0; }, 2000));
    }

    // 1920x1080 in 360x203: one-pixel stripes average to an even grey instead of aliasing into
    // bands, as a box filter over each pixel's footprint gives.
    void downscaleAveragesThePixelsItCovers()
    {
        auto view = makeView(360, 203);
        QVERIFY(view);
        view->enableDisplay();
        Picture stripes(1920, 1080);
        for (int y = 0; y < 1080; ++y)
            for (int x = 0; x < 1920; ++x)
                stripes.set(x, y, (x % 2) ? kWhite : qRgb(0, 0, 0));
        QVERIFY(show(*view, stripes));
        const QImage seen = view->grabFramebuffer();
        int low = 255, high = 0;
        for (int x = 10; x < 350; ++x) {
            low = std::min(low, qGreen(seen.pixel(x, 100)));
            high = std::max(high, qGreen(seen.pixel(x, 100)));
        }
        QVERIFY2(low >= 100 && high <= 155, (QByteArray::number(low) + " to " + QByteArray::number(high)).constData());
    }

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

    // The view's own window puts the picture on the display, and draws it again from what it
    // holds when it grows or is flipped, without a new picture and without a read-back.
    void theDisplayShowsThePictureAgainAfterAResizeAndAFlip()
    {
        auto view = makeView(320, 180);
        QVERIFY(view);
        view->enableDisplay();
        auto picture = quadrants();
        QVERIFY(show(*view, *picture));
        QTRY_VERIFY(quadrantsAre(onScreen(*view), {kRed, kGreen, kBlue, kWhite}));

        view->resize(480, 360);
        QTRY_COMPARE(onScreen(*view).size(), QSize(480, 360));
        QTRY_VERIFY(quadrantsAre(onScreen(*view), {kRed, kGreen, kBlue, kWhite}));
        // The window system done with the resize, only the flip can draw again.
        QTest::qWait(300);
        view->setFlip(1);
        QTRY_VERIFY(quadrantsAre(onScreen(*view), {kGreen, kRed, kWhite, kBlue}));
        QCOMPARE(view->pendingCount(), 0);
        QVERIFY(quadrantsAre(view->grabFramebuffer(), {kGreen, kRed, kWhite, kBlue}));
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

    // The picture keeps its shape in a view of another shape: grey bands above and below a wide
    // picture, aside a narrow one.
    void pictureKeepsItsShape_data()
    {
        QTest::addColumn<QSize>("view");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("inside");
        QTest::newRow("16:9 in its own shape") << QSize(608, 342) << QSize(320, 180) << QRect(0, 0, 608, 342);
        QTest::newRow("4:3 in 16:9, bands aside") << QSize(608, 342) << QSize(320, 240) << QRect(76, 0, 456, 342);
        QTest::newRow("16:9 in a tall view, bands above and below") << QSize(608, 500) << QSize(320, 180)
                                                                      << QRect(0, 79, 608, 342);
        QTest::newRow("16:9 in a maximised wide view") << QSize(1200, 400) << QSize(320, 180)
                                                         << QRect(244, 0, 711, 400);
    }

    void pictureKeepsItsShape()
    {
        QFETCH(QSize, view);
        QFETCH(QSize, picture);
        QFETCH(QRect, inside);
        auto widget = makeView(view.width(), view.height());
        QVERIFY(widget);
        widget->enableDisplay();
        auto white = filled(kWhite, picture.width(), picture.height());
        QVERIFY(show(*widget, *white));
        const QImage image = widget->grabFramebuffer();
        QCOMPARE(image.size(), view);
        const QPoint middle = inside.center();
        // Two pixels in from each edge of the picture are white, two pixels out grey.
        for (const QPoint &at : {QPoint(inside.left() + 2, middle.y()), QPoint(inside.right() - 2, middle.y()),
                                 QPoint(middle.x(), inside.top() + 2), QPoint(middle.x(), inside.bottom() - 2)})
            QVERIFY2(near(image.pixel(at), kWhite, 8), (describe(image.pixel(at)) + " inside at " + QByteArray::number(at.x()) + "," + QByteArray::number(at.y())).constData());
        for (const QPoint &at : {QPoint(inside.left() - 2, middle.y()), QPoint(inside.right() + 2, middle.y()),
                                 QPoint(middle.x(), inside.top() - 2), QPoint(middle.x(), inside.bottom() + 2)}) {
            if (image.rect().contains(at))
                QVERIFY2(near(image.pixel(at), kGrey, 2), (describe(image.pixel(at)) + " outside at " + QByteArray::number(at.x()) + "," + QByteArray::number(at.y())).constData());
        }
    }

    // A double click zooms four times about the point clicked, whatever the flips: the part of
    // the picture under the pointer stays there, and a second double click shows it whole again.
    void doubleClickZoomsAtThePointClicked_data()
    {
        QTest::addColumn<int>("flip");
        QTest::addColumn<QPoint>("at");
        QTest::newRow("middle") << 0 << QPoint(304, 171);
        QTest::newRow("upper right") << 0 << QPoint(456, 85);
        QTest::newRow("lower left, mirrored") << 1 << QPoint(120, 280);
        QTest::newRow("upper left, upside down") << 2 << QPoint(100, 60);
        QTest::newRow("near the right edge, both flips") << 3 << QPoint(600, 171);
    }

    void doubleClickZoomsAtThePointClicked()
    {
        QFETCH(int, flip);
        QFETCH(QPoint, at);
        auto view = makeView(608, 342);
        QVERIFY(view);
        view->enableDisplay();
        for (int bit : {1, 2}) {
            if (flip & bit)
                view->setFlip(bit);
        }
        auto picture = ramps();
        QVERIFY(show(*view, *picture));
        const QRgb before = view->grabFramebuffer().pixel(at);

        QTest::mouseClick(view.get(), Qt::LeftButton);
        QCOMPARE(view->zoomInfo().zoom, 1.0);
        doubleClick(view.get(), at);
        QCOMPARE(view->zoomInfo().zoom, 4.0);
        QVERIFY(show(*view, *picture));
        const QImage zoomed = view->grabFramebuffer();
        // Near an edge the picture cannot move as far as the point asks: it stops at its border.
        const std::vector<double> quad = view->quadCorners();
        QVERIFY(quad[0] <= -1 && quad[2] >= 1 && quad[1] <= -1 && quad[3] >= 1);
        if (at.x() > 8 && at.x() < 600 - 8)
            QVERIFY2(near(zoomed.pixel(at), before, 6), (describe(zoomed.pixel(at)) + " against " + describe(before)).constData());
        // Magnified: a row across the view spans a quarter of the red ramp instead of all of it.
        const int y = at.y() < 171 ? 300 : 40;
        const int span = std::abs(qRed(zoomed.pixel(440, y)) - qRed(zoomed.pixel(0, y)));
        QVERIFY2(span > 40 && span < 80, QByteArray::number(span).constData());

        doubleClick(view.get(), at);
        QCOMPARE(view->zoomInfo().zoom, 1.0);
        QVERIFY(show(*view, *picture));
        QCOMPARE(view->quadCorners(), (std::vector<double>{-1, -1, 1, 1}));
    }

    // Zoomed, the whole picture is drawn small in the bottom-right corner, framed, and the middle
    // of the view shows the detail, not the overview.
    void zoomedViewShowsTheOverviewInTheCorner()
    {
        auto view = makeView(608, 342);
        QVERIFY(view);
        view->enableDisplay();
        auto picture = ramps();
        QVERIFY(show(*view, *picture));
        doubleClick(view.get());
        QVERIFY(show(*view, *picture));
        const QImage zoomed = view->grabFramebuffer();
        // The overview, a quarter of the view's width, 8 pixels from its corner: columns 448 to
        // 600, rows 249 to 334. Its corners hold the picture's corners.
        QVERIFY2(qRed(zoomed.pixel(452, 253)) < 24 && qGreen(zoomed.pixel(452, 253)) < 24, describe(zoomed.pixel(452, 253)).constData());
        QVERIFY2(qRed(zoomed.pixel(596, 330)) > 230 && qGreen(zoomed.pixel(596, 330)) > 230, describe(zoomed.pixel(596, 330)).constData());
        // The frame: a light line just outside it.
        QVERIFY2(qGreen(zoomed.pixel(524, 247)) > 200 && qBlue(zoomed.pixel(524, 247)) > 200, describe(zoomed.pixel(524, 247)).constData());
        // The middle of the view is the middle of the picture, magnified.
        QVERIFY2(near(zoomed.pixel(304, 171), qRgb(127, 127, 0), 8), describe(zoomed.pixel(304, 171)).constData());
        QVERIFY2(near(zoomed.pixel(244, 171), qRgb(121, 127, 0), 8), describe(zoomed.pixel(244, 171)).constData());
    }

    // Dragging moves a zoomed picture with the pointer until its edge meets the view's; the wheel
    // changes the factor about the pointer, and back at 1 the picture is whole and centred.
    void dragPansAndTheWheelZooms()
    {
        auto view = makeView(608, 342);
        QVERIFY(view);
        view->enableDisplay();
        auto picture = ramps();
        QVERIFY(show(*view, *picture));

        // Not zoomed, a drag moves nothing.
        drag(view.get(), QPointF(300, 170), QPointF(400, 170));
        QCOMPARE(view->zoomInfo().center, QPointF(0, 0));

        wheel(view.get(), QPointF(304, 171), 1);
        QCOMPARE(view->zoomInfo().zoom, 1.25);
        wheel(view.get(), QPointF(304, 171), 5);
        QCOMPARE(view->zoomInfo().zoom, std::pow(1.25, 6));
        QVERIFY(show(*view, *picture));
        const int middle = qRed(view->grabFramebuffer().pixel(304, 171));
        QVERIFY2(std::abs(middle - 127) <= 6, QByteArray::number(middle).constData());

        // 100 pixels to the right: the picture's left part comes into the middle.
        drag(view.get(), QPointF(304, 171), QPointF(404, 171));
        QVERIFY(show(*view, *picture));
        const int moved = qRed(view->grabFramebuffer().pixel(304, 171));
        QVERIFY2(moved < middle - 5, QByteArray::number(moved).constData());
        // Far further: it stops with the picture's left edge at the view's.
        drag(view.get(), QPointF(10, 171), QPointF(590, 171));
        drag(view.get(), QPointF(10, 171), QPointF(590, 171));
        QVERIFY(show(*view, *picture));
        QVERIFY2(qRed(view->grabFramebuffer().pixel(1, 171)) < 6, describe(view->grabFramebuffer().pixel(1, 171)).constData());
        QCOMPARE(view->quadCorners()[0], -1.0);

        // Out to the limit and past it: the whole picture, centred.
        wheel(view.get(), QPointF(100, 100), -20);
        QCOMPARE(view->zoomInfo().zoom, 1.0);
        QCOMPARE(view->zoomInfo().center, QPointF(0, 0));
        wheel(view.get(), QPointF(100, 100), 40);
        QCOMPARE(view->zoomInfo().zoom, pictureZoom::kMaxZoom);
    }

    void zoomQuads_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("imageRatio");
        QTest::addColumn<double>("viewRatio");
        QTest::addColumn<QPointF>("center");
        QTest::addColumn<QRectF>("quad");
        QTest::newRow("16:9 fills 16:9") << 1.0 << 16.0 / 9.0 << 16.0 / 9.0 << QPointF(0.3, 0) << QRectF(-1, -1, 2, 2);
        QTest::newRow("4:3 in 16:9, bands aside") << 1.0 << 4.0 / 3.0 << 16.0 / 9.0 << QPointF() << QRectF(-0.75, -1, 1.5, 2);
        QTest::newRow("16:9 in 4:3, bands above and below") << 1.0 << 16.0 / 9.0 << 4.0 / 3.0 << QPointF()
                                                             << QRectF(-1, -0.75, 2, 1.5);
        QTest::newRow("16:9 in 16:9 at 4") << 4.0 << 16.0 / 9.0 << 16.0 / 9.0 << QPointF(1, -2) << QRectF(-3, -6, 8, 8);
        QTest::newRow("past the edge: stopped") << 4.0 << 16.0 / 9.0 << 16.0 / 9.0 << QPointF(5, -5) << QRectF(-1, -7, 8, 8);
        QTest::newRow("4:3 in a very wide view at 2: centred across") << 2.0 << 4.0 / 3.0 << 4.0 << QPointF(0.5, 0.5)
                                                                       << QRectF(-2.0 / 3, -1.5, 4.0 / 3, 4);
        QTest::newRow("below 1: 1") << 0.5 << 16.0 / 9.0 << 16.0 / 9.0 << QPointF(1, 1) << QRectF(-1, -1, 2, 2);
    }

    void zoomQuads()
    {
        QFETCH(double, zoom);
        QFETCH(double, imageRatio);
        QFETCH(double, viewRatio);
        QFETCH(QPointF, center);
        QFETCH(QRectF, quad);
        _ZOOM_INFO info;
        info.zoom = zoom;
        info.image_ratio = imageRatio;
        info.view_ratio = viewRatio;
        info.center = center;
        double left = 0, top = 0, right = 1, bottom = 1;
        VideoOpenGLView::calcZoomInfo(info, left, top, right, bottom);
        QCOMPARE(left, quad.left());
        QCOMPARE(top, quad.top());
        QCOMPARE(right, quad.right());
        QCOMPARE(bottom, quad.bottom());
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

    // A picture handed over goes back to its decoder whether the view shows it or not: a claim
    // kept by a view that is off keeps a trip's retired decoders open to the end of the trip.
    void picturesWhileDisplayIsOffGoBackUnshown()
    {
        auto view = makeView();
        QVERIFY(view);
        auto picture = quadrants();
        picture->info.bSet = 1;
        view->drawVideo(&picture->info);
        QCOMPARE(view->pendingCount(), 0);
        QCOMPARE(picture->info.bSet.load(), 0);
        QTest::qWait(50);
        QCOMPARE(picture->info.bSet.load(), 0);
    }

    void disablingGivesBackThePictureWaitingAndEnablingAgainKeepsNothing()
    {
        auto view = makeView();
        QVERIFY(view);
        view->enableDisplay();
        auto picture = quadrants();
        picture->info.bSet = 1;
        view->drawVideo(&picture->info);
        QCOMPARE(view->pendingCount(), 1);
        view->disableDisplay();
        QCOMPARE(view->pendingCount(), 0);
        QCOMPARE(picture->info.bSet.load(), 0);
        view->enableDisplay();
        QCOMPARE(view->pendingCount(), 0);
        QTest::qWait(50);
        QCOMPARE(picture->info.bSet.load(), 0);
    }

    void enablingAViewAlreadyOnKeepsThePictureWaiting()
    {
        auto view = makeView();
        QVERIFY(view);
        view->enableDisplay();
        auto picture = quadrants();
        picture->info.bSet = 1;
        view->drawVideo(&picture->info);
        view->enableDisplay();
        // Drawn and given back once, not dropped.
        QTRY_COMPARE(picture->info.bSet.load(), 0);
        QCOMPARE(view->pendingCount(), 0);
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

    void openGlVersionLinesOncePerViewInTheViewsCategory()
    {
        static QStringList lines;
        lines.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("tandem.*=false\ntandem.videoview.info=true"));
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &context, const QString &message) {
                if (QByteArray(context.category) == "tandem.videoview")
                    lines << message;
            });
        {
            auto first = makeView(100, 60);
            auto second = makeView(100, 60);
            QVERIFY(first && second);
            first->resize(120, 80);
            first->grabFramebuffer();
            second->grabFramebuffer();
        }
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());

        const QString text = lines.join(QLatin1Char('\n'));
        QCOMPARE(text.count(QStringLiteral("Version : ")), 2);
        QCOMPARE(text.count(QStringLiteral("Renderer : ")), 2);
        QCOMPARE(text.count(QStringLiteral("Vendor : ")), 2);
        QCOMPARE(text.count(QStringLiteral("GLSL Version  : ")), 2);
    }
};

QTEST_MAIN(VideoViewTest)
#include "video_view_test.moc"
