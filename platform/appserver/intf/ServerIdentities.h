#pragma once
// The two application-server identities of this module. The module's exports hand out these same texts, the
// network service announces the remote data module's identity in its handshake, and the local server registry
// checks the local object's class, name and key token before it creates one.
#include <QString>

namespace ServerIdentities {

// The remote data module reached over the network ("DCOM" protocol).
inline constexpr char16_t RemoteClassGuid[] = u"{08CFEBB9-87B9-4998-9339-3C5B5330E245}";
inline constexpr char16_t RemoteServerName[] = u"MNmTesal.MNmTesalDmr";

// The server object created in-process for every other protocol.
inline constexpr char16_t LocalClassGuid[] = u"{F425D874-DA20-47CF-BF9C-CB4B81F28723}";
inline constexpr char16_t LocalServerName[] = u"MNmTesalBD.MNmTesal";
inline constexpr char16_t LocalPublicKeyToken[] = u"7d3f5b19c84ae620";

// The port the network service listens on when an address names only the host.
inline constexpr quint16 DefaultPort = 211;

} // namespace ServerIdentities
