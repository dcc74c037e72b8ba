#pragma once
// The in-process class registry of local server objects: a class is registered under its class GUID, its name
// and its public key token, and created only when all three match what the caller asks for, so a connection
// cannot be handed a server object other than the one its module was built for.
#include "AppServerIntf.h"

#include <QString>
#include <functional>
#include <memory>

using TLocalServerFactory = std::function<std::unique_ptr<IAppServer>()>;

// Registers (or replaces) a class. The GUID is "{8-4-4-4-12}" hexadecimal; the token 16 hexadecimal
// characters. EConvertError when either is malformed or the name is empty.
RT_EXPORT void RegisterLocalServer(const QString& classGuid, const QString& progId,
                                   const QString& publicKeyToken, TLocalServerFactory factory);
RT_EXPORT void UnregisterLocalServer(const QString& classGuid);
RT_EXPORT bool IsLocalServerRegistered(const QString& classGuid);

// Creates an object of the registered class. GUID, name and token compare without regard to case.
// EOleException with a Spanish message when the class is not registered, or the name or the token do not
// match it.
RT_EXPORT std::unique_ptr<IAppServer> CreateLocalServer(const QString& classGuid, const QString& progId,
                                                        const QString& publicKeyToken);
