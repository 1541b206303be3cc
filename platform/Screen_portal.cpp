// The screen on desktops that do not let programs read it (Wayland): colours come from the
// desktop's own picker, asked through the desktop portal's Screenshot.PickColor over the session
// bus.
//
// A pick is a request: the portal answers the call at once with the path of a Request object and
// later sends that object's Response signal with the user's choice. The signal is subscribed to
// before the call, on the path the portal will use (derived from our bus name and a token of
// ours), so an answer that comes quickly is not missed.
#include "Screen.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenshot = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// PickColor came with version 2 of the Screenshot interface.
constexpr uint kPickColorVersion = 2;
// The user may take a while over the desktop's picker; a desktop that has not answered by then
// never will.
constexpr int kPickTimeoutMs = 60'000;
// How long start-up waits to learn whether the portal is there at all.
constexpr int kProbeTimeoutMs = 10'000;

const char* const kNoReadPreamble
    = "This desktop does not let programs read the colours on the screen";
const char* const kPortalAdvice
    = "To pick colours here, install the desktop portal (package xdg-desktop-portal) with the one "
      "for your desktop: xdg-desktop-portal-gnome, xdg-desktop-portal-kde or "
      "xdg-desktop-portal-wlr.";

// A portal channel, 0 to 1, as 0 to 255.
int channel(double value)
{
    if (!std::isfinite(value))
        return 0;
    return int(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

class PortalScreen final : public QObject, public Screen {
    Q_OBJECT
public:
    PortalScreen()
        : m_bus(QDBusConnection::sessionBus())
    {
        m_timeout.setSingleShot(true);
        m_timeout.setInterval(kPickTimeoutMs);
        connect(&m_timeout, &QTimer::timeout, this, [this] { finish(std::nullopt); });
        probe();
    }

    ~PortalScreen() override { forgetRequest(); }

    PickWay pickWay() const override { return m_way; }
    std::string whyNoPick() const override { return m_why; }

    void pickOnDesktop(const std::string& parentWindow, Picked done) override
    {
        if (m_way != PickWay::Desktop || m_done) {
            done(std::nullopt);
            return;
        }
        m_done = std::move(done);
        const QString token = QStringLiteral("quorvel%1").arg(++m_tokens);
        // The Request's path is fixed by our unique bus name and the token; listen before asking.
        QString sender = m_bus.baseService().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        listen(QStringLiteral("%1/request/%2/%3").arg(kPath, sender, token));

        QDBusMessage call
            = QDBusMessage::createMethodCall(kService, kPath, kScreenshot, "PickColor");
        call << QString::fromStdString(parentWindow)
             << QVariantMap { { QStringLiteral("handle_token"), token } };
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kPickTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *call;
                if (reply.isError()) {
                    finish(std::nullopt);
                    return;
                }
                // An older portal may choose the path itself.
                if (m_done && reply.value().path() != m_requestPath)
                    listen(reply.value().path());
            });
        m_timeout.start();
    }

    // Screen reading is what this desktop does not allow.
    HDC GetDC() override { return nullptr; }
    void ReleaseDC(HDC) override { }
    bool GetCursorPos(POINT&) override { return false; }
    Module1::Colour GetPixel(HDC, std::int32_t, std::int32_t) override
    {
        return Module1::kInvalidColour;
    }

private slots:
    void onResponse(uint response, const QVariantMap& results)
    {
        if (response != 0 || !results.contains(QStringLiteral("color"))) {
            finish(std::nullopt);
            return;
        }
        double red = -1;
        double green = -1;
        double blue = -1;
        const QVariant colour = results.value(QStringLiteral("color"));
        if (colour.canConvert<QDBusArgument>()) {
            const auto argument = colour.value<QDBusArgument>();
            argument.beginStructure();
            argument >> red >> green >> blue;
            argument.endStructure();
        }
        if (red < 0 || green < 0 || blue < 0) {
            finish(std::nullopt);
            return;
        }
        finish(Module1::RGB(channel(red), channel(green), channel(blue)));
    }

private:
    // Asks the portal for the Screenshot interface's version: PickColor needs 2 or later.
    void probe()
    {
        if (!m_bus.isConnected()) {
            noWay("and there is no session bus to reach its colour picker.");
            return;
        }
        QDBusMessage get = QDBusMessage::createMethodCall(
            kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), "Get");
        get << kScreenshot << QStringLiteral("version");
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get, kProbeTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *call;
                if (reply.isError()) {
                    noWay("and no desktop portal offers a colour picker.");
                    return;
                }
                bool known = false;
                const uint version = reply.value().variant().toUInt(&known);
                if (!known || version < kPickColorVersion)
                    noWay("and its desktop portal is too old to offer a colour picker.");
            });
    }

    void noWay(const char* because)
    {
        m_way = PickWay::None;
        m_why = std::string(kNoReadPreamble) + ", " + because + "\n" + kPortalAdvice;
        pickWayChanged();
    }

    void listen(const QString& path)
    {
        forgetRequest();
        m_requestPath = path;
        m_bus.connect(kService, m_requestPath, kRequest, QStringLiteral("Response"), this,
            SLOT(onResponse(uint, QVariantMap)));
    }

    void forgetRequest()
    {
        if (m_requestPath.isEmpty())
            return;
        m_bus.disconnect(kService, m_requestPath, kRequest, QStringLiteral("Response"), this,
            SLOT(onResponse(uint, QVariantMap)));
        m_requestPath.clear();
    }

    void finish(std::optional<Module1::Colour> colour)
    {
        m_timeout.stop();
        forgetRequest();
        if (Picked done = std::exchange(m_done, nullptr))
            done(colour);
    }

    QDBusConnection m_bus;
    PickWay m_way = PickWay::Desktop;
    std::string m_why;
    QTimer m_timeout;
    Picked m_done;
    QString m_requestPath;
    int m_tokens = 0;
};

// Whether the system screen answers a read of one pixel: an X server does, XWayland does not.
bool readable(Screen& screen)
{
    const ScreenDC dc(screen);
    return screen.GetPixel(dc.get(), 0, 0) != Module1::kInvalidColour;
}

} // namespace

std::unique_ptr<Screen> makeDesktopScreen()
{
    // A native Wayland window cannot follow the pointer outside itself, whatever XWayland says.
    if (QGuiApplication::platformName() != QLatin1String("wayland")) {
        auto system = makeSystemScreen();
        if (readable(*system))
            return system;
    }
    return std::make_unique<PortalScreen>();
}

#include "Screen_portal.moc"
