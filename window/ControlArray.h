// Control arrays: controls that share one name and one set of handlers, each handler receiving the
// element's index. Element 0 is made with the window; further elements are loaded at run time from
// element 0 and take its settings as they stand at that moment (place, colours, text, picture),
// hidden until made visible. Each element is named by the array's name and its index ("CmdA3").
#pragma once

#include <functional>
#include <string>
#include <vector>

template <typename Control> class ControlArray {
public:
    // Called once for every element, element 0 included, to connect its handlers with its index.
    using Wiring = std::function<void(Control&, int)>;

    // Element 0, made by the toolkit under the name elementName(0).
    ControlArray(Control* first, std::string name)
        : m_name(std::move(name))
        , m_items { first }
    {
    }

    static std::string elementName(const std::string& name, int index)
    {
        return name + std::to_string(index);
    }

    Control* operator()(int index) const { return m_items.at(std::size_t(index)); }
    int count() const { return int(m_items.size()); }

    void wire(Wiring wiring)
    {
        m_wiring = std::move(wiring);
        for (int i = 0; i < count(); ++i)
            m_wiring(*m_items[std::size_t(i)], i);
    }

    // Loads the next element from element 0 as it stands; it starts hidden.
    Control* load()
    {
        Control* control = m_items.front()->Load(elementName(m_name, count()));
        m_items.push_back(control);
        if (m_wiring)
            m_wiring(*control, count() - 1);
        return control;
    }

private:
    std::string m_name;
    std::vector<Control*> m_items;
    Wiring m_wiring;
};
