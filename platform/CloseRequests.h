// Requests to close that come from outside the window system: SIGTERM (the system shutting
// down), SIGINT (Ctrl+C) and SIGHUP (the terminal closing). The signal handler only writes a byte
// to a pipe; the event loop reads it and reports requested(), so the close runs as a normal window
// event.
#pragma once

#include <QObject>

class QSocketNotifier;

class CloseRequests : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; there is at most one instance.
    explicit CloseRequests(QObject* parent = nullptr);
    ~CloseRequests() override;

signals:
    void requested();

private:
    void readPending();

    QSocketNotifier* m_notifier = nullptr;
};
