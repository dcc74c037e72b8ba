// The one rule for how a client (the suite's connection and the local object's relay alike) reaches a server:
// TLS beyond this computer, and everywhere once MIRELO_APPSERVER_CA names the certificates to trust.
#include "NetAppServerClient.h"

#include <gtest/gtest.h>

namespace {

TEST(TlsRule, BeyondLoopbackOrWithACertificateFile) {
    const struct {
        const char* host;
        const char* ca; // MIRELO_APPSERVER_CA, nullptr unset
        bool tls;
    } casos[] = {
        {"127.0.0.1", nullptr, false},
        {"127.8.9.10", nullptr, false},
        {"::1", nullptr, false},
        {"localhost", nullptr, false},
        {"LocalHost", nullptr, false},
        {" 127.0.0.1 ", nullptr, false},
        {"10.0.0.5", nullptr, true},
        {"servidor", nullptr, true},
        {"::ffff:192.0.2.1", nullptr, true},
        {"localhost.example", nullptr, true},
        {"127.0.0.1", "/etc/mirelo/ca.pem", true},
        {"servidor", "/etc/mirelo/ca.pem", true},
    };
    const QByteArray before = qgetenv("MIRELO_APPSERVER_CA");
    const bool had = qEnvironmentVariableIsSet("MIRELO_APPSERVER_CA");
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.host) + (c.ca ? " with a CA file" : ""));
        if (c.ca)
            qputenv("MIRELO_APPSERVER_CA", c.ca);
        else
            qunsetenv("MIRELO_APPSERVER_CA");
        const TNetClientOptions o = ClientOptionsFor(QString::fromLatin1(c.host));
        EXPECT_EQ(o.UseTls, c.tls);
        EXPECT_EQ(o.CaFile.toStdString(), c.ca ? c.ca : "");
    }
    if (had)
        qputenv("MIRELO_APPSERVER_CA", before);
    else
        qunsetenv("MIRELO_APPSERVER_CA");
}

} // namespace
