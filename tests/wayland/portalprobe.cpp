// portalprobe: asks the desktop portal for one colour the way a client does, and prints what comes
// back, one key=value a line:
//
//   portalprobe [TIMEOUT_SECONDS]
//
//   response=N         the Request's Response code: 0 picked, 1 cancelled by the user, 2 otherwise
//   color=R G B        the colour's three doubles, 0..1, as sent (when there is one)
//   code=#RRGGBB       each double times 255, rounded
//   exact=yes|no       whether each double is exactly an integer over 255
//   ms=T               from the call to the Response, in milliseconds
//   error=NAME         instead of all that, the D-Bus error the call came back with
//
// The Response handler is on the bus before the call goes out: the portal may answer at once.
// Exit status: 0 when a Response came, 3 when the call failed with a D-Bus error, 1 when no
// Response came in time (default 20 s), 2 on a usage error.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <utility>

#include <unistd.h>

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// Where the portal puts the Request for a token: the caller's unique name without the colon and
// with its dots as underscores, then the token.
QString requestPath(const QDBusConnection& bus, const QString& token)
{
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

} // namespace

class Probe final : public QObject {
    Q_OBJECT

public:
    explicit Probe(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
    }

    bool listen(const QString& path)
    {
        return m_bus.connect(kPortal, path, kRequest, QStringLiteral("Response"), this,
            SLOT(response(uint, QVariantMap)));
    }

    void call(const QString& token)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(kPortal, kPortalPath,
            QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("PickColor"));
        message << QString() << QVariantMap { { QStringLiteral("handle_token"), token } };
        m_clock.start();
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, token](auto* call) {
            call->deleteLater();
            const QDBusPendingReply<QDBusObjectPath> reply = *call;
            if (reply.isError()) {
                std::printf("error=%s\n", qPrintable(reply.error().name()));
                std::fprintf(stderr, "portalprobe: %s\n", qPrintable(reply.error().message()));
                QCoreApplication::exit(3);
                return;
            }
            // A portal older than handle_token picks the path itself; the Response then comes
            // on that one, and cannot have come before this reply.
            const QString path = reply.value().path();
            if (path != requestPath(m_bus, token) && !listen(path)) {
                std::fprintf(stderr, "portalprobe: cannot listen on %s\n", qPrintable(path));
                QCoreApplication::exit(1);
            }
        });
    }

public Q_SLOTS:
    void response(uint code, const QVariantMap& results)
    {
        const double ms = static_cast<double>(m_clock.nsecsElapsed()) / 1e6;
        std::printf("response=%u\n", code);
        if (results.contains(QStringLiteral("color"))) {
            double rgb[3] = { 0, 0, 0 };
            const auto argument = results.value(QStringLiteral("color")).value<QDBusArgument>();
            argument.beginStructure();
            argument >> rgb[0] >> rgb[1] >> rgb[2];
            argument.endStructure();
            bool exact = true;
            int bytes[3] = { 0, 0, 0 };
            for (int i = 0; i < 3; ++i) {
                bytes[i] = static_cast<int>(std::lround(rgb[i] * 255));
                exact = exact && rgb[i] == bytes[i] / 255.0;
            }
            std::printf("color=%.17g %.17g %.17g\n", rgb[0], rgb[1], rgb[2]);
            std::printf("code=#%02X%02X%02X\n", bytes[0], bytes[1], bytes[2]);
            std::printf("exact=%s\n", exact ? "yes" : "no");
        }
        std::printf("ms=%.1f\n", ms);
        QCoreApplication::exit(0);
    }

private:
    QDBusConnection m_bus;
    QElapsedTimer m_clock;
};

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    bool ok = true;
    const int timeout = argc == 2 ? QString::fromLocal8Bit(argv[1]).toInt(&ok) : 20;
    if (argc > 2 || !ok || timeout <= 0) {
        std::fprintf(stderr, "usage: portalprobe [TIMEOUT_SECONDS]\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(
            stderr, "portalprobe: no session bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    const QString token = QStringLiteral("portalprobe%1").arg(getpid());
    Probe probe(bus);
    if (!probe.listen(requestPath(bus, token))) {
        std::fprintf(stderr, "portalprobe: cannot listen for the Response\n");
        return 1;
    }
    probe.call(token);
    QTimer::singleShot(timeout * 1000, &app, [timeout] {
        std::fprintf(stderr, "portalprobe: no Response within %d s\n", timeout);
        QCoreApplication::exit(1);
    });
    const int status = QCoreApplication::exec();
    std::fflush(stdout);
    return status;
}

#include "portalprobe.moc"
