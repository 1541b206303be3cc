#include "SamplingScene.h"

#include "ColourValue.h"
#include "Screen.h"

#include <QTest>

#include <initializer_list>

using Module1::Colour;

namespace {

// The colour a probe of the screen reads at a point, decoded as the droppers decode it; on a
// screen of fewer than 24 bits that may differ by one step from the colour an area asked for.
Colour shownAt(QPoint point)
{
    const auto probe = makeSystemScreen();
    const ScreenDC dc(*probe);
    return probe->GetPixel(dc.get(), point.x(), point.y());
}

// Whether two colours differ by at most one in every channel.
bool nearly(Colour a, Colour b)
{
    for (const int shift : { 0, 8, 16 }) {
        if (std::abs((a >> shift & 0xFF) - (b >> shift & 0xFF)) > 1)
            return false;
    }
    return true;
}

} // namespace

SamplingScene::SamplingScene()
    : m_window(m_dir.path().toStdString(), countingScreen())
    , m_first(QRect(700, 600, 50, 50), QColor(10, 128, 64))
    , m_second(QRect(760, 600, 50, 50), QColor(200, 30, 90))
{
    m_window.widget()->show();
    if (!QTest::qWaitForWindowExposed(m_window.widget())) {
        m_error = "the window did not show";
        return;
    }
    if (!m_first.isShown() || !m_second.isShown()) {
        m_error = "the colour areas did not show";
        return;
    }
    // The colours the screen really shows there, read back from it.
    m_firstValue = shownAt(kFirstSpot);
    m_secondValue = shownAt(kSecondSpot);
    if (!nearly(m_firstValue, valueFromQColor(m_first.shownColour()))
        || !nearly(m_secondValue, valueFromQColor(m_second.shownColour()))) {
        m_error = "the screen does not show the areas' colours";
        return;
    }
    pointAt(true);
    QtImage* img = m_dropperA;
    sendMouse(img, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    // The benchmark sends the moves itself (see the top of sampling.cpp).
    img->releaseMouse();

    // Warm both paths up, over both colours.
    for (int i = 0; i < 200; ++i) {
        pointAt(i % 4 < 2);
        sample();
        m_floor.sample();
    }
    pointAt(true);
    sample();
    if (!picked(true))
        m_error = "dropper A did not pick the area's colour";
}

SamplingScene::~SamplingScene()
{
    sendMouse(m_dropperA, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
}

std::unique_ptr<Screen> SamplingScene::countingScreen()
{
    auto screen = std::make_unique<CountingScreen>(makeSystemScreen());
    m_screen = screen.get();
    return screen;
}
