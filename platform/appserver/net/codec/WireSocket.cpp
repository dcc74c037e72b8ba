#include "WireSocket.h"

#include "WireCodec.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

#include <sys/ioctl.h>

namespace {

// How often a wait wakes up to look at the stop flag.
constexpr int kStopSliceMs = 50;

QDeadlineTimer deadlineFor(int ms) {
    return ms > 0 ? QDeadlineTimer(ms) : QDeadlineTimer(QDeadlineTimer::Forever);
}

bool peerGone(const QTcpSocket& s) {
    return s.state() != QAbstractSocket::ConnectedState;
}

// What the peer has still to take of what was written: in the socket's buffer and in the system's (sent but
// not yet acknowledged, or not sent for want of room at the peer).
qint64 untaken(QTcpSocket& s) {
    int queued = 0;
    const qintptr fd = s.socketDescriptor();
    if (fd < 0 || ::ioctl(int(fd), TIOCOUTQ, &queued) != 0) queued = 0;
    return s.bytesToWrite() + queued;
}

// Waits until more bytes can be read. Returns Ok when some are there, otherwise why not.
TFrameRead waitForBytes(QTcpSocket& s, const QDeadlineTimer& deadline, TFrameRead onTimeout,
                        TFrameRead onClose, const std::atomic<bool>* stop) {
    while (s.bytesAvailable() == 0) {
        if (stop && stop->load()) return TFrameRead::Stopped;
        if (peerGone(s)) return onClose;
        if (deadline.hasExpired()) return onTimeout;
        qint64 left = deadline.remainingTime();
        int slice = stop ? kStopSliceMs : 1000;
        if (left >= 0 && left < slice) slice = int(left);
        if (!s.waitForReadyRead(std::max(slice, 1)) && s.error() != QAbstractSocket::SocketTimeoutError) {
            // A failed wait that is not a time-out: the peer went away or the socket broke; bytes it left
            // behind are still read.
            if (s.bytesAvailable() > 0) return TFrameRead::Ok;
            return s.error() == QAbstractSocket::RemoteHostClosedError || peerGone(s) ? onClose
                                                                                      : TFrameRead::Error;
        }
    }
    return TFrameRead::Ok;
}

TFrameRead readExactly(QTcpSocket& s, char* out, qint64 n, const QDeadlineTimer& deadline) {
    qint64 got = 0;
    while (got < n) {
        TFrameRead w = waitForBytes(s, deadline, TFrameRead::ReadTimeout, TFrameRead::Truncated, nullptr);
        if (w != TFrameRead::Ok) return w;
        qint64 r = s.read(out + got, n - got);
        if (r < 0) return TFrameRead::Error;
        got += r;
    }
    return TFrameRead::Ok;
}

} // namespace

const char* FrameReadText(TFrameRead r) {
    switch (r) {
    case TFrameRead::Ok:
        return "ok";
    case TFrameRead::Closed:
        return "closed by peer";
    case TFrameRead::Truncated:
        return "truncated frame";
    case TFrameRead::IdleTimeout:
        return "idle time-out";
    case TFrameRead::ReadTimeout:
        return "read time-out";
    case TFrameRead::Oversize:
        return "frame size refused";
    case TFrameRead::Stopped:
        return "stopped";
    case TFrameRead::Error:
        return "socket error";
    }
    return "?";
}

TFrameRead ReadFrame(QTcpSocket& socket, QByteArray& payload, qint64 maxFrame, const TFrameTimeouts& timeouts,
                     const std::atomic<bool>* stop) {
    payload.clear();
    TFrameRead w =
        waitForBytes(socket, deadlineFor(timeouts.IdleMs), TFrameRead::IdleTimeout, TFrameRead::Closed, stop);
    if (w != TFrameRead::Ok) return w;
    // The read time starts with the frame's first byte: a peer that trickles a frame in is cut off.
    QDeadlineTimer frameDeadline = deadlineFor(timeouts.ReadMs);
    char header[4];
    w = readExactly(socket, header, 4, frameDeadline);
    if (w != TFrameRead::Ok) return w;
    quint32 size = ParseFrameHeader(header);
    if (size == 0 || qint64(size) > maxFrame) return TFrameRead::Oversize;
    payload.resize(size);
    w = readExactly(socket, payload.data(), size, frameDeadline);
    if (w != TFrameRead::Ok) payload.clear();
    return w;
}

bool WriteFrame(QTcpSocket& socket, const QByteArray& payload, int timeoutMs, const QByteArray& before) {
    if (peerGone(socket)) return false;
    if (!before.isEmpty() && socket.write(before) != before.size()) return false;
    if (!payload.isEmpty()) {
        QByteArray header = FrameHeader(payload.size());
        if (socket.write(header) != header.size()) return false;
        if (socket.write(payload) != payload.size()) return false;
    }
    // The time runs from the last byte the peer took: a slow reader that keeps taking is never cut, one that
    // takes nothing for the whole time is.
    QDeadlineTimer deadline = deadlineFor(timeoutMs);
    qint64 pending = untaken(socket);
    while (socket.bytesToWrite() > 0) {
        if (const qint64 now = untaken(socket); now < pending) {
            pending = now;
            deadline = deadlineFor(timeoutMs);
        }
        if (peerGone(socket) || deadline.hasExpired()) return false;
        qint64 left = deadline.remainingTime();
        int slice = (left < 0 || left > 1000) ? 1000 : std::max<int>(int(left), 1);
        if (!socket.waitForBytesWritten(slice) && socket.error() != QAbstractSocket::SocketTimeoutError &&
            socket.bytesToWrite() > 0 && peerGone(socket))
            return false;
    }
    return true;
}
