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
};
