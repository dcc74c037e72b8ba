#pragma once
// The late-bound application-server object as clients see it: a method called by name with its arguments, the
// by-reference ones written back into args. The network client and the local server object both implement it,
// so a client cannot tell them apart.
#include "Variant.h"

#include <QString>

class RT_EXPORT IAppServer {
public:
    virtual ~IAppServer() = default;
    virtual Variant Invoke(const QString& method, TVariantArray& args) = 0;
    // Thread-safe, while Invoke runs on another thread: end the call in progress as soon as possible.
    virtual void Interrupt() {}
    // False while a server-side session has not signed on; the network service keeps such connections on
    // a short leash (small frames, short idle time).
    virtual bool Authenticated() const { return true; }
};
