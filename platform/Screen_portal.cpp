// The screen on desktops that do not let programs read it (Wayland): colours come from the
// desktop's own picker, asked through the desktop portal's Screenshot.PickColor over the session
// bus.
//
// A pick is a request: the portal answers the call at once with the path of a Request object and
// later sends that object's Response signal with the user's choice. The signal is subscribed to
// before the call, on the path the portal will use (derived from our bus name and a token of
// ours), so an answer that comes quickly is not missed.
//
// Nothing from the bus is trusted: every message is checked for its exact signature before any
// of it is read (libdbus aborts the program on a read past the end or of the wrong type), a
// Response counts only from the portal's own connection on the pick's request path, and only a
// colour of exactly three finite channels in 0..1 is a colour. A pick ends, with nothing picked,
// on any other answer, when the portal or the bus goes away, on Escape in any of the program's
// windows, or when the window gives it up.
#include "PortalScreen.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QObject>
#include <QTimer>

#include <cmath>
#include <optional>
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
// While a pick waits, how often the bus is looked at: a bus that went away ends the pick.
constexpr int kBusCheckMs = 1'000;

const char* const kNoReadPreamble
    = "This desktop does not let programs read the colours on the screen";
const char* const kPortalAdvice
    = "To pick colours here, install the desktop portal (package xdg-desktop-portal) with the one "
      "for your desktop: xdg-desktop-portal-gnome, xdg-desktop-portal-kde or "
      "xdg-desktop-portal-wlr.";

// The one argument of a message whose signature is exactly signature, or nullopt.
std::optional<QVariant> onlyArgument(const QDBusMessage& message, const char* signature)
{
    if (message.type() != QDBusMessage::ReplyMessage
        || message.signature() != QLatin1String(signature) || message.arguments().size() != 1)
        return std::nullopt;
    return message.arguments().constFirst();
}

// A portal colour: a structure of exactly three doubles, each finite and within 0..1.
std::optional<Module1::Colour> portalColour(const QVariant& value)
{
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("(ddd)"))
        return std::nullopt;
    double channels[3] = {};
    argument.beginStructure();
    for (double& channel : channels)
        argument >> channel;
    argument.endStructure();
    int bytes[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(channels[i]) || channels[i] < 0.0 || channels[i] > 1.0)
            return std::nullopt;
        bytes[i] = int(std::lround(channels[i] * 255.0));
    }
    return Module1::RGB(bytes[0], bytes[1], bytes[2]);
}

// The colour of a Response's arguments (already checked to be "ua{sv}"), or nullopt for a
// cancelled or failed pick and for anything that is not a colour.
std::optional<Module1::Colour> responseColour(const QList<QVariant>& arguments)
{
    if (arguments.size() != 2 || arguments[0].metaType() != QMetaType::fromType<uint>()
        || arguments[0].toUInt() != 0
        || arguments[1].metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    const auto results = arguments[1].value<QDBusArgument>();
    if (results.currentSignature() != QLatin1String("a{sv}"))
        return std::nullopt;
    QVariantMap map;
    results >> map;
    const auto colour = map.constFind(QStringLiteral("color"));
    if (colour == map.constEnd())
        return std::nullopt;
    return portalColour(*colour);
}

class PortalScreen final : public QObject, public Screen {
    Q_OBJECT
public:
    explicit PortalScreen(const QDBusConnection& bus)
        : m_bus(bus)
    {
        m_timeout.setSingleShot(true);
        m_timeout.setInterval(kPickTimeoutMs);
        connect(&m_timeout, &QTimer::timeout, this, [this] { cancelDesktopPick(); });
        m_busCheck.setInterval(kBusCheckMs);
        connect(&m_busCheck, &QTimer::timeout, this, [this] {
            if (!m_bus.isConnected())
                loseTheBus();
        });
        probe();
    }

    ~PortalScreen() override
    {
        // The desktop's picker should not stay up for a program that has gone.
        if (m_pick)
            closeRequest(m_pick->path);
    }

    PickWay pickWay() const override { return m_way; }
    std::string whyNoPick() const override { return m_why; }

    void pickOnDesktop(const std::string& parentWindow, Picked done) override
    {
        if (m_way != PickWay::Desktop || m_pick) {
            done(std::nullopt);
            return;
        }
        // Anything sent on a connection that has gone makes libdbus abort the program.
        if (!m_bus.isConnected()) {
            noWay("and the session bus to reach its colour picker has gone.");
            done(std::nullopt);
            return;
        }
        const QString token = QStringLiteral("quorvel%1").arg(++m_tokens);
        // The Request's path is fixed by our unique bus name and the token; listen before asking.
        QString sender = m_bus.baseService().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("%1/request/%2/%3").arg(kPath, sender, token);
        m_pick = Pick { std::move(done), {}, m_tokens, {} };
        listen(path);

        QDBusMessage call
            = QDBusMessage::createMethodCall(kService, kPath, kScreenshot, "PickColor");
        call << QString::fromStdString(parentWindow)
             << QVariantMap { { QStringLiteral("handle_token"), token } };
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kPickTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, id = m_tokens, path](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                pickAnswered(id, path, call->reply());
            });
        m_timeout.start();
        m_busCheck.start();
        // Escape anywhere in the program gives the pick up, whichever control has the focus.
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installEventFilter(this);
    }

    void cancelDesktopPick() override
    {
        if (!m_pick)
            return;
        closeRequest(m_pick->path);
        finish(std::nullopt);
    }

    // Screen reading is what this desktop does not allow.
    HDC GetDC() override { return nullptr; }
    void ReleaseDC(HDC) override { }
    bool GetCursorPos(POINT&) override { return false; }
    Module1::Colour GetPixel(HDC, std::int32_t, std::int32_t) override
    {
        return Module1::kInvalidColour;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_pick && event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            cancelDesktopPick();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private slots:
    void onResponse(const QDBusMessage& response)
    {
        if (!m_pick || response.path() != m_pick->path)
            return;
        // Until the portal's own name is known, an answer waits for it.
        if (m_owner.isEmpty()) {
            m_pick->early.append(response);
            return;
        }
        // Another program may send a Response on our path; only the portal's counts.
        if (response.service() != m_owner)
            return;
        if (response.signature() != QLatin1String("ua{sv}")) {
            finish(std::nullopt);
            return;
        }
        finish(responseColour(response.arguments()));
    }

    void onOwnerChanged(const QString&, const QString& oldOwner, const QString& newOwner)
    {
        m_owner = newOwner;
        // The portal went away or was replaced: the pick it held will never be answered.
        if (m_pick && !oldOwner.isEmpty())
            finish(std::nullopt);
        else
            answerEarly();
    }

private:
    struct Pick {
        Picked done;
        // Responses that came before the portal's name was known.
        QList<QDBusMessage> early;
        int id = 0;
        QString path;
    };

    // Asks the portal for the Screenshot interface's version: PickColor needs 2 or later.
    void probe()
    {
        if (!m_bus.isConnected()) {
            noWay("and there is no session bus to reach its colour picker.");
            return;
        }
        auto* owners = new QDBusServiceWatcher(
            kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(
            owners, &QDBusServiceWatcher::serviceOwnerChanged, this, &PortalScreen::onOwnerChanged);
        QDBusMessage get = QDBusMessage::createMethodCall(
            kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), "Get");
        get << kScreenshot << QStringLiteral("version");
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get, kProbeTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusMessage reply = call->reply();
                const auto value = onlyArgument(reply, "v");
                if (!value) {
                    if (reply.type() == QDBusMessage::ErrorMessage)
                        noWay("and no desktop portal offers a colour picker.");
                    else
                        noWay("and its desktop portal does not say whether it offers a colour "
                              "picker.");
                    return;
                }
                const QVariant version = value->value<QDBusVariant>().variant();
                if (version.metaType() != QMetaType::fromType<uint>()
                    || version.toUInt() < kPickColorVersion) {
                    noWay("and its desktop portal is too old to offer a colour picker.");
                    return;
                }
                if (m_owner.isEmpty())
                    m_owner = reply.service();
                answerEarly();
            });
    }

    // The portal's answer to PickColor itself: the Request's path, or a refusal.
    void pickAnswered(int id, const QString& listenedOn, const QDBusMessage& reply)
    {
        const auto handle = onlyArgument(reply, "o");
        const QString path = handle ? handle->value<QDBusObjectPath>().path() : QString();
        if (!m_pick || m_pick->id != id) {
            // Given up before the portal answered: the picker it opened on another path goes too.
            if (!path.isEmpty() && path != listenedOn)
                closeRequest(path);
            return;
        }
        if (!handle) {
            finish(std::nullopt);
            return;
        }
        if (m_owner.isEmpty())
            m_owner = reply.service();
        // An older portal may choose the path itself.
        if (path != m_pick->path)
            listen(path);
        answerEarly();
    }

    // Responses that waited for the portal's name are looked at now that it is known.
    void answerEarly()
    {
        if (!m_pick || m_owner.isEmpty())
            return;
        const QList<QDBusMessage> early = std::exchange(m_pick->early, {});
        for (const QDBusMessage& response : early) {
            if (!m_pick)
                return;
            onResponse(response);
        }
    }

    void loseTheBus()
    {
        finish(std::nullopt);
        noWay("and the session bus to reach its colour picker has gone.");
    }

    void noWay(const char* because)
    {
        m_way = PickWay::None;
        m_why = std::string(kNoReadPreamble) + ", " + because + "\n" + kPortalAdvice;
        pickWayChanged();
    }

    // No sender in the match: the bus would otherwise have to look the portal's name up, and
    // the sender is checked on each Response instead.
    void listen(const QString& path)
    {
        forgetRequest();
        m_pick->path = path;
        m_listening = path;
        m_bus.connect(QString(), path, kRequest, QStringLiteral("Response"), this,
            SLOT(onResponse(QDBusMessage)));
    }

    void forgetRequest()
    {
        if (m_listening.isEmpty())
            return;
        if (m_bus.isConnected()) {
            m_bus.disconnect(QString(), m_listening, kRequest, QStringLiteral("Response"), this,
                SLOT(onResponse(QDBusMessage)));
        }
        m_listening.clear();
    }

    // Tells the portal to put its picker away; no answer is waited for.
    void closeRequest(const QString& path)
    {
        if (path.isEmpty() || !m_bus.isConnected())
            return;
        m_bus.send(QDBusMessage::createMethodCall(
            m_owner.isEmpty() ? kService : m_owner, path, kRequest, QStringLiteral("Close")));
    }

    void finish(std::optional<Module1::Colour> colour)
    {
        m_timeout.stop();
        m_busCheck.stop();
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeEventFilter(this);
        forgetRequest();
        if (auto pick = std::exchange(m_pick, std::nullopt))
            pick->done(colour);
    }

    QDBusConnection m_bus;
    PickWay m_way = PickWay::Desktop;
    std::string m_why;
    QTimer m_timeout;
    QTimer m_busCheck;
    // The portal's unique name on the bus, once known.
    QString m_owner;
    std::optional<Pick> m_pick;
    // The request path the Response is subscribed on.
    QString m_listening;
    int m_tokens = 0;
};

// Whether the system screen answers a read of one pixel: an X server does, XWayland does not.
bool readable(Screen& screen)
{
    const ScreenDC dc(screen);
    return screen.GetPixel(dc.get(), 0, 0) != Module1::kInvalidColour;
}

} // namespace

std::unique_ptr<Screen> makePortalScreen(const QDBusConnection& bus)
{
    return std::make_unique<PortalScreen>(bus);
}

std::unique_ptr<Screen> makeDesktopScreen()
{
    // A native Wayland window cannot follow the pointer outside itself, whatever XWayland says.
    if (QGuiApplication::platformName() != QLatin1String("wayland")) {
        auto system = makeSystemScreen();
        if (readable(*system))
            return system;
    }
    return makePortalScreen(QDBusConnection::sessionBus());
}

#include "Screen_portal.moc"
