#pragma once
// The late-bound application-server object as clients see it: a method called by name with its arguments, the
// by-reference ones written back into args. The network client and the local server object both implement it,
// so a client cannot tell them apart.
#include "Variant.h"

#include <QString>

class IPacketSink;

class RT_EXPORT IAppServer {
public:
    virtual ~IAppServer() = default;
    virtual Variant Invoke(const QString& method, TVariantArray& args) = 0;
    // The same call, where a data packet (the result of AS_GetRecords, the output of EjecutarSQL's SELECT)
    // may have its rows handed to rows as they are read: the packet then carries its final fields and no
    // rows. One that does not stream gives the whole packet and leaves rows untouched.
    virtual Variant InvokeInto(const QString& method, TVariantArray& args, IPacketSink& rows) {
        (void)rows;
        return Invoke(method, args);
    }
    // Thread-safe, while Invoke runs on another thread: end the call in progress as soon as possible.
    virtual void Interrupt() {}
    // False while a server-side session has not signed on; the network service keeps such connections on
    // a short leash (small frames, short idle time).
    virtual bool Authenticated() const { return true; }
};

// ProgramLogin(var data, var result, var error): the three arguments, the eight elements of the sign-on data
// and the sixteen of its result are known by position on both sides of the wire, so every caller names them
// here.
namespace SignOnArg {
enum : int { Data = 0, Result = 1, Error = 2, Count = 3 };
}

namespace SignOnData {
enum : int {
    LoginData = 0,
    User = 1,
    Password = 2,
    UserType = 3,
    Company = 4, // 32-bit integer
    Program = 5,
    ClientAddress = 6,
    Protocol = 7,
    Count = 8
};
}

namespace SignOnResult {
enum : int {
    Engine = 0, // "ORA", "MSSQL" or "PG"
    Database = 1,
    DbServer = 2,
    BlockMessage = 3,
    Blocked = 4,
    Unused5 = 5,
    HasCompanies = 6,
    CompanyCodes = 7, // comma text
    CompanyNames = 8, // comma text, parallel to CompanyCodes
    ServerVersion = 9,
    ServerDate = 10,
    Permissions = 11, // company code, user-type letter, permission flags
    Unused12 = 12,
    ShortDateFormat = 13,
    Unused14 = 14,
    Trace = 15, // older servers stop before it
    Count = 16
};
}

// The sign-on data in its wire form, every text an OLE string as the server reads them.
inline Variant SignOnDataArray(const QString& loginData, const QString& user, const QString& password,
                               const QString& userType, int company, const QString& program,
                               const QString& clientAddress, const QString& protocol) {
    TVariantArray d(SignOnData::Count);
    d[SignOnData::LoginData] = Variant(loginData);
    d[SignOnData::User] = Variant(user);
    d[SignOnData::Password] = Variant(password);
    d[SignOnData::UserType] = Variant(userType);
    d[SignOnData::Company] = Variant(company);
    d[SignOnData::Program] = Variant(program);
    d[SignOnData::ClientAddress] = Variant(clientAddress);
    d[SignOnData::Protocol] = Variant(protocol);
    return VarArrayOf(d);
}
