// The window as assistive technology sees it (a screen reader, through AT-SPI on Linux).
//
// Qt describes widgets by itself; this adds what it cannot know. The window's captions, readouts
// and swatches are windowless items of their container, so each container lists them among its
// children, each with its role, name and value, and tells when one changes. The droppers are
// buttons whose press starts a pick from the keyboard, and a swatch that is a tab stop is the
// button its focus widget stands for, whose press opens the chooser.
#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;
class QtItem;
class QtSwatch;

// The property that keeps a widget out of its container's controls (a ring that shows the focus).
extern const char* const kNotAControl;

// Installs the window's descriptions into Qt's accessibility, once.
void installAccessibility();

// The interface that stands for the item: its focus widget's, or its own, made when first asked.
QAccessibleInterface* accessibleOf(const QtItem& item);

// Tells assistive technology that the item's value (a caption's text, a swatch's colour) changed
// from before to what it is now.
void announceValueChange(const QtItem& item, const QString& before);

// The swatch a focus widget stands for, or null for any other object.
QtSwatch* swatchOfFocusWidget(QObject* object);
