// The desktop portal's colour picker as the droppers use it, against a portal of our own
// (fakeportal.py) on a private bus: each row starts a bus and a portal that answers PickColor in
// one way, well or badly, and picks once through the real portal screen.
//
// - Answers: only a colour of exactly three doubles within 0..1, from the portal on the pick's
//   request path, is picked; any other shape, signature or refusal ends the pick with nothing,
//   and a Response from another connection or on another path is not taken for the answer.
// - Giving up: a pick the portal holds (silent, or answering only where it should not) ends at
//   once when the window gives it up or Escape is pressed in any window, and the portal is told
//   to close its Request.
// - Going away: the portal exiting or the bus going away ends a pick without waiting for the
//   pick's timeout; with the bus gone the droppers' way to pick is none, with the reason, and a
//   press afterwards is refused at once.
#include "PortalScreen.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

#include <signal.h>
#include <sys/prctl.h>

using Module1::Colour;

namespace {

// Far below the pick's own timeout, so a pick that ends only then fails here.
constexpr int kWaitMs = 20'000;
// Starting a bus or a portal takes well under this.
constexpr int kStartMs = 5'000;

// The bus and the portal go with the test, however it ends.
void endWithTheTest(QProcess& process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// A dbus-daemon of our own, with no services to start: a name nobody owns stays unowned.
class PrivateBus {
public:
    ~PrivateBus() { stop(); }

    bool start()
    {
        if (!m_dir.isValid())
            return false;
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QStringLiteral("<busconfig><type>session</type>"
                                  "<listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                                  "<policy context=\"default\">"
                                  "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                                  "</busconfig>")
                       .arg(m_dir.path())
                       .toUtf8());
        file.close();
        endWithTheTest(m_daemon);
        m_daemon.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1") });
        if (!m_daemon.waitForStarted())
            return false;
        while (!m_daemon.canReadLine()) {
            if (!m_daemon.waitForReadyRead(kStartMs))
                return false;
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        return !m_address.isEmpty();
    }

    void stop()
    {
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    QString address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

// fakeportal.py on a bus; its lines are read as they come.
class FakePortal {
public:
    ~FakePortal()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished();
    }

    bool start(const QString& address, const QString& behaviour)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        m_process.setProcessEnvironment(environment);
        endWithTheTest(m_process);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] {
            while (m_process.canReadLine())
                m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        });
        m_process.start(
            QStringLiteral(QUORVEL_PYTHON), { QStringLiteral(QUORVEL_FAKE_PORTAL), behaviour });
        return m_process.waitForStarted() && waitFor(QStringLiteral("ready"));
    }

    // Whether a line starting with prefix has come, or comes within the wait.
    bool waitFor(const QString& prefix)
    {
        QDeadlineTimer deadline(kWaitMs);
        while (!hasLine(prefix) && !deadline.hasExpired())
            QTest::qWait(10);
        return hasLine(prefix);
    }

    bool hasLine(const QString& prefix) const
    {
        for (const QString& line : m_lines) {
            if (line.startsWith(prefix))
                return true;
        }
        return false;
    }

    bool exited() const { return m_process.state() == QProcess::NotRunning; }

private:
    QProcess m_process;
    QStringList m_lines;
};

// One row's bus, portal, connection and portal screen, and the outcome of its pick.
class Setting {
public:
    ~Setting()
    {
        m_screen.reset();
        QDBusConnection::disconnectFromBus(m_name);
    }

    bool start(const QString& behaviour)
    {
        static int rows = 0;
        m_name = QStringLiteral("portal-test-%1").arg(++rows);
        if (!m_bus.start() || !m_portal.start(m_bus.address(), behaviour))
            return false;
        m_connection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_bus.address(), m_name));
        if (!m_connection->isConnected())
            return false;
        m_screen = makePortalScreen(*m_connection);
        return true;
    }

    void pick()
    {
        m_screen->pickOnDesktop({}, [this](std::optional<Colour> colour) {
            ++m_answers;
            m_picked = colour;
        });
    }

    // A round trip to the portal: what it sent before has reached this program and been handled.
    bool roundTrip()
    {
        QDBusMessage get
            = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                QStringLiteral("/org/freedesktop/portal/desktop"),
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.portal.Screenshot") << QStringLiteral("version");
        const bool answered = m_connection->call(get).type() == QDBusMessage::ReplyMessage;
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return answered;
    }

    // The path the portal's Request has for our picks, up to the token.
    QString requestPrefix() const
    {
        QString sender = m_connection->baseService().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        return QStringLiteral("closed /org/freedesktop/portal/desktop/request/") + sender + "/";
    }

    Screen& screen() { return *m_screen; }
    QDBusConnection& connection() { return *m_connection; }
    PrivateBus& bus() { return m_bus; }
    FakePortal& portal() { return m_portal; }
    int answers() const { return m_answers; }
    std::optional<Colour> picked() const { return m_picked; }

private:
    PrivateBus m_bus;
    FakePortal m_portal;
    QString m_name;
    std::unique_ptr<QDBusConnection> m_connection;
    std::unique_ptr<Screen> m_screen;
    int m_answers = 0;
    std::optional<Colour> m_picked;
};

} // namespace

class tst_portal : public QObject {
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void givingUp_data();
    void givingUp();
    void goingAway_data();
    void goingAway();
    void aPressAfterTheBusHasGoneIsRefused();
};

void tst_portal::answers_data()
{
    QTest::addColumn<QString>("behaviour");
    QTest::addColumn<int>("colour");
    constexpr int kNothing = -1;
    const int good = Module1::RGB(51, 102, 153);
    QTest::newRow("three doubles within 0..1 are the colour") << "good" << good;
    QTest::newRow("an older portal's own request path is followed") << "own-path" << good;
    QTest::newRow("a Response from another connection is not the portal's")
        << "other-name-then-good" << good;
    QTest::newRow("a Response on another path is not the pick's") << "other-path-then-good" << good;
    QTest::newRow("two values are not a colour") << "two-values" << kNothing;
    QTest::newRow("three integers are not a colour") << "three-integers" << kNothing;
    QTest::newRow("three strings are not a colour") << "three-strings" << kNothing;
    QTest::newRow("not-a-number channels are not a colour") << "nan" << kNothing;
    QTest::newRow("one not-a-number channel is not a colour") << "one-nan" << kNothing;
    QTest::newRow("an infinite channel is not a colour") << "infinity" << kNothing;
    QTest::newRow("a channel above 1 is not a colour") << "above-one" << kNothing;
    QTest::newRow("huge channels are not a colour") << "huge" << kNothing;
    QTest::newRow("a channel below 0 is not a colour") << "negative" << kNothing;
    QTest::newRow("four values are not a colour") << "four-values" << kNothing;
    QTest::newRow("an array of doubles is not a colour") << "array" << kNothing;
    QTest::newRow("a colour inside a structure is not a colour") << "nested" << kNothing;
    QTest::newRow("a cancelled pick picks nothing") << "cancelled" << kNothing;
    QTest::newRow("results without a colour pick nothing") << "no-colour" << kNothing;
    QTest::newRow("a Response of only its code ends the pick") << "code-only" << kNothing;
    QTest::newRow("a Response whose results are strings ends the pick")
        << "string-results" << kNothing;
    QTest::newRow("a refused call ends the pick") << "refuse" << kNothing;
    QTest::newRow("a call answered with other than a path ends the pick")
        << "not-a-path" << kNothing;
}

void tst_portal::answers()
{
    QFETCH(QString, behaviour);
    QFETCH(int, colour);
    Setting setting;
    QVERIFY(setting.start(behaviour));
    setting.pick();
    QTRY_VERIFY_WITH_TIMEOUT(setting.answers() > 0, kWaitMs);
    QCOMPARE(setting.picked().value_or(-1), colour);
    // Whatever the answer, the picker stays usable.
    QCOMPARE(setting.screen().pickWay(), PickWay::Desktop);
    QVERIFY(setting.roundTrip());
    QCOMPARE(setting.answers(), 1);
}

void tst_portal::givingUp_data()
{
    QTest::addColumn<QString>("behaviour");
    QTest::addColumn<bool>("escape");
    for (const auto& [name, behaviour] : { std::pair { "a silent portal", "silent" },
             std::pair { "a portal answering only from another connection", "other-name" },
             std::pair { "a portal answering only on another path", "other-path" } }) {
        QTest::addRow("the window gives up a pick held by %s", name) << behaviour << false;
        QTest::addRow("Escape gives up a pick held by %s", name) << behaviour << true;
    }
}

void tst_portal::givingUp()
{
    QFETCH(QString, behaviour);
    QFETCH(bool, escape);
    Setting setting;
    QVERIFY(setting.start(behaviour));
    setting.pick();
    QVERIFY(setting.portal().waitFor(QStringLiteral("sent")));
    QVERIFY(setting.roundTrip());
    QCOMPARE(setting.answers(), 0);

    QWidget window;
    auto* field = new QLineEdit(&window);
    window.show();
    field->setFocus();
    if (escape)
        QTest::keyClick(field, Qt::Key_Escape);
    else
        setting.screen().cancelDesktopPick();
    QCOMPARE(setting.answers(), 1);
    QVERIFY(!setting.picked());
    QVERIFY(setting.portal().waitFor(setting.requestPrefix()));
    // Escape is the pick's only while one waits: afterwards it reaches the window as ever.
    QCOMPARE(setting.screen().pickWay(), PickWay::Desktop);
    setting.screen().cancelDesktopPick();
    QCOMPARE(setting.answers(), 1);
}

void tst_portal::goingAway_data()
{
    QTest::addColumn<QString>("behaviour");
    QTest::addColumn<bool>("busGoes");
    QTest::newRow("the portal exiting while its picker is up ends the pick") << "exit" << false;
    QTest::newRow("the bus going away while the picker is up ends the pick") << "silent" << true;
}

void tst_portal::goingAway()
{
    QFETCH(QString, behaviour);
    QFETCH(bool, busGoes);
    Setting setting;
    QVERIFY(setting.start(behaviour));
    setting.pick();
    if (busGoes) {
        QVERIFY(setting.portal().waitFor(QStringLiteral("sent")));
        QVERIFY(setting.roundTrip());
        QCOMPARE(setting.answers(), 0);
        setting.bus().stop();
    }
    QTRY_VERIFY_WITH_TIMEOUT(setting.answers() > 0, kWaitMs);
    QCOMPARE(setting.answers(), 1);
    QVERIFY(!setting.picked());
    if (busGoes) {
        QCOMPARE(setting.screen().pickWay(), PickWay::None);
        QVERIFY(QString::fromStdString(setting.screen().whyNoPick()).contains("session bus"));
    } else {
        QVERIFY(setting.portal().exited());
        QCOMPARE(setting.screen().pickWay(), PickWay::Desktop);
    }
}

void tst_portal::aPressAfterTheBusHasGoneIsRefused()
{
    Setting setting;
    QVERIFY(setting.start(QStringLiteral("good")));
    QVERIFY(setting.roundTrip());
    setting.bus().stop();
    QTRY_VERIFY_WITH_TIMEOUT(!setting.connection().isConnected(), kWaitMs);
    setting.pick();
    QCOMPARE(setting.answers(), 1);
    QVERIFY(!setting.picked());
    QCOMPARE(setting.screen().pickWay(), PickWay::None);
    QVERIFY(!setting.screen().whyNoPick().empty());
    setting.pick();
    QCOMPARE(setting.answers(), 2);
}

QTEST_MAIN(tst_portal)
#include "tst_portal.moc"
