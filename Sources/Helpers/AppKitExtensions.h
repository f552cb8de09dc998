#pragma once

#include <QColor>
#include <QString>

#include <optional>

class QWidget;

// Texts looked up by key ("Display Front", "List Mode event", "Language Changed", ...) live in the
// translation context "Tandem": QCoreApplication::translate("Tandem", key), or localized(key)
// here. Code below the widget layer calls QCoreApplication::translate with the same context; the
// recordings list's mode labels are also found under the context "Media", where Media looks them up.
inline constexpr char kLocalizationContext[] = "Tandem";
QString localized(const char *key);

// The named colours of the windows, made afresh on each call.
namespace Colors {
QColor background();
QColor tint();
QColor playbar();
}

// The text of a text field (a QLabel or QLineEdit); none for any other widget or none at all.
std::optional<QString> title(const QWidget *field);
// Sets a text field's text, none giving the empty text; other widgets are left alone.
void setTitle(QWidget *field, const std::optional<QString> &text);

// Decorates an empty view as an idle video area: the front or sub logo centred, and the caption
// "Display Front" or "Display Rear" centred 10 pixels below its top edge. The view is given a
// layout of its own; a view that already has one is left alone.
void setVideoBackgroundWithIsFront(QWidget *view, bool isFront);
