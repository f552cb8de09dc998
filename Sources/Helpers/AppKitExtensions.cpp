/*
 * Supplies shared texts, colours and the idle look of a video area. Text lookups go through a
 * single translation context, and the two field helpers find the widget's kind at run time, so
 * callers need only a QWidget pointer. The idle decoration takes its caption from the same lookup
 * and its logo from the compiled-in resources, and everything it creates ends up owned by the
 * decorated view.
 */
#include "AppKitExtensions.h"

#include "ResourceLoader.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QVBoxLayout>

QString localized(const char *key)
{
    // A key without a translation comes back unchanged, so it is also the fallback text.
    return QCoreApplication::translate(kLocalizationContext, key);
}

namespace Colors {

QColor background()
{
    return QColor::fromRgbF(163 / 255.0, 163 / 255.0, 163 / 255.0, 1.0);
}

QColor tint()
{
    return QColor::fromRgbF(232 / 255.0, 87 / 255.0, 47 / 255.0, 1.0);
}

QColor playbar()
{
    return QColor::fromRgbF(206 / 255.0, 211 / 255.0, 214 / 255.0, 1.0);
}

}

std::optional<QString> title(const QWidget *field)
{
    // qobject_cast turns null into null, so a null field falls through to the empty result.
    if (const auto *label = qobject_cast<const QLabel *>(field))
        return label->text();
    if (const auto *edit = qobject_cast<const QLineEdit *>(field))
        return edit->text();
    return std::nullopt;
}

void setTitle(QWidget *field, const std::optional<QString> &text)
{
    // None and empty text become the same here: a label set to none reads back as an empty string.
    const QString value = text.value_or(QString());
    if (auto *label = qobject_cast<QLabel *>(field))
        label->setText(value);
    else if (auto *edit = qobject_cast<QLineEdit *>(field))
        edit->setText(value);
}

void setVideoBackgroundWithIsFront(QWidget *view, bool isFront)
{
    if (!view || view->layout())
        return;
    // Must come before the pixmap is made, since a path that is not yet registered gives a null
    // pixmap.
    loadResources();

    auto *image = new QLabel(view);
    image->setObjectName(QStringLiteral("videoBackgroundImage"));
    image->setPixmap(QPixmap(isFront ? QStringLiteral(":/images/logo_main_front.png")
                                     : QStringLiteral(":/images/logo_sub_front.png")));
    image->setAlignment(Qt::AlignCenter);
    // The logo is centred and cut at the edges of a small view rather than widening it.
    image->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

    // Translated once, here; a later change of language does not reach the label by itself.
    auto *caption = new QLabel(localized(isFront ? "Display Front" : "Display Rear"), view);
    caption->setObjectName(QStringLiteral("videoBackgroundCaption"));
    caption->setAlignment(Qt::AlignCenter);
    caption->setFrameShape(QFrame::NoFrame);
    caption->setContentsMargins(8, 2, 8, 2);
    // Without this the label would not paint the palette's Window colour behind its text.
    caption->setAutoFillBackground(true);
    QPalette palette = caption->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(2 / 3.0, 2 / 3.0, 2 / 3.0));
    palette.setColor(QPalette::Window, QColor::fromRgbF(1 / 3.0, 1 / 3.0, 1 / 3.0));
    caption->setPalette(palette);

    // Image and caption share the one cell, the caption (added second) lying over the image; the
    // caption's column keeps its top edge 10 pixels below the view's.
    auto *captionColumn = new QVBoxLayout;
    captionColumn->setContentsMargins(0, 10, 0, 0);
    captionColumn->addWidget(caption, 0, Qt::AlignHCenter);
    captionColumn->addStretch();

    // Installs the grid as the view's layout, which makes any later call return early, even one
    // with the other isFront.
    auto *grid = new QGridLayout(view);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(image, 0, 0);
    grid->addLayout(captionColumn, 0, 0);
}
