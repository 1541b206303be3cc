// Control arrays: controls that share one name and one set of handlers, each handler receiving the
// element's index. Element 0 is made with the window; further elements are loaded at run time
// from element 0 and take its settings as they stand at that moment (geometry, font, colours,
// text, picture), hidden until made visible.
#pragma once

#include "Controls.h"

#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <vector>

namespace controlarray {

// Settings every control kind shares.
inline void copyCommon(const QWidget& from, QWidget& to)
{
    to.setGeometry(from.geometry());
    to.setFont(from.font());
    to.setPalette(from.palette());
    to.setAutoFillBackground(from.autoFillBackground());
    to.setFocusPolicy(from.focusPolicy());
    to.setEnabled(from.isEnabled());
    to.setToolTip(from.toolTip());
    to.setAttribute(Qt::WA_OpaquePaintEvent, from.testAttribute(Qt::WA_OpaquePaintEvent));
    if (from.testAttribute(Qt::WA_SetStyle))
        to.setStyle(from.style());
}

inline void copyFrame(const QFrame& from, QFrame& to)
{
    to.setFrameShape(from.frameShape());
    to.setFrameShadow(from.frameShadow());
    to.setLineWidth(from.lineWidth());
}

inline void copySettings(const QLabel& from, QLabel& to)
{
    copyFrame(from, to);
    to.setAlignment(from.alignment());
    to.setText(from.text());
}

inline void copySettings(const ColourLabel& from, ColourLabel& to)
{
    copySettings(static_cast<const QLabel&>(from), static_cast<QLabel&>(to));
    to.setBackColor(from.BackColor());
}

inline void copySettings(const ImageControl& from, ImageControl& to)
{
    copySettings(static_cast<const QLabel&>(from), static_cast<QLabel&>(to));
    to.setPicture(from.Picture());
}

inline void copySettings(const QLineEdit& from, QLineEdit& to)
{
    to.setFrame(from.hasFrame());
    to.setTextMargins(from.textMargins());
    to.setAlignment(from.alignment());
    to.setReadOnly(from.isReadOnly());
    to.setText(from.text());
}

inline void copySettings(const QPushButton& from, QPushButton& to) { to.setText(from.text()); }

} // namespace controlarray

template <typename Control> class ControlArray {
public:
    // Called once for every element, element 0 included, to connect its handlers with its index.
    using Wiring = std::function<void(Control*, int)>;

    // Element 0, and the array's name: each element is named by it and its index ("CmdA3").
    ControlArray(Control* first, const QString& name)
        : m_name(name)
    {
        first->setObjectName(m_name + QLatin1Char('0'));
        m_items.push_back(first);
    }

    Control* operator()(int index) const { return m_items.at(std::size_t(index)); }
    int count() const { return int(m_items.size()); }

    void wire(Wiring wiring)
    {
        m_wiring = std::move(wiring);
        for (int i = 0; i < count(); ++i)
            m_wiring(m_items[std::size_t(i)], i);
    }

    // Loads the next element from element 0 as it stands; it starts hidden.
    Control* load()
    {
        const Control& first = *m_items.front();
        auto* control = new Control(first.parentWidget());
        control->setObjectName(m_name + QString::number(count()));
        controlarray::copyCommon(first, *control);
        controlarray::copySettings(first, *control);
        control->hide();
        m_items.push_back(control);
        if (m_wiring)
            m_wiring(control, count() - 1);
        return control;
    }

private:
    QString m_name;
    std::vector<Control*> m_items;
    Wiring m_wiring;
};
