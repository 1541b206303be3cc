// The screen on desktops that do not let programs read it (Wayland): a press asks the desktop
// portal for a still picture of the whole screen (Screenshot, not interactive), which the droppers
// then pick from as from a screen read live; where there is none, colours come from the desktop's
// own picker (Screenshot.PickColor), over the session bus.
//
// The picture's file is read once and deleted: only a regular file, opened without following a
// link, and checked to be the same file before it goes. The picture is laid out as the compositor
// lays its outputs out (their logical places times one scale), and each monitor's part is made of
// the picture's pixels under its device pixels: exact where the monitor's scale is the picture's,
// one of the picture's own pixels under each device pixel where it is not.
//
// Each is a request: the portal answers the call at once with the path of a Request object and
// later sends that object's Response signal with the user's choice. The signal is subscribed to
// before the call, on the path the portal will use (derived from our bus name and a token of
// ours), so an answer that comes quickly is not missed.
//
// Nothing from the bus is trusted: every message is checked for its exact signature before any
// of it is read (libdbus aborts the program on a read past the end or of the wrong type), a
// Response counts only from the portal's own connection on the request's path, and only a
// colour of exactly three finite channels in 0..1 is a colour. A request ends, with nothing taken,
// on any other answer, when the portal or the bus goes away, on Escape in any of the program's
// windows, or when the window gives it up.
#include "PortalScreen.h"

#include <QCursor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QObject>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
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
// A still picture is taken without asking the user (a desktop may ask once whether the program
// may): one not there by then will not come.
constexpr int kStillTimeoutMs = 20'000;
// Far beyond a PNG of the largest desktops.
constexpr qint64 kMostPictureBytes = qint64(512) << 20;
// How long start-up waits to learn whether the portal is there at all.
constexpr int kProbeTimeoutMs = 10'000;
// While a request waits, how often the bus is looked at: a bus that went away ends it.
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

// A Response's code (0 done, 1 cancelled by the user, 2 otherwise ended) and results, from
// arguments already checked to be "ua{sv}"; nullopt for anything else.
struct Answer {
    uint code = 2;
    QVariantMap results;
};
std::optional<Answer> responseAnswer(const QList<QVariant>& arguments)
{
    if (arguments.size() != 2 || arguments[0].metaType() != QMetaType::fromType<uint>()
        || arguments[1].metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    const auto results = arguments[1].value<QDBusArgument>();
    if (results.currentSignature() != QLatin1String("a{sv}"))
        return std::nullopt;
    Answer answer;
    answer.code = arguments[0].toUInt();
    results >> answer.results;
    return answer;
}

// The colour of a Response's arguments (already checked to be "ua{sv}"), or nullopt for a
// cancelled or failed pick and for anything that is not a colour.
std::optional<Module1::Colour> responseColour(const QList<QVariant>& arguments)
{
    const auto answer = responseAnswer(arguments);
    if (!answer || answer->code != 0)
        return std::nullopt;
    const QVariantMap& map = answer->results;
    const auto colour = map.constFind(QStringLiteral("color"));
    if (colour == map.constEnd())
        return std::nullopt;
    return portalColour(*colour);
}

// The bytes of the picture file the portal named, read once; the file is deleted once read. Only
// a local regular file is read: never a link, a pipe or a device, whose read could block or never
// end.
std::optional<QByteArray> takePictureFile(const QString& uri)
{
    const QUrl url(uri);
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;
    const QByteArray path = QFile::encodeName(url.toLocalFile());
    if (path.isEmpty())
        return std::nullopt;
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat opened { };
    std::optional<QByteArray> bytes;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_size > 0
        && opened.st_size <= kMostPictureBytes) {
        QByteArray read(qsizetype(opened.st_size), Qt::Uninitialized);
        qsizetype done = 0;
        while (done < read.size()) {
            const ssize_t got = ::read(fd, read.data() + done, std::size_t(read.size() - done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += got;
        }
        if (done == read.size())
            bytes = std::move(read);
        // The screen's picture is nobody's to keep: deleted, if the name is still that file.
        struct stat named { };
        if (::lstat(path.constData(), &named) == 0 && named.st_dev == opened.st_dev
            && named.st_ino == opened.st_ino)
            ::unlink(path.constData());
    }
    ::close(fd);
    return bytes;
}

// A device pixel of a screen from a point in Qt's pixels: the screen's top left is the same in
// both, its size is scaled.
POINT devicePoint(const QScreen& screen, QPointF at)
{
    const QRect g = screen.geometry();
    const qreal ratio = screen.devicePixelRatio();
    return { std::int32_t(g.x() + std::floor((at.x() - g.x()) * ratio)),
        std::int32_t(g.y() + std::floor((at.y() - g.y()) * ratio)) };
}

// The picture cut into its monitors' parts, in device pixels; nothing when the picture is not of
// the screens as Qt knows them (another size, no screens).
std::optional<StillPicture> stillOf(const QImage& image)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QRect layout;
    for (const QScreen* screen : screens)
        layout |= screen->geometry();
    if (layout.isEmpty() || image.isNull())
        return std::nullopt;
    // The compositor lays the outputs out in logical pixels, at one scale for the whole picture.
    // XWayland may give a screen at a fractional scale a few pixels less than the compositor's
    // (848 for 853.3): the scale is then the other side's, the smaller.
    const double across = double(image.width()) / layout.width();
    const double down = double(image.height()) / layout.height();
    if (std::abs(across - down) > 0.01 * std::max(across, down))
        return std::nullopt;
    const double scale = std::min(across, down);
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    StillPicture picture;
    for (const QScreen* screen : screens) {
        const QRect g = screen->geometry();
        const double ratio = screen->devicePixelRatio();
        StillMonitor monitor;
        monitor.name = screen->name().toStdString();
        monitor.left = g.x();
        monitor.top = g.y();
        monitor.width = int(std::lround(g.width() * ratio));
        monitor.height = int(std::lround(g.height() * ratio));
        monitor.pixels.resize(std::size_t(monitor.width) * std::size_t(monitor.height));
        // The picture's pixel under each device pixel: the same pixel where the scales agree.
        const auto source = [&](int device, int origin, int limit) {
            const double at = (origin * scale) + std::floor(device * scale / ratio + 1e-9);
            return std::clamp(int(at), 0, limit - 1);
        };
        std::vector<int> columns(std::size_t(monitor.width));
        for (int x = 0; x < monitor.width; ++x)
            columns[std::size_t(x)] = source(x, g.x() - layout.x(), rgb.width());
        for (int y = 0; y < monitor.height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                rgb.constScanLine(source(y, g.y() - layout.y(), rgb.height())));
            std::uint32_t* out
                = monitor.pixels.data() + std::size_t(y) * std::size_t(monitor.width);
            for (int x = 0; x < monitor.width; ++x)
                out[x] = row[columns[std::size_t(x)]] | 0xff000000u;
        }
        picture.monitors.push_back(std::move(monitor));
    }
    return picture;
}

class PortalScreen final : public QObject, public Screen {
    Q_OBJECT
public:
    explicit PortalScreen(const QDBusConnection& bus)
        : m_bus(bus)
    {
        m_timeout.setSingleShot(true);
        connect(&m_timeout, &QTimer::timeout, this, [this] { giveUp(); });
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
        if (m_pending)
            closeRequest(m_pending->path);
    }

    PickWay pickWay() const override { return m_way; }
    std::string whyNoPick() const override { return m_why; }

    void pickOnDesktop(const std::string& parentWindow, Picked done) override
    {
        if (m_way != PickWay::Desktop || m_pending) {
            done(std::nullopt);
            return;
        }
        Pending pending;
        pending.picked = std::move(done);
        ask("PickColor", parentWindow, {}, std::move(pending), kPickTimeoutMs);
    }

    void cancelDesktopPick() override
    {
        if (m_pending && m_pending->picked)
            giveUp();
    }

    void takeStill(const std::string& parentWindow, Stilled done) override
    {
        if (m_way != PickWay::Desktop || m_pending) {
            done(Still::NotOffered);
            return;
        }
        dropStill();
        Pending pending;
        pending.stilled = std::move(done);
        ask("Screenshot", parentWindow, { { QStringLiteral("interactive"), false } },
            std::move(pending), kStillTimeoutMs);
    }

    void cancelStill() override
    {
        if (m_pending && m_pending->stilled)
            giveUp();
    }

    const StillPicture* still() const override { return m_still ? &*m_still : nullptr; }
    void dropStill() override { m_still.reset(); }

    // The screen itself cannot be read here: only a still picture of it, while one is held.
    HDC GetDC() override { return m_still ? reinterpret_cast<HDC>(this) : nullptr; }
    void ReleaseDC(HDC) override { }
    bool GetCursorPos(POINT& point) override
    {
        if (!m_still)
            return false;
        point = m_point;
        return true;
    }
    bool SetCursorPos(std::int32_t x, std::int32_t y) override
    {
        if (!m_still)
            return false;
        m_still->clamp(x, y);
        m_point = { x, y };
        return true;
    }
    Module1::Colour GetPixel(HDC dc, std::int32_t x, std::int32_t y) override
    {
        if (!m_still || dc != reinterpret_cast<HDC>(this))
            return Module1::kInvalidColour;
        return m_still->pixel(x, y);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_pending && event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            giveUp();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private slots:
    void onResponse(const QDBusMessage& response)
    {
        if (!m_pending || response.path() != m_pending->path)
            return;
        // Until the portal's own name is known, an answer waits for it.
        if (m_owner.isEmpty()) {
            m_pending->early.append(response);
            return;
        }
        // Another program may send a Response on our path; only the portal's counts.
        if (response.service() != m_owner)
            return;
        if (response.signature() != QLatin1String("ua{sv}")) {
            giveUp(Still::NotOffered);
            return;
        }
        if (m_pending->picked)
            finish(responseColour(response.arguments()));
        else
            finishStill(stillFrom(response.arguments()));
    }

    void onOwnerChanged(const QString&, const QString& oldOwner, const QString& newOwner)
    {
        m_owner = newOwner;
        // The portal went away or was replaced: the request it held will never be answered.
        if (m_pending && !oldOwner.isEmpty())
            giveUp();
        else
            answerEarly();
    }

private:
    // The request waiting for the portal's answer: a colour from its picker (picked) or a still
    // picture (stilled).
    struct Pending {
        Picked picked;
        Stilled stilled;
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
        if (!m_pending || m_pending->id != id) {
            // Given up before the portal answered: the picker it opened on another path goes too.
            if (!path.isEmpty() && path != listenedOn)
                closeRequest(path);
            return;
        }
        if (!handle) {
            giveUp(Still::NotOffered);
            return;
        }
        if (m_owner.isEmpty())
            m_owner = reply.service();
        // An older portal may choose the path itself.
        if (path != m_pending->path)
            listen(path);
        answerEarly();
    }

    // Responses that waited for the portal's name are looked at now that it is known.
    void answerEarly()
    {
        if (!m_pending || m_owner.isEmpty())
            return;
        const QList<QDBusMessage> early = std::exchange(m_pending->early, {});
        for (const QDBusMessage& response : early) {
            if (!m_pending)
                return;
            onResponse(response);
        }
    }

    void loseTheBus()
    {
        giveUp();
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
        m_pending->path = path;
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

    // Asks the portal: the Request's path is fixed by our unique bus name and a token, and is
    // listened on before the call goes.
    void ask(const char* method, const std::string& parentWindow, QVariantMap options,
        Pending pending, int timeoutMs)
    {
        // Anything sent on a connection that has gone makes libdbus abort the program.
        if (!m_bus.isConnected()) {
            m_pending = std::move(pending);
            loseTheBus();
            return;
        }
        const QString token = QStringLiteral("quorvel%1").arg(++m_tokens);
        QString sender = m_bus.baseService().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("%1/request/%2/%3").arg(kPath, sender, token);
        pending.id = m_tokens;
        m_pending = std::move(pending);
        listen(path);

        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kScreenshot, method);
        options.insert(QStringLiteral("handle_token"), token);
        call << QString::fromStdString(parentWindow) << options;
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, timeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, id = m_tokens, path](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                pickAnswered(id, path, call->reply());
            });
        m_timeout.start(timeoutMs);
        m_busCheck.start();
        // Escape anywhere in the program gives the request up, whichever control has the focus.
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installEventFilter(this);
    }

    // The request ends with nothing: a still picture's with the outcome given. The portal is
    // told to put away what it showed for it.
    void giveUp(Still outcome = Still::Cancelled)
    {
        if (!m_pending)
            return;
        closeRequest(m_pending->path);
        if (m_pending->picked)
            finish(std::nullopt);
        else
            finishStill(outcome);
    }

    std::optional<Pending> endRequest()
    {
        m_timeout.stop();
        m_busCheck.stop();
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeEventFilter(this);
        forgetRequest();
        return std::exchange(m_pending, std::nullopt);
    }

    void finish(std::optional<Module1::Colour> colour)
    {
        if (auto ended = endRequest(); ended && ended->picked)
            ended->picked(colour);
    }

    void finishStill(Still outcome)
    {
        auto ended = endRequest();
        if (outcome != Still::Taken)
            m_still.reset();
        if (ended && ended->stilled)
            ended->stilled(outcome);
    }

    // The outcome of a Screenshot Response: Taken, with the picture held, when it names a
    // picture of the screens as Qt knows them.
    Still stillFrom(const QList<QVariant>& arguments)
    {
        const auto answer = responseAnswer(arguments);
        if (!answer)
            return Still::NotOffered;
        // The user said no to the desktop's question.
        if (answer->code == 1)
            return Still::Cancelled;
        const QVariant uri = answer->results.value(QStringLiteral("uri"));
        if (answer->code != 0 || uri.metaType() != QMetaType::fromType<QString>())
            return Still::NotOffered;
        const auto bytes = takePictureFile(uri.toString());
        if (!bytes)
            return Still::NotOffered;
        auto picture = stillOf(QImage::fromData(*bytes));
        if (!picture)
            return Still::NotOffered;
        m_still = std::move(picture);
        m_point = startingPoint();
        return Still::Taken;
    }

    // Where the pointer is, where the platform can tell (an X client of XWayland while the
    // pointer is over one of its windows); otherwise the middle of the screen the window is on.
    POINT startingPoint() const
    {
        if (QGuiApplication::platformName() != QLatin1String("wayland")) {
            const QPoint at = QCursor::pos();
            if (QScreen* screen = QGuiApplication::screenAt(at)) {
                const POINT point = devicePoint(*screen, at);
                if (m_still->monitorAt(point.x, point.y))
                    return point;
            }
        }
        QScreen* screen = QGuiApplication::primaryScreen();
        if (QWindow* window = QGuiApplication::focusWindow())
            screen = window->screen();
        POINT point { 0, 0 };
        if (screen)
            point = devicePoint(*screen, QRectF(screen->geometry()).center());
        std::int32_t x = point.x;
        std::int32_t y = point.y;
        m_still->clamp(x, y);
        return { x, y };
    }

    QDBusConnection m_bus;
    PickWay m_way = PickWay::Desktop;
    std::string m_why;
    QTimer m_timeout;
    QTimer m_busCheck;
    // The portal's unique name on the bus, once known.
    QString m_owner;
    std::optional<Pending> m_pending;
    // The still picture held, and the point on it the pointer stands for.
    std::optional<StillPicture> m_still;
    POINT m_point;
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
