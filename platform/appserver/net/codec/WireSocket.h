#pragma once
// Blocking frame I/O on a socket owned by the calling thread: the server's connection threads and the client
// both use it, so the two ends read and write frames the same way.
#include "RtExport.h"

#include <QByteArray>
#include <atomic>

class QTcpSocket;

enum class TFrameRead {
    Ok,
    Closed,      // the peer closed the connection between frames
    Truncated,   // the peer closed the connection inside a frame
    IdleTimeout, // no frame began within the idle time
    ReadTimeout, // a frame began but did not complete within the read time
    Oversize,    // the header announced more than the limit (or zero bytes); nothing more was read
    Stopped,     // the stop flag was raised while waiting for a frame to begin
    Error        // a socket error
};

RT_EXPORT const char* FrameReadText(TFrameRead r);

struct RT_EXPORT TFrameTimeouts {
    int IdleMs = 0; // waiting for a frame to begin; 0 waits for ever
    int ReadMs = 0; // from a frame's first byte to its last; 0 waits for ever
};

// Reads one frame's payload. While it waits for a frame to begin it looks at *stop every few milliseconds, so
// a server can let its idle connections go without cutting a frame that is already arriving.
RT_EXPORT TFrameRead ReadFrame(QTcpSocket& socket, QByteArray& payload, qint64 maxFrame,
                               const TFrameTimeouts& timeouts, const std::atomic<bool>* stop = nullptr);

// Writes header and payload and waits until the socket has handed them all to the system; false on error or
// when the peer takes nothing of them for timeoutMs (0 waits for ever): a slow reader is never cut while
// it keeps reading. before: frames already framed,
// written first in the same go (none when empty); an empty payload writes only those.
RT_EXPORT bool WriteFrame(QTcpSocket& socket, const QByteArray& payload, int timeoutMs,
                          const QByteArray& before = QByteArray());
