/*
 * Checks how a coloured slider, a decorated view, a video background and a status line draw
 * themselves and handle their text. The painting tests draw into a transparent image and judge
 * single pixels by colour, so no reference pictures are kept and a pixel left untouched can be
 * told from a painted one. The other tests read back text, geometry, child order or tooltips from
 * live widgets. Widgets are local to the test that builds them, so the tests share no state and
 * need no order among themselves. Table-driven tests take their rows from the function of the same
 * name ending in _data.
 */
#include "AppKitExtensions.h"
#include "BaseView.h"
#include "ColoredSliderCell.h"
#include "ResourceLoader.h"
#include "StatusLine.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

bool isFilledColour(QRgb pixel)
{
    // The orange-red fill; its anti-aliased end pixel counts once it is more fill than track.
    return qRed(pixel) > 116 && qGreen(pixel) < 100 && qAlpha(pixel) > 127;
}

bool isTrackColour(QRgb pixel)
{
    // The alpha test is essential: an untouched pixel of the transparent image reads 0, 0, 0, 0
    // and would pass the three colour tests as black.
    return qRed(pixel) < 20 && qGreen(pixel) < 20 && qBlue(pixel) < 20 && qAlpha(pixel) == 255;
}

// Counts matching pixels wherever they lie in the row, so the result is a total and not proof of
// one unbroken run. The row must lie inside the image.
int filledPixels(const QImage &image, int row)
{
    int count = 0;
    for (int x = 0; x < image.width(); ++x)
        count += isFilledColour(image.pixel(x, row)) ? 1 : 0;
    return count;
}

// Draws the widget at its current size without showing it on screen. DrawChildren is passed
// without DrawWindowBackground, so Qt does not fill in the palette's background, and places the
// widget leaves unpainted keep alpha 0.
QImage render(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

}

// Qt Test finds the private slots by name and runs them. A test and its _data function are paired
// by the name alone, so rename both together.
class StyledControlsTest : public QObject
{
    Q_OBJECT

private slots:
    void sliderFillsControlWidthLessEightTimesFraction_data();
    void sliderFillsControlWidthLessEightTimesFraction();
    void sliderPaintsFillBeforeKnobAndTrackAfterIt();
    void sliderWithEmptyRangeShowsOnlyTrack();
    void baseViewStartsWithoutDecoration();
    void baseViewPaintsBackgroundAndBorder();
    void baseViewShadowEffectOnlyWhileVisible();
    void titleReadsAndWritesTextFields();
    void videoBackgroundShowsLogoAndCaption_data();
    void videoBackgroundShowsLogoAndCaption();
    void videoBackgroundLeavesViewWithLayoutAlone();
    void imagesAreCompiledIn();
    void statusLineKeepsWhatHappenedAndWhyAndShortensTheName_data();
    void statusLineKeepsWhatHappenedAndWhyAndShortensTheName();
    void statusLineMessageGoesAfterItsLifetime();
};

void StyledControlsTest::sliderFillsControlWidthLessEightTimesFraction_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("filled");

    // The expected fill is (width - 8) * (value - minimum) / (maximum - minimum). For the negative
    // range that is 100 * 75 / 100 = 75, and for the speed positions 160 * 2 / 4 = 80. An empty
    // range, which would divide by zero, and a width under 8, which would give a negative length,
    // both expect 0.
    QTest::newRow("at minimum") << 0 << 100 << 0 << 208 << 0;
    QTest::newRow("at maximum") << 0 << 100 << 100 << 208 << 200;
    QTest::newRow("halfway") << 0 << 100 << 50 << 208 << 100;
    QTest::newRow("negative range") << -50 << 50 << 25 << 108 << 75;
    QTest::newRow("speed positions") << 1 << 5 << 3 << 168 << 80;
    QTest::newRow("minimum equals maximum") << 5 << 5 << 5 << 208 << 0;
    QTest::newRow("narrower than 8") << 0 << 100 << 100 << 6 << 0;
}

void StyledControlsTest::sliderFillsControlWidthLessEightTimesFraction()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, value);
    QFETCH(int, width);
    QFETCH(int, filled);

    ColoredSliderCell slider(Qt::Horizontal);
    slider.setRange(minimum, maximum);
    slider.setValue(value);
    slider.resize(width, 24);

    QImage image(width, 12, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        // A taller rectangle than the bar: its height must not matter.
        slider.drawBarInside(painter, QRectF(0, 4, width, 8));
    }
    // The rectangle handed over covers rows 4 to 11. Row 5 must be painted, while row 8 must stay
    // transparent, which shows that the bar keeps its own height.
    const int middleRow = 5;
    // One pixel of tolerance allows for the anti-aliased end of the fill.
    QVERIFY2(qAbs(filledPixels(image, middleRow) - filled) <= 1,
             qPrintable(QStringLiteral("filled %1 pixels").arg(filledPixels(image, middleRow))));
    // Even at the maximum the fill stops 8 pixels short, at 200 of 208, so the pixel 3 from the
    // right edge is still track. The 6 pixel wide case is exempt.
    QVERIFY(isTrackColour(image.pixel(width - 3, middleRow)) || width < 8);
    QCOMPARE(qAlpha(image.pixel(width / 2, 8)), 0);
}

void StyledControlsTest::sliderPaintsFillBeforeKnobAndTrackAfterIt()
{
    ColoredSliderCell slider(Qt::Horizontal);
    slider.setRange(0, 100);
    // Half way puts the knob in the middle, clear of the two sampled pixels near the ends of the
    // bar.
    slider.setValue(50);
    slider.resize(208, 24);

    const QImage image = render(slider);
    const QRectF bar = slider.barRect();
    const int row = int(bar.top()) + 1;
    QVERIFY(isFilledColour(image.pixel(int(bar.left()) + 3, row)));
    QVERIFY(isTrackColour(image.pixel(int(bar.right()) - 3, row)));
}

void StyledControlsTest::sliderWithEmptyRangeShowsOnlyTrack()
{
    ColoredSliderCell slider(Qt::Horizontal);
    slider.setRange(7, 7);
    slider.resize(208, 24);

    const QImage image = render(slider);
    const QRectF bar = slider.barRect();
    // No tolerance here: with nothing to fill, not one pixel may have the fill colour, the knob's
    // included.
    QCOMPARE(filledPixels(image, int(bar.top()) + 1), 0);
    // The knob sits at the left end, so the track shows at the right.
    QVERIFY(isTrackColour(image.pixel(int(bar.right()) - 3, int(bar.top()) + 1)));
}

void StyledControlsTest::baseViewStartsWithoutDecoration()
{
    BaseView view;
    QVERIFY(!view.backgroundColor().isValid());
    QCOMPARE(view.cornerRadius(), 0.0);
    QCOMPARE(view.borderWidth(), 0.0);
    QVERIFY(!view.borderColor().isValid());
    QVERIFY(!view.shadowColor().isValid());
    QCOMPARE(view.shadowOpacity(), 0.0f);
    // Offset and radius have defaults that are not zero, yet no shadow is drawn while the opacity
    // is 0 and the colour is invalid.
    QCOMPARE(view.shadowOffset(), QSizeF(0, -3));
    QCOMPARE(view.shadowRadius(), 3.0);

    view.resize(40, 40);
    QCOMPARE(qAlpha(render(view).pixel(20, 20)), 0);
}

void StyledControlsTest::baseViewPaintsBackgroundAndBorder()
{
    // Set by name, as a Designer form's dynamic properties are.
    BaseView view;
    view.resize(40, 40);
    // setProperty returns true only for a property declared with Q_PROPERTY. A misspelt or
    // undeclared name would still be stored as a dynamic property but return false.
    QVERIFY(view.setProperty("backgroundColor", QColor(Qt::red)));
    QVERIFY(view.setProperty("borderWidth", 4.0));
    QVERIFY(view.setProperty("borderColor", QColor(Qt::blue)));

    const QImage image = render(view);
    QCOMPARE(QColor(image.pixel(20, 20)), QColor(Qt::red));
    // With a border of 4 on a 40 pixel view, x = 1 lies in the left border and y = 38 in the
    // bottom one, while (20, 20) is background.
    QCOMPARE(QColor(image.pixel(1, 20)), QColor(Qt::blue));
    QCOMPARE(QColor(image.pixel(20, 38)), QColor(Qt::blue));
}

// Visible refers to the shadow, not the view, which is never shown: a colour alone creates no
// effect, an opacity above 0 adds it, and going back to 0 removes it.
void StyledControlsTest::baseViewShadowEffectOnlyWhileVisible()
{
    BaseView view;
    view.setShadowColor(Qt::black);
    QVERIFY(!view.graphicsEffect());

    view.setShadowOpacity(0.5f);
    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(view.graphicsEffect());
    QVERIFY(shadow);
    // The offset's height points up, so the default shadow falls 3 pixels below the view.
    QCOMPARE(shadow->offset(), QPointF(0, 3));
    // QColor keeps its channels as integers, so 0.5 may come back slightly off.
    QVERIFY(qAbs(shadow->color().alphaF() - 0.5) < 0.01);

    view.setShadowOpacity(0);
    QVERIFY(!view.graphicsEffect());
}

void StyledControlsTest::titleReadsAndWritesTextFields()
{
    QLabel label(QStringLiteral("old"));
    setTitle(&label, std::nullopt);
    QCOMPARE(label.text(), QString());
    // An optional holding an empty string means a text field without text. An empty optional means
    // that the widget is no text field, as for the button and the null pointer below.
    QCOMPARE(title(&label), std::optional<QString>(QString()));

    QLineEdit edit;
    setTitle(&edit, QStringLiteral("12:34"));
    QCOMPARE(title(&edit), std::optional<QString>(QStringLiteral("12:34")));

    QPushButton button(QStringLiteral("Play"));
    setTitle(&button, QStringLiteral("changed"));
    QCOMPARE(button.text(), QStringLiteral("Play"));
    QVERIFY(!title(&button).has_value());
    QVERIFY(!title(nullptr).has_value());
}

void StyledControlsTest::videoBackgroundShowsLogoAndCaption_data()
{
    QTest::addColumn<bool>("isFront");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("logoSize");

    QTest::newRow("front") << true << QStringLiteral("Display Front") << QSize(640, 360);
    QTest::newRow("rear") << false << QStringLiteral("Display Rear") << QSize(320, 180);
}

void StyledControlsTest::videoBackgroundShowsLogoAndCaption()
{
    QFETCH(bool, isFront);
    QFETCH(QString, caption);
    QFETCH(QSize, logoSize);

    QWidget view;
    view.resize(800, 450);
    setVideoBackgroundWithIsFront(&view, isFront);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    auto *image = view.findChild<QLabel *>(QStringLiteral("videoBackgroundImage"));
    auto *text = view.findChild<QLabel *>(QStringLiteral("videoBackgroundCaption"));
    // QVERIFY leaves the function on failure, so the pointers are not null from here on.
    QVERIFY(image && text);
    QCOMPARE(image->pixmap(Qt::ReturnByValue).size(), logoSize);
    QCOMPARE(image->geometry().center(), view.rect().center());
    QCOMPARE(text->text(), caption);
    QCOMPARE(text->geometry().top(), 10);
    // A caption of odd width cannot be centred exactly in 800 pixels, so rounding may put it one
    // pixel off.
    QVERIFY(qAbs(text->geometry().center().x() - view.rect().center().x()) <= 1);
    // The caption is the later child, so it lies over the image.
    QCOMPARE(view.children().indexOf(text), view.children().indexOf(image) + 1);
}

// A view that already has a layout must keep that same layout and gain no labels.
void StyledControlsTest::videoBackgroundLeavesViewWithLayoutAlone()
{
    QWidget view;
    auto *layout = new QVBoxLayout(&view);
    setVideoBackgroundWithIsFront(&view, true);
    QCOMPARE(view.layout(), layout);
    QVERIFY(!view.findChild<QLabel *>());
}

void StyledControlsTest::imagesAreCompiledIn()
{
    // Must come before the lookups below. A missing or undecodable image gives a null pixmap, and
    // the failure message names it.
    loadResources();
    const QStringList names {
        "logo_main_front", "logo_sub_front", "gps_icon_gps_on", "gps_icon_gps_off",
        "gps_icon_speed_unit_kmh", "gps_icon_speed_unit_mph", "play", "pause", "stop", "back",
        "forward", "previous", "next", "volume", "mute", "flip_horizontal", "flip_vertical", "swap",
        "full_screen", "open", "save", "snapshot", "delete", "settings", "information", "language",
        "site", "map", "close", "reset", "brightness", "contrast"};
    for (const QString &name : names)
        QVERIFY2(!QPixmap(QStringLiteral(":/images/%1.png").arg(name)).isNull(), qPrintable(name));
}

void StyledControlsTest::statusLineKeepsWhatHappenedAndWhyAndShortensTheName_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    // The test function builds its message from the same name, so change both together.
    const QString name = QStringLiteral("2018-03-01-09h-05m-30s_F_normal.mp4");
    // Room for everything: the text as it is.
    QTest::newRow("wide") << 900 << QStringLiteral("Cannot play: the file is empty — ") + name << QStringLiteral(".mp4");
    // Less room: the name loses its middle, what happened and why stay.
    QTest::newRow("narrow") << 340 << QStringLiteral("Cannot play: the file is empty — 2018") << QStringLiteral(".mp4");
    // Hardly any: the name gives way, down to an ellipsis, before what happened and why.
    QTest::newRow("short") << 260 << QStringLiteral("Cannot play: the file is empty — ") << QString();
}

void StyledControlsTest::statusLineKeepsWhatHappenedAndWhyAndShortensTheName()
{
    QFETCH(int, width);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QWidget window;
    auto *label = new QLabel(&window);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(0, 0, width, 20);
    // A visible widget gets its resize event during resize() itself, whereas a hidden one gets it
    // when shown. Showing the window first lets the text be compared straight after the later
    // resize.
    window.show();
    const QString name = QStringLiteral("2018-03-01-09h-05m-30s_F_normal.mp4");
    const QString whole = QStringLiteral("Cannot play: the file is empty — %1").arg(name);
    // The name is passed a second time on its own, to tell which part of the message may be
    // shortened.
    StatusLine::of(label)->show(whole, name);
    QVERIFY2(label->text().startsWith(start), qPrintable(label->text()));
    QVERIFY2(label->text().endsWith(end), qPrintable(label->text()));
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= width);
    QCOMPARE(label->toolTip(), whole);
    // This second call of of() must reach the same StatusLine, since it is asked for the message
    // given to the first.
    QCOMPARE(StatusLine::of(label)->message(), whole);
    // Given room, the whole text comes back.
    label->resize(900, 20);
    // show() is not called again, so the line has to refit its text by itself when the label's
    // size changes.
    QCOMPARE(label->text(), whole);
}

void StyledControlsTest::statusLineMessageGoesAfterItsLifetime()
{
    QLabel label;
    StatusLine::of(&label)->show(QStringLiteral("Export failed: the disk is full"), {}, 50);
    QCOMPARE(label.text(), QStringLiteral("Export failed: the disk is full"));
    QTRY_VERIFY(label.text().isEmpty());
    QVERIFY(label.toolTip().isEmpty());
    // Without a lifetime it stays.
    StatusLine::of(&label)->show(QStringLiteral("4 files copied, 0 skipped or failed"));
    // Waits three times the earlier lifetime, so that a countdown left over from the first message
    // would be noticed.
    QTest::qWait(150);
    QCOMPARE(label.text(), QStringLiteral("4 files copied, 0 skipped or failed"));
}

// Supplies main() with the application object that widgets need. The moc include below is required
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(StyledControlsTest)
#include "styled_controls_test.moc"
